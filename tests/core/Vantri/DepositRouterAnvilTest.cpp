// Router deposits end to end over the stand-in's portal and its local chains, through the intake
// router mock: exact approvals (a USDT-like token reset to 0 first), the native coin without any,
// the swap-first path interrupted after its swap and resumed without a second swap, a record the
// portal refuses kept and sent again, an interrupted run that resumes only what remains, and a
// deposit the router reverts, which the run does not take for made. Each test starts only the
// chain it deposits on.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <utility>

#include "DepositChainsRig.hpp"
#include "Vantri/VantriDepositRecords.hpp"
#include "Vantri/VantriNewPositionRoute.hpp"
#include "Vantri/VantriPortfolioLoad.hpp"

using namespace kovra;
using namespace kovra::VantriNewPosition;

namespace {

const std::string prefix = "/api/v2/portal/";
const Outcome complete = Outcome::done("Deposit complete — redirecting…", 1.4);

class RouterOnLocalChains : public test::DepositChainsRig {
protected:
    std::vector<std::string> questions;
    std::vector<Progress> published;
    // Runs once when a progress line starts with its text (the run's own thread, so the chain
    // changes before the run's next step).
    std::map<std::string, std::function<void()>> onLine;

    explicit RouterOnLocalChains(uint64_t chainId) { ids = {chainId}; }

    // The intake configuration's chains: each quote's router is checked against them.
    JsonArray intakeChains;
    // The seed's own deposits, left out of booked().
    std::vector<std::string> seeded;

    void SetUp() override
    {
        DepositChainsRig::SetUp();
        const JsonObject config = loadIntakeConfig(*env.client);
        intakeChains = *config.find("chains")->array();
        seeded = booked();
        env.confirm = [this](const std::string& text) {
            questions.push_back(text);
            return true;
        };
        env.progress = [this](const Progress& progress) {
            published.push_back(progress);
            for (auto& [line, action] : onLine)
                if (action && progress.sub.starts_with(line)) std::exchange(action, nullptr)();
        };
    }

    std::string router(uint64_t chainId) const
    {
        for (const auto& chain : rig.state.seed().portal.intake.chains)
            if (chain.chainId == chainId) return TextCase::lower(chain.intakeRouter);
        throw std::runtime_error("no intake router");
    }
    DepositInput routed(const Asset& paid, double total, Allocations allocations) const
    {
        DepositInput in = input(paid, total, "ultra");
        in.allocations = std::move(allocations);
        in.intakeChains = intakeChains;
        if (!paid.isStable) in.unitPrice = rig.state.price(paid.symbol).value_or(0);
        return in;
    }
    // Half Ultra Safe, half Brisel.
    DepositInput halves(const Asset& paid, double total) const { return routed(paid, total, {{"ultra", 50}, {"brisel", 50}}); }
    BigUInt deposits(uint64_t chainId) const { return read(chainId, router(chainId), standin::CallData::selector("deposits()")); }
    // The deposits the portal's book took for the wallet since the test began, by hash.
    std::vector<std::string> booked() const
    {
        const Json list = payload(Json(portalAnswer(*env.client, PortalRequest{HTTPClient::Method::get, "deposits", {}, {}})));
        std::vector<std::string> hashes;
        if (list.isArray())
            for (const Json& deposit : *list.array()) {
                const std::string hash = TextCase::lower(JS::string(deposit.find("tx_hash")));
                if (std::find(seeded.begin(), seeded.end(), hash) == seeded.end()) hashes.push_back(hash);
            }
        return hashes;
    }
    std::size_t posts(const std::string& path) const
    {
        std::size_t count = 0;
        for (const auto& request : rig.portal.requests())
            if (request.method == "POST" && request.path == prefix + path) ++count;
        return count;
    }
    std::optional<std::string> marker(const std::string& chain) const
    {
        auto found = store->values.find(pendingSwapKey(key.address, chain));
        if (found == store->values.end()) return std::nullopt;
        return found->second;
    }
    static std::string hashOf(const Json& tx) { return JS::string(tx.find("hash")); }
    static std::string to(const Json& tx) { return JS::string(tx.find("to")); }
    static std::string inputOf(const Json& tx) { return JS::string(tx.find("input")); }
    BigUInt coin(uint64_t chainId, const std::string& holder) const
    {
        const Json result = rpc(chainId, "eth_getBalance", {Json(holder), Json("latest")});
        return bigint(&result);
    }
};

class RouterOnEthereum : public RouterOnLocalChains {
protected:
    RouterOnEthereum() : RouterOnLocalChains(1) {}
};

class RouterOnBnbChain : public RouterOnLocalChains {
protected:
    RouterOnBnbChain() : RouterOnLocalChains(56) {}
};

} // namespace

TEST_F(RouterOnEthereum, TwoAllocationsOfAUsdtLikeTokenApproveExactlyAndAreRecordedAfterThePortalSeesThem)
{
    const Asset usdt = asset("eth", "USDT");
    const std::string into = router(1);
    const BigUInt sixty(60'000'000);
    operate(1, usdt.address, words("setSwitches(bool,bool,bool)", {BigUInt(1), BigUInt(), BigUInt()}));
    // An allowance left from earlier, short of the first deposit.
    ASSERT_EQ("0x1", JS::string(sendFrom(1, key.address, usdt.address, approval(into, BigUInt(5))).find("status")));
    const uint64_t block = blockNumber(1);
    const BigUInt held = balance(1, usdt.address, key.address);

    // The node mines only when the run pauses, so the portal first finds the Ultra Safe deposit
    // unmined and answers "pending confirmation"; Brisel's record is not retried, so its
    // allocation goes out on a node that mines at once.
    rpc(1, "evm_setAutomine", {Json(false)});
    int pauses = 0;
    env.sleep = [&](double) {
        ++pauses;
        rpc(1, "evm_mine", {});
    };
    onLine["Processing Brisel (2/2)"] = [&] { rpc(1, "evm_setAutomine", {Json(true)}); };
    EXPECT_EQ(complete, deposit(halves(usdt, 120), env));

    const std::vector<Json> sent = sentSince(1, block);
    ASSERT_EQ(5u, sent.size());
    EXPECT_EQ(approval(into, BigUInt()), inputOf(sent[0]));
    EXPECT_EQ(approval(into, sixty), inputOf(sent[1]));
    EXPECT_EQ(into, to(sent[2]));
    EXPECT_EQ(approval(into, sixty), inputOf(sent[3]));
    EXPECT_EQ(into, to(sent[4]));
    EXPECT_EQ(BigUInt(2) * sixty, balance(1, usdt.address, into));
    EXPECT_EQ(held - BigUInt(2) * sixty, balance(1, usdt.address, key.address));
    EXPECT_EQ(BigUInt(2), deposits(1));
    EXPECT_EQ(BigUInt(), allowance(1, usdt.address, into));
    EXPECT_GE(pauses, 3) << "the reset, the approval and the record each waited for a block";

    // "deposits" took the Ultra Safe deposit at its second post, with the chain's hash; Brisel went
    // to its own record with the quote's id.
    EXPECT_EQ(2u, posts("deposits"));
    EXPECT_EQ((std::vector<std::string>{hashOf(sent[2])}), booked());
    EXPECT_EQ((std::vector<std::string>{hashOf(sent[4])}), recorded("brisel/record-deposit"));
    EXPECT_FALSE(store->values.contains(keptRecordsKey(key.address)));
    EXPECT_FALSE(marker("eth"));
}

// The portal's quote route answering with more than the user confirmed: a $10 USDT deposit asked
// to approve and pull 2^256 − 1, a $10 BNB deposit asked for 6 BNB. Neither is signed: nothing
// reaches the node, no allowance exists and the coin balance is untouched.
TEST_F(RouterOnBnbChain, AQuoteAskingMoreThanTheUserConfirmedSendsNothingToTheNode)
{
    const Asset usdt = asset("bsc", "USDT");
    const Asset bnb = onChain(56, "bsc", "", false);
    const std::string into = router(56);
    auto quote = [&](const std::string& token, const BigUInt& raw, const BigUInt& value) {
        Bytes words = standin::CallData::address(token);
        for (const BigUInt& word : {raw, BigUInt(7001)}) {
            const Bytes more = standin::CallData::uint(word);
            words.insert(words.end(), more.begin(), more.end());
        }
        const Json data = Json::objectOf(
            {{"amount", 10}, {"amount_raw", raw.description()}, {"deposit_id", "7001"}, {"source_chain", "bsc"},
             {"route_meta", Json::emptyObject()},
             {"tx_request", Json::objectOf({{"chain_id", 56}, {"to", into},
                                            {"data", standin::CallData::encode("deposit(address,uint256,uint256)", words)},
                                            {"value", "0x" + value.hex()}})}});
        rig.portal.reply("POST", prefix + "deposit-route-quote", 200, Json::objectOf({{"ok", true}, {"data", data}}).dump());
    };
    struct Case {
        std::string name;
        DepositInput in;
        BigUInt raw, value;
        std::string refused;
    };
    const BigUInt sixCoins = BigUInt(6) * BigUInt::pow10(18);
    const Case cases[] = {
        {"$10 of USDT asked for an unlimited amount", routed(usdt, 10, {{"ultra", 100}}), maxUint(), BigUInt(),
         "The deposit quote for Ultra Safe asks for unlimited USDT, more than the 10 USDT you confirmed, so nothing was signed."},
        {"$10 of BNB asked for 6 BNB", routed(bnb, 10, {{"ultra", 100}}), sixCoins, sixCoins,
         "The deposit quote for Ultra Safe asks for 6 BNB, more than the "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.in.asset.isStable) {
            ASSERT_LT(0, c.in.unitPrice);
        }
        quote(c.in.asset.address, c.raw, c.value);
        const uint64_t block = blockNumber(56);
        const BigUInt coins = coin(56, key.address), held = balance(56, usdt.address, key.address);
        questions.clear();
        const Outcome outcome = deposit(c.in, env);
        EXPECT_EQ(Outcome::Kind::failed, outcome.kind);
        EXPECT_TRUE(outcome.message.starts_with(c.refused)) << outcome.message;
        EXPECT_TRUE(outcome.message.ends_with(" you confirmed, so nothing was signed.")) << outcome.message;
        EXPECT_EQ(1u, questions.size()) << "nothing reviewed";
        EXPECT_TRUE(sentSince(56, block).empty());
        EXPECT_EQ(0u, Quantity::decodeUInt64(rpc(56, "eth_getTransactionCount", {Json(key.address), Json("pending")})) -
                          Quantity::decodeUInt64(rpc(56, "eth_getTransactionCount", {Json(key.address), Json("latest")})))
            << "nothing waits in the pool";
        EXPECT_EQ("0", allowance(56, usdt.address, into).description());
        EXPECT_EQ(coins.description(), coin(56, key.address).description());
        EXPECT_EQ(held.description(), balance(56, usdt.address, key.address).description());
        EXPECT_EQ("0", deposits(56).description());
    }
}

TEST_F(RouterOnBnbChain, TheNativeCoinGoesAsTheDepositsValueWithoutAnyApproval)
{
    const Asset bnb = onChain(56, "bsc", "", false);
    const std::string into = router(56);
    const uint64_t block = blockNumber(56);
    const BigUInt before = coin(56, into);
    const DepositInput in = halves(bnb, 120);
    ASSERT_LT(0, in.unitPrice);

    EXPECT_EQ(complete, deposit(in, env));
    const std::vector<Json> sent = sentSince(56, block);
    ASSERT_EQ(2u, sent.size()) << "two deposits, no approval";
    BigUInt value;
    for (const Json& tx : sent) {
        EXPECT_EQ(into, to(tx));
        EXPECT_TRUE(inputOf(tx).starts_with(standin::CallData::selector("deposit(address,uint256,uint256)")));
        value = value + bigint(tx.find("value"));
    }
    EXPECT_LT(BigUInt(), value);
    EXPECT_EQ(before + value, coin(56, into));
    EXPECT_EQ(BigUInt(2), deposits(56));
    EXPECT_EQ((std::vector<std::string>{hashOf(sent[0])}), booked());
    EXPECT_EQ((std::vector<std::string>{hashOf(sent[1])}), recorded("brisel/record-deposit"));
    EXPECT_FALSE(marker("bsc"));
}

// The wei of the first "Network fee: up to … BNB" in a question, or none.
static std::optional<BigUInt> feeShown(const std::string& text)
{
    const std::string lead = "Network fee: up to ";
    const std::size_t at = text.find(lead);
    if (at == std::string::npos) return std::nullopt;
    const std::size_t start = at + lead.size(), end = text.find(" BNB (", start);
    if (end == std::string::npos) return std::nullopt;
    std::string whole = text.substr(start, end - start), fraction;
    if (const std::size_t point = whole.find('.'); point != std::string::npos) {
        fraction = whole.substr(point + 1);
        whole.resize(point);
    }
    if (fraction.size() > 18) return std::nullopt;
    return BigUInt::fromText(whole + fraction + std::string(18 - fraction.size(), '0'));
}

TEST_F(RouterOnBnbChain, EveryTransactionIsSignedWithinTheNetworkFeeTheUserWasShown)
{
    const Asset usdt = asset("bsc", "USDT");
    const uint64_t block = blockNumber(56);
    EXPECT_EQ(complete, deposit(routed(usdt, 80, {{"ultra", 100}}), env));
    const std::vector<Json> sent = sentSince(56, block);
    ASSERT_EQ(2u, sent.size()) << "the approval and the deposit";

    // The review prices the approval; the deposit cannot be estimated before the approval is
    // mined, so it is priced and asked about right before it is signed.
    ASSERT_EQ(3u, questions.size());
    const std::string& review = questions[1];
    ASSERT_TRUE(review.starts_with("Review 2 transactions on BNB Chain (chain 56) before signing:\nSigning wallet: " +
                                   Accounts::checksum(key.address) + "\n1. Approve: 80 USDT\n"))
        << review;
    const std::size_t second = review.find("\n2. Deposit into Ultra Safe: 80 USDT\n   Router: ");
    ASSERT_NE(std::string::npos, second) << review;
    EXPECT_EQ(review.substr(second).find("Network fee: cannot be estimated yet"), review.substr(second).find("Network fee")) << review;
    EXPECT_TRUE(questions[2].starts_with("Sign this transaction on BNB Chain (chain 56)?\nSigning wallet: " +
                                         Accounts::checksum(key.address) + "\n1. Deposit into Ultra Safe: 80 USDT\n"))
        << questions[2];

    const std::optional<BigUInt> shown[] = {feeShown(review.substr(0, second)), feeShown(questions[2])};
    for (std::size_t i = 0; i < sent.size(); ++i) {
        ASSERT_TRUE(shown[i]) << (i == 0 ? review : questions[2]);
        const Json tx = rpc(56, "eth_getTransactionByHash", {Json(hashOf(sent[i]))});
        const Json receipt = rpc(56, "eth_getTransactionReceipt", {Json(hashOf(sent[i]))});
        const Json* price = tx.find("maxFeePerGas") ? tx.find("maxFeePerGas") : tx.find("gasPrice");
        // What was shown is exactly what was signed (gas limit × most per gas), and the chain
        // charged no more.
        EXPECT_EQ(*shown[i], bigint(tx.find("gas")) * bigint(price)) << i;
        EXPECT_LE(bigint(receipt.find("gasUsed")) * bigint(receipt.find("effectiveGasPrice")), *shown[i]) << i;
    }
}

TEST_F(RouterOnBnbChain, AFeeTheUserRefusesBeforeTheFirstSignatureSendsNothing)
{
    const Asset usdt = asset("bsc", "USDT");
    const uint64_t block = blockNumber(56);
    env.confirm = [this](const std::string& text) {
        questions.push_back(text);
        return !text.starts_with("Sign this transaction");
    };
    // The approval is signed; the deposit's own fee question is refused: nothing more goes out and
    // the run says what happened.
    const Outcome outcome = deposit(routed(usdt, 80, {{"ultra", 100}}), env);
    EXPECT_EQ(Outcome::Kind::failed, outcome.kind);
    EXPECT_TRUE(outcome.message.starts_with("You declined the next transaction, so the deposit stopped.")) << outcome.message;
    const std::vector<Json> sent = sentSince(56, block);
    ASSERT_EQ(1u, sent.size());
    EXPECT_TRUE(inputOf(sent[0]).starts_with(standin::CallData::selector("approve(address,uint256)")));
}

TEST_F(RouterOnBnbChain, ASwapFirstRunInterruptedAfterItsSwapResumesWithoutSwappingAgain)
{
    const Asset cake = onChain(56, "bsc", "CAKE", false);
    const Asset usdt = asset("bsc", "USDT");
    const std::string swap = rig.state.seed().portal.brisel.swap;
    const std::string into = router(56);
    auto swaps = [&] { return read(56, swap, standin::CallData::selector("swaps()")); };
    const BigUInt usdtBefore = balance(56, usdt.address, key.address);
    const BigUInt cakeBefore = balance(56, cake.address, key.address);

    // The allocations' quotes fail after the swap delivered.
    rig.portal.reply("POST", prefix + "deposit-route-quote", 503, R"({"ok":false})");
    const Outcome first = deposit(halves(cake, 100), env);
    EXPECT_EQ(Outcome::Kind::failed, first.kind);
    EXPECT_TRUE(first.message.ends_with("  Your funds were swapped to USDT and are safe in your wallet — reopen the "
                                        "deposit to finish (no re-swap needed)."))
        << first.message;
    EXPECT_EQ(BigUInt(1), swaps());
    EXPECT_GT(cakeBefore, balance(56, cake.address, key.address));
    const BigUInt delivered = balance(56, usdt.address, key.address) - usdtBefore;
    EXPECT_EQ(*BigUInt::jsInteger("100000000000000000000"), delivered);
    ASSERT_TRUE(marker("bsc"));
    EXPECT_EQ(BigUInt(), deposits(56));

    // The next run, started with another amount, resumes the swapped 50 and 50 USDT.
    rig.restore("POST", prefix + "deposit-route-quote");
    questions.clear();
    EXPECT_EQ(complete, deposit(halves(cake, 60), env));
    ASSERT_FALSE(questions.empty());
    EXPECT_TRUE(questions[0].starts_with("Resume your earlier deposit on BNB Chain?\n\nUltra Safe: 50 USDT\nBrisel: 50 USDT\n"))
        << questions[0];
    EXPECT_EQ(BigUInt(1), swaps()) << "no second swap";
    EXPECT_EQ(BigUInt(2), deposits(56));
    EXPECT_EQ(delivered, balance(56, usdt.address, into));
    EXPECT_EQ(usdtBefore, balance(56, usdt.address, key.address));
    EXPECT_FALSE(marker("bsc"));
}

TEST_F(RouterOnBnbChain, ARecordRefusedFourTimesEndsDoneIsKeptAndIsTakenAtTheNextRun)
{
    const Asset usdt = asset("bsc", "USDT");
    rig.portal.reply("POST", prefix + "deposits", 400, R"({"ok":false,"error":{"message":"Deposit pending confirmation"}})");
    const uint64_t block = blockNumber(56);
    const Outcome refused = deposit(routed(usdt, 60, {{"ultra", 100}}), env);
    const std::vector<Json> sent = sentSince(56, block);
    ASSERT_EQ(2u, sent.size()) << "the approval and the deposit";
    const std::string hash = hashOf(sent[1]);
    EXPECT_EQ(Outcome::Kind::done, refused.kind);
    EXPECT_TRUE(refused.message.starts_with("Deposit sent, but the portal has not recorded transaction " + hash + " yet."))
        << refused.message;
    EXPECT_EQ(4u, posts("deposits"));
    ASSERT_TRUE(store->values.contains(keptRecordsKey(key.address)));
    EXPECT_TRUE(booked().empty());

    // The next run sends the kept record first; the portal takes it once, and the store lets it go.
    rig.restore("POST", prefix + "deposits");
    const uint64_t later = blockNumber(56);
    EXPECT_EQ(complete, deposit(routed(usdt, 60, {{"ultra", 100}}), env));
    const std::vector<Json> again = sentSince(56, later);
    ASSERT_FALSE(again.empty());
    EXPECT_EQ((std::vector<std::string>{hash, hashOf(again.back())}), booked());
    EXPECT_FALSE(store->values.contains(keptRecordsKey(key.address)));
    EXPECT_EQ(BigUInt(2), deposits(56));
}

TEST_F(RouterOnBnbChain, AnInterruptedRunResumesOnlyTheAllocationNotYetDeposited)
{
    const Asset usdt = asset("bsc", "USDT");
    const std::string into = router(56);
    const BigUInt sixty = *BigUInt::jsInteger("60000000000000000000");
    // The token refuses approvals once Ultra Safe is deposited.
    onLine["Processing Brisel (2/2)"] = [&] {
        operate(56, usdt.address, words("setSwitches(bool,bool,bool)", {BigUInt(), BigUInt(1), BigUInt()}));
    };
    const Outcome first = deposit(halves(usdt, 120), env);
    EXPECT_EQ(Outcome::Kind::failed, first.kind);
    EXPECT_TRUE(first.message.starts_with("Approval transaction failed on-chain.")) << first.message;
    EXPECT_TRUE(first.message.ends_with("  Already deposited: Ultra Safe. Reopen the deposit to finish the rest; those are "
                                        "not sent again."))
        << first.message;
    EXPECT_EQ(std::string::npos, first.message.find("swapped"));
    EXPECT_EQ(BigUInt(1), deposits(56));
    EXPECT_EQ(sixty, balance(56, usdt.address, into));
    ASSERT_TRUE(marker("bsc"));

    // Whatever the next run is started with, it deposits Brisel's 60 USDT only.
    operate(56, usdt.address, words("setSwitches(bool,bool,bool)", {BigUInt(), BigUInt(), BigUInt()}));
    questions.clear();
    const uint64_t block = blockNumber(56);
    EXPECT_EQ(complete, deposit(halves(usdt, 200), env));
    ASSERT_FALSE(questions.empty());
    EXPECT_TRUE(questions[0].starts_with("Resume your earlier deposit on BNB Chain?\n\nBrisel: 60 USDT\n")) << questions[0];
    const std::vector<Json> sent = sentSince(56, block);
    ASSERT_EQ(2u, sent.size()) << "Brisel's approval and deposit";
    EXPECT_EQ(approval(into, sixty), inputOf(sent[0]));
    EXPECT_EQ(BigUInt(2), deposits(56));
    EXPECT_EQ(sixty + sixty, balance(56, usdt.address, into));
    EXPECT_EQ(2u, recorded("brisel/record-deposit").size() + booked().size());
    EXPECT_FALSE(marker("bsc"));
}

TEST_F(RouterOnBnbChain, ADepositTheRouterRevertsFailsTheRunAndIsDepositedAgainOnResume)
{
    const Asset usdt = asset("bsc", "USDT");
    const std::string into = router(56);
    const BigUInt sixty = *BigUInt::jsInteger("60000000000000000000");
    // The router refuses deposits once Ultra Safe is in.
    onLine["Processing Brisel (2/2)"] = [&] { operate(56, into, words("setReverting(bool)", {BigUInt(1)})); };
    const uint64_t block = blockNumber(56);
    const Outcome first = deposit(halves(usdt, 120), env);
    const std::vector<Json> sent = sentSince(56, block);
    ASSERT_EQ(4u, sent.size()) << "an approval and a deposit each";
    const std::string reverted = hashOf(sent[3]);
    EXPECT_EQ("0x0", JS::string(minedReceipt(56, Json(reverted)).find("status")));
    EXPECT_EQ(Outcome::failed("The deposit transaction for Brisel failed on chain (" + reverted +
                              "), so nothing was deposited for it.  Already deposited: Ultra Safe. Reopen the deposit to "
                              "finish the rest; those are not sent again."),
              first);
    EXPECT_EQ(BigUInt(1), deposits(56));
    EXPECT_EQ(sixty, balance(56, usdt.address, into));
    EXPECT_EQ((std::vector<std::string>{hashOf(sent[1])}), booked());
    EXPECT_TRUE(recorded("brisel/record-deposit").empty());
    EXPECT_FALSE(store->values.contains(keptRecordsKey(key.address))) << "the reverted deposit's record is dropped";
    ASSERT_TRUE(marker("bsc"));
    EXPECT_EQ(Json(JsonArray{Json("Ultra Safe")}), *Json::parse(*marker("bsc")).find("completed"));

    // Whatever the next run is started with, it deposits Brisel's 60 USDT again.
    operate(56, into, words("setReverting(bool)", {BigUInt()}));
    questions.clear();
    EXPECT_EQ(complete, deposit(halves(usdt, 200), env));
    ASSERT_FALSE(questions.empty());
    EXPECT_TRUE(questions[0].starts_with("Resume your earlier deposit on BNB Chain?\n\nBrisel: 60 USDT\n")) << questions[0];
    EXPECT_EQ(BigUInt(2), deposits(56));
    EXPECT_EQ(sixty + sixty, balance(56, usdt.address, into));
    EXPECT_EQ(1u, recorded("brisel/record-deposit").size());
    EXPECT_FALSE(marker("bsc"));
}

// Once the portal has had them for 20 s, the recorded halves show where the portfolio page reads
// them: Ultra Safe's as a new position whose pools follow the strategy's seeded ones in proportion,
// Brisel's in the vault holding.
TEST_F(RouterOnBnbChain, SettledRouterDepositsOpenAPositionAndRaiseTheVaultHolding)
{
    const Asset usdt = asset("bsc", "USDT");
    auto snapshot = [&] {
        return VantriPortfolio::load(*env.client->forWallet(key.address), false, static_cast<double>(rig.clock.nowMilliseconds()));
    };
    // The active positions the router deposits opened.
    auto opened = [&] {
        const Json list = payload(Json(portalAnswer(
            *env.client, PortalRequest{HTTPClient::Method::get, "positions", {{"status", "active"}, {"per_page", "50"}}, {}})));
        std::vector<Json> rows;
        for (const Json& row : *list.array())
            if (row.find("id")->exactInt64().value_or(0) >= 20001) rows.push_back(row);
        return rows;
    };
    const VantriPortfolio::Snapshot before = snapshot();
    EXPECT_EQ(complete, deposit(halves(usdt, 120), env));

    // Recorded, not settled yet: no position opens; the Ultra Safe half waits for its pool as a
    // pending deposit, counted in the buffer, and the vault holding waits too.
    EXPECT_TRUE(opened().empty());
    const VantriPortfolio::Snapshot recorded = snapshot();
    ASSERT_EQ(before.positions.size() + 1, recorded.positions.size());
    const VantriPortfolio::Position& waiting = recorded.positions.back();
    EXPECT_EQ("ultra-safe", waiting.strategy);
    EXPECT_EQ(60, waiting.deployed);
    EXPECT_EQ(60, JS::number(recorded.summary.find("total_buffered_usdt")));
    EXPECT_EQ(before.briselSummary.totalDepositedUsd, recorded.briselSummary.totalDepositedUsd);

    rig.state.advance(std::chrono::seconds(21));
    const std::vector<Json> rows = opened();
    ASSERT_EQ(1u, rows.size()) << "Brisel's half opens no position";
    const Json& row = rows[0];
    EXPECT_EQ(Json("ultra_safe"), *row.find("strategy_name"));
    EXPECT_EQ(Json(60), *row.find("deposit_amount_usdt"));
    EXPECT_EQ(Json("bsc"), *row.find("network"));
    for (const Json& pool : *row.find("pools")->array()) {
        EXPECT_EQ(Json(0), *pool.find("fees_collected_usd")) << "nothing earned yet";
        EXPECT_EQ(*row.find("created_at"), *pool.find("entry_at"));
    }
    const JsonObject detail =
        portalAnswer(*env.client, PortalRequest{HTTPClient::Method::get, "positions/" + JS::string(row.find("id")), {}, {}});
    EXPECT_TRUE(answerOk(detail)) << Json(detail).dump();

    const VantriPortfolio::Snapshot settled = snapshot();
    std::vector<VantriPortfolio::Position> fresh;
    for (const auto& pool : settled.positions)
        if (pool.entryAt == JS::string(row.find("created_at"))) fresh.push_back(pool);
    ASSERT_EQ(4u, fresh.size()) << "the seeded Ultra Safe position's four pools";
    EXPECT_EQ(before.positions.size() + 4, settled.positions.size());
    EXPECT_EQ(0, JS::number(settled.summary.find("total_buffered_usdt"))) << "placed, no longer waiting";
    std::vector<double> deployed;
    for (const auto& pool : fresh) {
        EXPECT_EQ("ultra-safe", pool.strategy);
        EXPECT_EQ("bsc", pool.network);
        deployed.push_back(pool.deployed);
    }
    std::sort(deployed.begin(), deployed.end());
    EXPECT_EQ((std::vector<double>{4.5, 7.5, 12, 36}), deployed) << "150, 250, 400 and 1,200 of the seeded 2,000";
    EXPECT_NEAR(before.briselSummary.totalDepositedUsd + 60, settled.briselSummary.totalDepositedUsd, 1e-9);
    EXPECT_NEAR(before.briselSummary.currentValueUsd + 60, settled.briselSummary.currentValueUsd, 1e-9);
    EXPECT_NEAR(before.briselSummary.returnsUsd, settled.briselSummary.returnsUsd, 1e-9);
    // Both halves join the gross deposits: Ultra Safe's as listed, the vault's as the vault took it.
    EXPECT_NEAR(VantriPortfolio::grossDeposits(&before.summary) + 120, VantriPortfolio::grossDeposits(&settled.summary), 1e-9);
}
