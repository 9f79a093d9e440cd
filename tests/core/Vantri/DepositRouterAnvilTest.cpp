// Router deposits end to end over the stand-in's portal and its local chains, through the intake
// router mock: exact approvals (a USDT-like token reset to 0 first), the native coin without any,
// the swap-first path interrupted after its swap and resumed without a second swap, a record the
// portal refuses kept and sent again, and an interrupted run that resumes only what remains. Each
// test starts only the chain it deposits on.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <utility>

#include "DepositChainsRig.hpp"
#include "Vantri/VantriDepositRecords.hpp"
#include "Vantri/VantriNewPositionRoute.hpp"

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
