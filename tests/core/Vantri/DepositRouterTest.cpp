// The router route over the stand-in's portal (its route quotes, swap quote and records scripted
// per case) and a scripted BNB Chain node: the path it takes, every quote before any signature and
// each one checked, the one review of the batch with exact approvals, the records kept until the
// portal takes them, and the pending-swap marker (the swap's split, the resume and its question,
// when it goes away).
#include <gtest/gtest.h>

#include "DepositRig.hpp"
#include "Encoding/JS.hpp"
#include "Vantri/VantriDepositRecords.hpp"
#include "Vantri/VantriDepositRouter.hpp"

using namespace kovra;
using namespace kovra::VantriNewPosition;
using namespace kovra::test;

namespace {

// The addresses and the call data come back word for word in the expected review texts, so a
// change here moves every row that names them. BUSD stands for a token that is not the canonical
// one on BNB Chain, which is why the runs that need a swap quote start from it.
const std::string router = "0x6000000000000000000000000000000000000006";
const std::string busd = "0xe9e7cea3dedca5984780bafc599bd69add087d56";
const std::string depositCall = "0xabcdef01";

// Turns a decimal count of units into the 0x text the scripted node answers with, so unitsHex("7")
// gives "0x7". The parsed integer is dereferenced unchecked: the argument must be a whole decimal
// number.
std::string unitsHex(const std::string& decimal)
{
    return "0x" + BigUInt::jsInteger(decimal)->hex();
}

// Scales a token amount to its smallest units as decimal text: tokens(6) gives
// "6000000000000000000", and tokens(12.5, 6) gives "12500000". The amount goes in as a double, as
// the page's numbers do; cases that turn on a single unit therefore write the digits out instead.
std::string tokens(double amount, int decimals = 18)
{
    const Json value(amount), places(decimals);
    return toRawAmount(&value, &places);
}

// Fixture for the router runs. SetUp scripts a portal that says yes to everything, and a test then
// overrides what it needs: quoteAnswers for single strategies, answer() for whole routes, the
// node's allowance, balance and status for the chain, and putMarker for what an earlier run left.
// After deposit() returns, the checks read questions, published, the request bodies, the
// transactions sent and the store, so loops over several cases have to clear whichever of these
// they look at.
class DepositRouter : public DepositRig {
protected:
    // Route quote answers by strategy mode; a mode without one gets routeQuote({}) for its amount.
    std::map<std::string, std::string> quoteAnswers;
    int quoteStatus = 200;
    int quoteDecimals = 18; // of the token quoted; the native coin is quoted at $600

    // Runs before each test by gtest's own rule, and some tests call it again within a loop to put
    // back a route they replaced or to start from the default script.
    void SetUp() override
    {
        DepositRig::SetUp();
        // The handler looks at quoteAnswers, quoteStatus and quoteDecimals when a request arrives,
        // not when it is installed, so a test can change them between two runs without registering
        // the route again.
        rig.portal.on("POST", prefix + "deposit-route-quote", [this](const httplib::Request& request, httplib::Response& response) {
            const Json body = Json::parse(request.body);
            const std::string mode = JS::string(body.find("strategy_name"));
            const auto given = quoteAnswers.find(mode);
            const double usd = JS::number(body.find("amount"));
            // The portal is asked in dollars and answers in units. The zero address means the
            // native coin, so $6 becomes 6 / 600 = 0.01 coins, or 10000000000000000 wei; any other
            // token counts as worth a dollar and $6 becomes six whole tokens at quoteDecimals.
            const std::string raw = JS::string(body.find("input_token")) == zero ? tokens(usd / 600) : tokens(usd, quoteDecimals);
            const std::string answer = given != quoteAnswers.end()
                                           ? given->second
                                           : routeQuote({{"amount_raw", "\"" + raw + "\""}, {"deposit_id", "\"dep-" + mode + "\""}});
            response.status = quoteStatus;
            response.set_content(answer, "application/json");
        });
        // Both record routes accept at once by default, so no record stays in the store unless a
        // test scripts a refusal.
        answer("POST", "deposits", R"({"ok":true,"data":{"id":"d-1"}})");
        answer("POST", "brisel/record-deposit", R"({"ok":true})");
        answer("POST", "deposit-swap-quote", swapQuote({}));
    }

    // A route quote for the router on BNB Chain with fields replaced (JSON texts).
    static std::string routeQuote(std::map<std::string, std::string> change)
    {
        auto field = [&](const std::string& name, const std::string& given) {
            return change.contains(name) ? change.at(name) : given;
        };
        return R"({"ok":true,"data":{"tx_request":{"chain_id":)" + field("chain_id", "56") + R"(,"to":)" +
               field("to", "\"" + router + "\"") + R"(,"data":")" + depositCall + R"(","value":)" + field("value", "\"0\"") +
               R"(},"amount_raw":)" + field("amount_raw", "\"6000000000000000000\"") + R"(,"deposit_id":)" +
               field("deposit_id", "\"dep-1\"") + R"(,"source_chain":)" + field("source_chain", "\"bsc\"") +
               R"(,"route_meta":)" + field("route_meta", "{}") + "}}";
    }
    // The swap quote to BNB Chain's USDT with fields replaced.
    static std::string swapQuote(std::map<std::string, std::string> change)
    {
        auto field = [&](const std::string& name, const std::string& given) {
            return change.contains(name) ? change.at(name) : given;
        };
        return R"({"ok":true,"data":{"swap_required":)" + field("swap_required", "true") +
               R"(,"amount_raw":"10000000000000000000","swap_tx":{"to":")" + swapRouter +
               R"(","data":"0x12345678","chain_id":56,"value":"0x0"},"approve":{"spender":")" + swapSpender +
               R"("},"canonical_token":)" + field("canonical_token", R"({"address":")" + bscUsdt + R"(","decimals":18,"symbol":"USDT"})") +
               "}}";
    }

    // 60 % Ultra Safe and 40 % Brisel of `total` dollars in the asset.
    DepositInput routed(Asset asset, double total = 10) const
    {
        DepositInput in = input(std::move(asset), total);
        in.allocations = {{"ultra", 60}, {"brisel", 40}};
        return in;
    }
    DepositInput usdtRouted(double total = 10) const { return routed(token(bscUsdt, "USDT", "bsc", 56, 18), total); }
    DepositInput busdRouted(double total = 10) const { return routed(token(busd, "BUSD", "bsc", 56, 18), total); }
    // The unit price has to agree with the 600 the quote handler divides by. If they differed, the
    // default quotes would no longer match the share worked out from the page's price, and the 2 %
    // check would decide the run.
    DepositInput bnbRouted(double total = 10) const
    {
        Asset bnb = token("0x0000000000000000000000000000000000000000", "BNB", "bsc", 56, 18);
        bnb.isNative = true;
        bnb.isStable = false;
        DepositInput in = routed(bnb, total);
        in.unitPrice = 600;
        return in;
    }

    // The marker is kept per wallet and chain, so a marker from one network does not touch a
    // deposit on another.
    std::string markerKey() const { return pendingSwapKey(key.address, "bsc"); }
    // Gives nothing when the key is absent, which tests use to tell a removed marker from an empty
    // one. The text must be valid JSON here; the tests with broken markers compare the stored
    // string itself.
    std::optional<Json> marker() const
    {
        auto found = store->values.find(markerKey());
        if (found == store->values.end()) return std::nullopt;
        return Json::parse(found->second);
    }
    // Writes to the store's map directly and unchecked, so that a test can plant text the router
    // itself would not produce.
    void putMarker(const std::string& text) { store->values[markerKey()] = text; }
    // "step: sub" of each publication, repeats of the same line once.
    std::vector<std::string> lines() const
    {
        std::vector<std::string> out;
        for (const auto& progress : published) {
            const std::string line = progress.step + ": " + progress.sub;
            if (out.empty() || out.back() != line) out.push_back(line);
        }
        return out;
    }
    // Lists the strategies in the order the portal was asked, which shows both which allocations a
    // run covers and that they keep their order.
    std::vector<std::string> quotedModes() const
    {
        std::vector<std::string> modes;
        for (const Json& body : bodies("deposit-route-quote")) modes.push_back(JS::string(body.find("strategy_name")));
        return modes;
    }
    // Nonces that follow the transactions sent, so equal deposits get hashes of their own.
    void countNonces()
    {
        bsc.node.on("eth_getTransactionCount", [this](const nlohmann::json&) {
            return "\"result\":\"0x" + BigUInt(static_cast<uint64_t>(bsc.sent().size())).hex() + "\"";
        });
    }
    static std::string depositLine(const std::string& label, const std::string& amount)
    {
        return callLine("Deposit into " + label, amount, "Router", router, depositCall);
    }
    // A review's title and the line naming the wallet that signs it.
    std::string review(std::size_t count) const
    {
        return "Review " + std::to_string(count) + " transactions on BNB Chain (chain 56) before signing:\n" + signedBy();
    }
};

TEST_F(DepositRouter, TheRunHandsTheRouterItsDepositsAndReviewsTheWholeBatchWithExactApprovals)
{
    const std::string six = tokens(6), four = tokens(4);
    // The answers are listed in the order the run reads the allowance: nothing at first, 6 USDT
    // once the first approval is in, nothing again after the router took them, then 4 USDT for
    // Brisel. An approval counts as done when the chain shows it, not when it was sent.
    bsc.allowance = {"0x0", "0x0", unitsHex(six), "0x0", unitsHex(four)};
    quoteAnswers["brisel_seeker"] = routeQuote({{"amount_raw", "\"" + four + "\""}, {"route_meta", R"({"brisel":true})"}});
    EXPECT_EQ(Outcome::done("Deposit complete — redirecting…", 1.4), deposit(usdtRouted(), env));

    EXPECT_EQ((std::vector<std::string>{"ultra_safe", "brisel_seeker"}), quotedModes());
    EXPECT_EQ(Json::objectOf({{"amount", 6}, {"source_chain", "bsc"}, {"input_token", bscUsdt}, {"strategy_name", "ultra_safe"}}),
              bodies("deposit-route-quote").at(0));
    // The first question is the user's consent to the deposit, the second is the review of the
    // whole batch. A third would mean that a transaction was asked about on its own.
    ASSERT_EQ(2u, questions.size());
    // Each approval names exactly the amount of the deposit that follows it, 6 and then 4 USDT,
    // and not the sum or an unlimited one. Approvals are priced at a fixed 90,000 gas because a
    // deposit's allowance is not there yet when the review is made; the deposits are priced by
    // estimate.
    EXPECT_EQ(review(4) + "1. " + approveLine(router, "6 USDT", bscUsdt, "router") + feeOf(56, 90'000) + "\n2. " +
                  depositLine("Ultra Safe", "6 USDT") + feeOf(56) + "\n3. " + approveLine(router, "4 USDT", bscUsdt, "router") +
                  feeOf(56, 90'000) + "\n4. " + depositLine("Brisel", "4 USDT") + feeOf(56),
              questions[1]);
    const auto sent = bsc.sent();
    ASSERT_EQ(4u, sent.size());
    // Each deposit is estimated for the review and again as it is sent.
    EXPECT_EQ((std::vector<std::string>(4, depositCall)), bsc.estimated()) << "approvals take their fixed gas";
    // The transactions go out as approval, deposit, approval, deposit, so sent[1] and sent[3] are
    // the deposits. The record pairs a deposit with the approval made for it.
    EXPECT_EQ(Json::objectOf({{"approval_tx_hash", sent[0]}, {"strategy_name", "ultra_safe"}, {"tx_hash", sent[1]},
                              {"source_chain", "bsc"}}),
              bodies("deposits").at(0));
    // The "brisel" flag in the quote's route_meta sends this record to its own route with the
    // quote's deposit id and raw amount. The general route then gets one record, that of Ultra
    // Safe.
    EXPECT_EQ(Json::objectOf({{"amount_raw", four}, {"deposit_id", "dep-1"}, {"source_chain", "bsc"}, {"tx_hash", sent[3]}}),
              bodies("brisel/record-deposit").at(0));
    EXPECT_EQ(1u, bodies("deposits").size());
    // The order matters as much as the texts: the quotes for both allocations come first, and
    // Brisel is not processed until Ultra Safe's record is under way. The last publication has an
    // empty step, which ends the steps while the sentence stays on screen.
    EXPECT_EQ((std::vector<std::string>{"quote: Getting quotes for your allocations…",
                                        "quote: Processing Ultra Safe (1/2)…",
                                        "approve: Approve USDT in Helvo for Ultra Safe…",
                                        "approve: Waiting for approval confirmation for Ultra Safe…",
                                        "sign: Sign Ultra Safe deposit in Helvo…",
                                        "broadcast: Broadcasting Ultra Safe…",
                                        "record: Broadcasting Ultra Safe…",
                                        "record: Recording Ultra Safe deposit…",
                                        "record: Processing Brisel (2/2)…",
                                        "approve: Approve USDT in Helvo for Brisel…",
                                        "approve: Waiting for approval confirmation for Brisel…",
                                        "sign: Sign Brisel deposit in Helvo…",
                                        "broadcast: Broadcasting Brisel…",
                                        "record: Broadcasting Brisel…",
                                        "record: Brisel deposit buffered — settling shortly…",
                                        ": Brisel deposit buffered — settling shortly…"}),
              lines());
    EXPECT_EQ(sent[3], published.back().tx);
    // A finished run leaves neither a marker nor kept records. A marker left behind would offer a
    // resume of deposits that were already made.
    EXPECT_FALSE(marker());
    EXPECT_FALSE(store->values.contains(keptRecordsKey(key.address)));
    EXPECT_TRUE(store->values.contains(std::string(depositPendingKey)));
}

// The last allocation's deposit is the deposit itself: left unconfirmed it is named so, while an
// earlier allocation's is a step the resume goes on from.
TEST_F(DepositRouter, AnUnconfirmedLastAllocationIsTheDepositAndAnEarlierOneAStep)
{
    // Index 1 is Brisel's deposit, the last one, and index 0 that of Ultra Safe. The allowance
    // covers both, so no approval shifts these positions.
    for (const std::size_t unheard : {std::size_t(1), std::size_t(0)}) {
        SCOPED_TRACE(unheard);
        // The second pass needs the node's default answers back before it scripts its own; the
        // calls and the store are cleared separately because the positions in sent() and the
        // marker would otherwise carry over.
        SetUp();
        bsc.node.clearCalls();
        store->values.clear();
        countNonces();
        bsc.allowance = {unitsHex(tokens(10))};
        // The node denies knowing just the one transaction and confirms any other, so the run goes
        // normally up to that point. Together with the missing receipt this is a transaction that
        // was handed over but never seen.
        bsc.node.on("eth_getTransactionByHash", [this, unheard](const nlohmann::json& params) {
            const std::string hash = params[0].get<std::string>();
            const auto sent = bsc.sent();
            return sent.size() > unheard && sent[unheard] == hash ? std::string("\"result\":null")
                                                                 : "\"result\":{\"hash\":\"" + hash + "\"}";
        });
        bsc.status = {{unheard, "none"}};
        const Outcome outcome = deposit(usdtRouted(), env);
        const auto sent = bsc.sent();
        // Nothing may follow a transaction the chain does not know: with index 0 one transaction
        // is sent, with index 1 two.
        ASSERT_EQ(unheard + 1, sent.size());
        EXPECT_EQ(unheard == 1 ? Outcome::depositPending(sent[unheard]) : Outcome::pending(sent[unheard]), outcome);
    }
}

TEST_F(DepositRouter, AShortNonZeroAllowanceIsResetToZeroAndACoveringOneSendsNoApproval)
{
    const std::string six = tokens(6), four = tokens(4);
    // 1 unit short for Ultra Safe; after its deposit nothing is left for Brisel.
    const std::string short6 = unitsHex("5999999999999999999");
    // 5999999999999999999 is 6 USDT less one unit. The allowance is read short, then zero after
    // the reset, then 6 USDT after the new approval; Ultra Safe's deposit uses it up and Brisel
    // starts from zero.
    bsc.allowance = {short6, short6, "0x0", unitsHex(six), "0x0", "0x0", unitsHex(four)};
    EXPECT_EQ(Outcome::done("Deposit complete — redirecting…", 1.4), deposit(usdtRouted(), env));
    const std::string approvalFee = feeOf(56, 90'000);
    // Five rows: reset to 0, approve 6, deposit, approve 4, deposit. Only the first approval needs
    // a reset, since by Brisel's turn nothing is left over. The reset is there because some tokens
    // refuse to change an allowance from one non-zero value to another.
    EXPECT_EQ(review(5) + "1. " + approveLine(router, "0 USDT", bscUsdt, "router") + approvalFee + "\n2. " +
                  approveLine(router, "6 USDT", bscUsdt, "router") + approvalFee + "\n3. " + depositLine("Ultra Safe", "6 USDT") +
                  feeOf(56) + "\n4. " + approveLine(router, "4 USDT", bscUsdt, "router") + approvalFee + "\n5. " +
                  depositLine("Brisel", "4 USDT") + feeOf(56),
              questions.at(1));
    EXPECT_EQ(5u, bsc.sent().size());

    // An allowance that covers both: no approval at all, and null approval hashes in the records.
    store->values.clear();
    bsc.node.clearCalls();
    forgetRequests();
    questions.clear();
    // 10 USDT cover 6 and 4 together. The review must subtract the first share before it judges
    // the second: 10 − 6 = 4, which is just enough for Brisel.
    bsc.allowance = {unitsHex(tokens(10))};
    EXPECT_EQ(Outcome::done("Deposit complete — redirecting…", 1.4), deposit(usdtRouted(), env));
    EXPECT_EQ(review(2) + "1. " + depositLine("Ultra Safe", "6 USDT") + feeOf(56) + "\n2. " +
                  depositLine("Brisel", "4 USDT") + feeOf(56),
              questions.at(1));
    const auto sent = bsc.sent();
    ASSERT_EQ(2u, sent.size());
    // Without the flag in route_meta, Brisel's record goes to the general route like any other.
    // The approval hash is sent as null and not left out.
    EXPECT_EQ(Json::objectOf({{"approval_tx_hash", Json()}, {"strategy_name", "brisel_seeker"}, {"tx_hash", sent[1]},
                              {"source_chain", "bsc"}}),
              bodies("deposits").at(1));
}

TEST_F(DepositRouter, EveryQuoteComesAndIsCheckedBeforeAnySignature)
{
    // Each case changes one field of Brisel's quote, the second, while Ultra Safe's stays good. A
    // run that signed after the first good quote would be caught by the signature count.
    struct Case {
        std::string name;
        std::map<std::string, std::string> brisel; // the second quote's fields
        std::string expected;
        std::string intakeRouter = "";
        int status = 200;
    };
    const std::string nothing = ", so nothing was signed.";
    // The zero address is well formed and still refused, as tokens or calls sent there are lost.
    // "0" passes as a number but is refused as too small, while "-5" and "1.5" are not whole
    // amounts at all and count as no amount.
    const Case cases[] = {
        {"second quote refused", {}, "No route for Brisel", "", 422},
        {"another chain", {{"chain_id", "1"}}, "The portal named chain 1 for a deposit on chain 56" + nothing},
        {"no chain", {{"chain_id", "null"}}, "The portal named chain null for a deposit on chain 56" + nothing},
        {"router not an address", {{"to", "\"0x1234\""}}, "The portal named an invalid router address" + nothing},
        {"zero router", {{"to", "\"" + zero + "\""}}, "The portal named an invalid router address" + nothing},
        {"not the intake router", {}, "The portal named a router other than the intake router of chain 56" + nothing,
         "0x7000000000000000000000000000000000000007"},
        {"native value with a token", {{"value", "\"0x1\""}},
         "The deposit quote for Brisel asks for a native value with a token deposit" + nothing},
        {"no amount", {{"amount_raw", "null"}}, "The deposit quote for Brisel has no amount" + nothing},
        {"negative amount", {{"amount_raw", "\"-5\""}}, "The deposit quote for Brisel has no amount" + nothing},
        {"decimal amount", {{"amount_raw", "\"1.5\""}}, "The deposit quote for Brisel has no amount" + nothing},
        {"zero amount", {{"amount_raw", "\"0\""}}, "The deposit amount is too small for this token" + nothing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store->values.clear();
        questions.clear();
        quoteAnswers.clear();
        quoteAnswers["brisel_seeker"] =
            c.status == 200 ? routeQuote(c.brisel) : R"({"ok":false,"error":{"message":")" + c.expected + R"("}})";
        quoteStatus = 200;
        if (c.status != 200) rig.portal.reply("POST", prefix + "deposit-route-quote", c.status, quoteAnswers["brisel_seeker"]);
        DepositInput in = usdtRouted();
        // Only the case that tests the intake router sets the list; the other cases run without
        // one, so their refusals come from the quote alone.
        if (!c.intakeRouter.empty())
            in.intakeChains = {Json::objectOf({{"chain_id", 56}, {"intake_router", c.intakeRouter}})};
        EXPECT_EQ(Outcome::failed(c.expected), deposit(in, env));
        // No signature and a single question: the run ended before the batch review, although
        // Ultra Safe's quote was in order.
        EXPECT_EQ(0, signatures());
        EXPECT_EQ(1u, questions.size()) << "no review";
        SetUp(); // the replaced quote route back
    }

    // The intake router named in any case or as the quote names it passes; a bundle list that
    // does not hold the router refuses it.
    quoteAnswers.clear();
    DepositInput in = usdtRouted();
    // "0x38" is 3 × 16 + 8 = 56, so the chain id may be written in hex and still match the quote's
    // 56.
    in.intakeChains = {Json::objectOf({{"chain_id", "0x38"}, {"intake_router", "0x6000000000000000000000000000000000000006"}})};
    bsc.allowance = {unitsHex(tokens(10))};
    EXPECT_EQ(Outcome::done("Deposit complete — redirecting…", 1.4), deposit(in, env));
    store->values.clear();
    // The bundle's list is a second, separate check: this input names no intake router, and the
    // quote is refused because its router is not on the list for chain 56.
    env.contracts = DepositContracts::from(
        Json::parse(R"({"depositContracts":{"56":{"router":["0x7000000000000000000000000000000000000007"]}}})"));
    // The successful run just before has already sent transactions, so the refusal is judged by a
    // count that does not grow.
    const std::size_t sent = bsc.sent().size();
    EXPECT_EQ(Outcome::failed("The portal named a router Kovra does not know on chain 56" + nothing), deposit(usdtRouted(), env));
    EXPECT_EQ(sent, bsc.sent().size());
}

// $10 of BNB at the page's $600 over 60/40: 0.01 BNB for Ultra Safe and 0.00666… BNB for Brisel,
// each quote allowed 2 % above for the price to move; the value sent never above the quote's amount.
TEST_F(DepositRouter, TheNativeCoinSendsNoApprovalAndItsValueIsHeldToTheConfirmedShare)
{
    const std::string nothing = ", so nothing was signed.";
    // Amounts and values are given apart because the router checks both: the amount against the
    // confirmed share, the value against the amount.
    struct Case {
        std::string name;
        std::string ultra, ultraValue, brisel, briselValue; // units and wei
        std::string refused;                                // empty: deposited
    };
    // Brisel's share is $4 / 600 = 0.006666… BNB, and 2 % on top gives 0.0068 BNB, or
    // 6800000000000000 wei. That figure passes, and one wei more is refused. The value is held to
    // the amount without any tolerance: 1001 against 1000 is refused.
    const Case cases[] = {
        // The portal's quote route answering in dollars as if they were coins: 6 BNB for $6.
        {"six coins for six dollars", tokens(6), tokens(6), "1000", "1000",
         "The deposit quote for Ultra Safe asks for 6 BNB, more than the 0.01 BNB you confirmed" + nothing},
        {"one unit past the tolerance", "10000000000000000", "10000000000000000", "6800000000000001", "6800000000000001",
         "The deposit quote for Brisel asks for 0.006800000000000001 BNB, more than the 0.006666666666666666 BNB you "
         "confirmed" + nothing},
        {"a value above the amount", "10000000000000000", "10000000000000000", "1000", "1001",
         "The deposit quote for Brisel asks for more than its amount" + nothing},
        {"at the tolerance", "10000000000000000", "10000000000000000", "6800000000000000", "6800000000000000", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store->values.clear();
        questions.clear();
        bsc.node.clearCalls();
        forgetRequests();
        // Ultra Safe's value is given in hex and Brisel's in plain decimal, so the passing case
        // also shows that both spellings are read alike.
        quoteAnswers["ultra_safe"] = routeQuote({{"amount_raw", "\"" + c.ultra + "\""}, {"value", "\"" + unitsHex(c.ultraValue) + "\""}});
        quoteAnswers["brisel_seeker"] = routeQuote(
            {{"amount_raw", "\"" + c.brisel + "\""}, {"value", "\"" + c.briselValue + "\""}, {"source_chain", "null"}});
        const Outcome outcome = deposit(bnbRouted(), env);
        if (!c.refused.empty()) {
            EXPECT_EQ(Outcome::failed(c.refused), outcome);
            EXPECT_EQ(0, signatures());
            EXPECT_TRUE(bsc.node.calls("eth_sendRawTransaction").empty());
            EXPECT_EQ(1u, questions.size()) << "no review";
            continue;
        }
        EXPECT_EQ(Outcome::done("Deposit complete — redirecting…", 1.4), outcome);
        // The Brisel share is quoted above the confirmed one: its row says so.
        EXPECT_EQ(review(2) + "1. Deposit into Ultra Safe: 0.01 BNB\n   Router: " + router +
                      "\n   Native value: 0.01 BNB\n   Function: " + depositCall + feeOf(56) +
                      "\n2. Deposit into Brisel: 0.0068 BNB\n   Router: " + router +
                      "\n   Native value: 0.0068 BNB\n   Function: " + depositCall +
                      "\n   Not what you confirmed (0.006666666666666666 BNB)." + feeOf(56),
                  questions.back());
        EXPECT_EQ(2u, bsc.sent().size());
        EXPECT_TRUE(bsc.node.calls("eth_call").empty()) << "no allowance or balance read, no marker";
        EXPECT_TRUE(bodies("deposit-swap-quote").empty());
        for (const auto& line : lines()) EXPECT_FALSE(line.starts_with("approve")) << line;
        // "source_chain" null is left out of the record.
        EXPECT_EQ(Json::objectOf({{"approval_tx_hash", Json()}, {"strategy_name", "brisel_seeker"}, {"tx_hash", bsc.sent()[1]}}),
                  bodies("deposits").at(1));
    }

    // Without a price on the page nothing can be held to the dollars: nothing is signed.
    DepositInput unpriced = bnbRouted();
    // A price of 0 counts as unknown. The dollars could not be turned into a share, so there would
    // be no limit to hold the quote against.
    unpriced.unitPrice = 0;
    EXPECT_EQ(Outcome::failed("The price of BNB is unknown" + nothing), deposit(unpriced, env));
}

// A token's quote may take at most the allocation's share of what the user confirmed, on each
// path: the dollars of a stable coin, what a resume named, a swap's split delivery. The approval
// of 2^256 − 1 a portal may ask for is never signed, nor is anything else of the run.
TEST_F(DepositRouter, ATokenQuoteAboveTheConfirmedShareIsRefusedBeforeAnySignature)
{
    const std::string nothing = ", so nothing was signed.";
    // A marker with one allocation of 3.5 USDT open. The run is started with 10 dollars of BUSD,
    // so the limit of 3.5 in the expected text can only come from the marker.
    const std::string resumable = R"({"allocations":[{"amount":3.5,"label":"Ultra Safe","mode":"ultra_safe"}],
        "canonicalDecimals":18,"canonicalSymbol":"USDT","canonicalToken":")" + bscUsdt + R"(","chain":"bsc","completed":[],"ts":1,"v":1})";
    struct Case {
        std::string name;
        DepositInput in;
        std::string marker;
        std::map<std::string, std::string> quotes; // amount_raw by mode
        std::string refused;
        std::vector<std::string> balance = {"0x0"};
        std::size_t swaps = 0;
    };
    // A swap of BUSD that delivers 100 USDT: 60 of them for Ultra Safe.
    const std::vector<std::string> delivered = {unitsHex("7"),
                                                unitsHex(BigUInt(*BigUInt::jsInteger(tokens(100)) + BigUInt(7)).description())};
    // The limit differs by path: 6 or 4 USDT from the plan, 3.5 from the resume, and 60 after the
    // swap, which is 60 % of the 100 USDT that arrived and not of the 10 the user typed. Unlike
    // the native coin there is no tolerance, so one unit above 4 USDT is enough for a refusal.
    const Case cases[] = {
        {"an unlimited amount", usdtRouted(), "", {{"ultra_safe", maxUint().description()}},
         "The deposit quote for Ultra Safe asks for unlimited USDT, more than the 6 USDT you confirmed" + nothing},
        {"one unit more", usdtRouted(), "", {{"brisel_seeker", "4000000000000000001"}},
         "The deposit quote for Brisel asks for 4.000000000000000001 USDT, more than the 4 USDT you confirmed" + nothing},
        {"more than the resume named", busdRouted(), resumable, {{"ultra_safe", tokens(3.6)}},
         "The deposit quote for Ultra Safe asks for 3.6 USDT, more than the 3.5 USDT you confirmed" + nothing,
         {unitsHex(tokens(3.5))}},
        {"more than the swap delivered", busdRouted(), "", {{"ultra_safe", tokens(60.5)}},
         "The deposit quote for Ultra Safe asks for 60.5 USDT, more than the 60 USDT you confirmed" + nothing, delivered, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store->values.clear();
        questions.clear();
        quoteAnswers.clear();
        bsc.node.clearCalls();
        if (!c.marker.empty()) putMarker(c.marker);
        for (const auto& [mode, raw] : c.quotes) quoteAnswers[mode] = routeQuote({{"amount_raw", "\"" + raw + "\""}});
        // An allowance far above every share keeps approvals out of the run, so the transaction
        // count below holds the swap and nothing else.
        bsc.allowance = {unitsHex(tokens(1000))};
        bsc.balance = c.balance;
        const std::size_t before = bsc.sent().size();
        const Outcome outcome = deposit(c.in, env);
        EXPECT_EQ(Outcome::Kind::failed, outcome.kind);
        // Only the beginning is compared, because a failure after a swap adds a sentence about the
        // swapped funds.
        EXPECT_TRUE(outcome.message.starts_with(c.refused)) << outcome.message;
        EXPECT_EQ(before + c.swaps, bsc.sent().size()) << "nothing but the swap before the quotes";
        EXPECT_EQ(1 + c.swaps, questions.size()) << "no review but the swap's";
    }
}

TEST_F(DepositRouter, ThePathIsTheNativeCoinTheResumeTheCanonicalTokenOrASwapFirst)
{
    const std::string resumable = R"({"allocations":[{"amount":3,"label":"Ultra Safe","mode":"ultra_safe"}],"canonicalDecimals":18,
        "canonicalSymbol":"USDT","canonicalToken":")" + bscUsdt + R"(","chain":"bsc","completed":[],"ts":1,"v":1})";
    // swapQuotes and quotedToken together tell the path: whether a swap was asked about at all,
    // and which token the deposits were then quoted in.
    struct Case {
        std::string name;
        DepositInput in;
        std::string marker;
        std::string swapRequired;
        int swapQuotes;
        std::string quotedToken;
        std::vector<std::string> modes;
    };
    // A swap quote that says "true" is scripted even where none should be asked for, so a native,
    // resumed or canonical run that asked anyway would show in the count. With "false" the deposit
    // goes on in BUSD itself; with "true" the quotes name USDT, the token the swap delivers.
    const Case cases[] = {
        {"native coin, marker unread", bnbRouted(), resumable, "true", 0, zero, {"ultra_safe", "brisel_seeker"}},
        {"resume", busdRouted(), resumable, "true", 0, bscUsdt, {"ultra_safe"}},
        {"canonical token", usdtRouted(), "", "true", 0, bscUsdt, {"ultra_safe", "brisel_seeker"}},
        {"no swap needed", busdRouted(), "", "false", 1, busd, {"ultra_safe", "brisel_seeker"}},
        {"swap first", busdRouted(), "", "true", 1, bscUsdt, {"ultra_safe", "brisel_seeker"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store->values.clear();
        bsc.node.clearCalls();
        forgetRequests();
        if (!c.marker.empty()) putMarker(c.marker);
        answer("POST", "deposit-swap-quote", swapQuote({{"swap_required", c.swapRequired}}));
        bsc.allowance = {unitsHex(tokens(100))};
        // The same two answers serve different paths: 50 USDT cover the 3 a resume needs, and the
        // step from 50 to 60 makes a swap's delivery of 10.
        bsc.balance = {unitsHex(tokens(50)), unitsHex(tokens(60))};
        EXPECT_EQ(Outcome::done("Deposit complete — redirecting…", 1.4), deposit(c.in, env));
        EXPECT_EQ(c.swapQuotes, static_cast<int>(bodies("deposit-swap-quote").size()));
        EXPECT_EQ(c.modes, quotedModes());
        EXPECT_EQ(Json(c.quotedToken), *bodies("deposit-route-quote").at(0).find("input_token"));
        EXPECT_FALSE(marker());
    }
}

TEST_F(DepositRouter, ASwapFirstSplitsWhatArrivedAndAFailureAfterItKeepsTheMarker)
{
    // 100 USDT arrive for a plan of 60/40, whatever total the deposit was started with.
    for (double total : {100.0, 200.0}) {
        SCOPED_TRACE(total);
        store->values.clear();
        bsc.node.clearCalls();
        forgetRequests();
        bsc.allowance = {unitsHex(tokens(1000))};
        // The delivery is the difference between two balance reads. The 7 units that were there
        // before must not be counted: (100 USDT + 7) − 7 = 100 USDT.
        bsc.balance = {unitsHex("7"), unitsHex(BigUInt(*BigUInt::jsInteger(tokens(100)) + BigUInt(7)).description())};
        // Brisel is refused after the swap went through, which is the moment the marker exists
        // for: the funds are already USDT and no deposit has been made.
        quoteAnswers["brisel_seeker"] = R"({"ok":false,"error":{"message":"Brisel is paused"}})";
        EXPECT_EQ(Outcome::failed("Brisel is paused  Your funds were swapped to USDT and are safe in your wallet — reopen the "
                                  "deposit to finish (no re-swap needed)."),
                  deposit(busdRouted(total), env));
        const auto kept = marker();
        ASSERT_TRUE(kept);
        // The marker holds the split of what arrived, 60 and 40, also when the run was started
        // with 200. A resume can thus ask for amounts the wallet really has.
        EXPECT_EQ(Json::parse(R"([{"amount":60,"label":"Ultra Safe","mode":"ultra_safe"},
                                  {"amount":40,"label":"Brisel","mode":"brisel_seeker"}])"),
                  *kept->find("allocations"));
        // The comparison is of the whole object, so it also shows that no swap hash or earlier
        // balance remains once the split is known. "completed" is an empty list and not missing.
        EXPECT_EQ(Json::objectOf({{"allocations", *kept->find("allocations")}, {"canonicalDecimals", 18},
                                  {"canonicalSymbol", "USDT"}, {"canonicalToken", bscUsdt}, {"chain", "bsc"},
                                  {"completed", Json(JsonArray{})}, {"ts", rig.clock.nowMilliseconds()}, {"v", 1}}),
                  *kept);
        EXPECT_EQ((std::vector<std::string>{"ultra_safe", "brisel_seeker"}), quotedModes());
        EXPECT_EQ(Json(60), *bodies("deposit-route-quote").at(0).find("amount"));
        EXPECT_EQ(1u, bsc.sent().size()) << "the swap only";
    }
    // The marker is stored as compact JSON, with no line breaks and no space after a colon.
    const std::string compact = store->values.at(markerKey());
    EXPECT_EQ(std::string::npos, compact.find('\n'));
    EXPECT_EQ(std::string::npos, compact.find(": "));
}

TEST_F(DepositRouter, TheSwapFirstPathNamesBothTokensAndFailsWhenNothingArrived)
{
    // The quote leaves out the symbol and the decimals. The texts then say "the canonical token"
    // where the symbol would stand.
    answer("POST", "deposit-swap-quote", swapQuote({{"canonical_token", R"({"address":")" + bscUsdt + R"("})"}}));
    bsc.allowance = {unitsHex(tokens(1000))};
    // The balance stays at 7 units before and after the swap, so the delivery is 7 − 7 = 0. There
    // is nothing to split, and the run must not quote deposits for it.
    bsc.balance = {unitsHex("7")};
    EXPECT_EQ(Outcome::failed("Swap did not deliver canonical tokens. Please retry."), deposit(busdRouted(), env));
    EXPECT_EQ((std::vector<std::string>{"quote: Checking swap route…", "approve: Approve BUSD for the swap…",
                                        "sign: Swap BUSD → the canonical token in your wallet…",
                                        "broadcast: Confirming BUSD → the canonical token swap…"}),
              lines());
    EXPECT_EQ(1u, bsc.sent().size());
    // No marker stays behind, since a resume would have no funds to work with.
    EXPECT_FALSE(marker());
    EXPECT_TRUE(bodies("deposit-route-quote").empty());
    // The swap is asked for the whole 10 dollars at once and under the first allocation's
    // strategy, not once per allocation.
    EXPECT_EQ(Json::objectOf({{"amount", 10}, {"source_chain", "bsc"}, {"input_token", busd}, {"strategy_name", "ultra_safe"}}),
              bodies("deposit-swap-quote").at(0));
}

TEST_F(DepositRouter, ASwapQuoteThatFailsInAnyWaySaysOneSentence)
{
    const std::string said = "Could not prepare the token swap right now. Please try again shortly.";
    struct Case {
        std::string name;
        int status;
        std::string body;
    };
    // A whole swap quote that does not itself say "ok" true must not lead to a swap.
    const std::string whole = swapQuote({});
    const std::string okText = R"({"ok":true,)";
    // The bodies below are made by cutting this prefix off. If swapQuote started differently, the
    // cut would fall in the wrong place and the cases would fail for broken JSON instead of for
    // the missing "ok".
    ASSERT_EQ(0u, whole.find(okText));
    const std::string unsaid = "{" + whole.substr(okText.size());
    // Only a real JSON true counts. The text "true", the number 1 and null are refused even though
    // the rest of the quote is complete, and an empty 204 is refused although its status is a
    // success.
    const Case cases[] = {
        {"ok false", 200, R"({"ok":false,"error":{"message":"Provider down"}})"},
        {"server error", 500, R"({"ok":false})"},
        {"no JSON", 502, "<html>"},
        {"no ok", 200, unsaid},
        {"ok as text", 200, R"({"ok":"true",)" + whole.substr(okText.size())},
        {"ok null", 201, R"({"ok":null,)" + whole.substr(okText.size())},
        {"ok 1", 200, R"({"ok":1,)" + whole.substr(okText.size())},
        {"empty 2xx", 204, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        answer("POST", "deposit-swap-quote", c.body, c.status);
        EXPECT_EQ(Outcome::failed(said), deposit(busdRouted(), env));
        EXPECT_EQ(0, signatures());
        EXPECT_FALSE(marker());
    }
    EXPECT_EQ("quote: Checking swap route…", lines().back());
}

TEST_F(DepositRouter, AResumeIsAskedAsOneAndCountsOnlyTheAllocationsLeft)
{
    // Of four entries two are left: A is in "completed", and the bare string is skipped without
    // spoiling the rest. B and C share one or two strategies with A, but it is the label that
    // decides what is done.
    putMarker(R"({"allocations":[{"amount":2,"label":"A","mode":"ultra_safe"},{"amount":3.5,"label":"B","mode":"ultra_safe"},
        "junk",{"amount":4,"label":"C","mode":"brisel_seeker"}],"canonicalDecimals":18,"canonicalSymbol":"USDT",
        "canonicalToken":")" + bscUsdt + R"(","chain":"bsc","completed":["A"],"ts":1,"v":1})");
    // 3.5 + 4 = 7.5 USDT is exactly what is left, so the resume goes ahead with nothing to spare.
    // A's 2 USDT must not be added to the need.
    bsc.balance = {unitsHex(tokens(7.5))};
    bsc.allowance = {unitsHex(tokens(100))};
    // The 250 of this input plays no part, and the question has to say so, because the user has
    // just typed it.
    EXPECT_EQ(Outcome::done("Deposit complete — redirecting…", 1.4), deposit(busdRouted(250), env));
    ASSERT_FALSE(questions.empty());
    EXPECT_EQ("Resume your earlier deposit on BNB Chain?\n\nB: 3.5 USDT\nC: 4 USDT\n\nThese amounts are left from that "
              "deposit and are already in your wallet as USDT; the amount and plan you just chose are not used. Your "
              "desktop wallet will sign and send the remaining deposits.",
              questions[0]);
    EXPECT_EQ((std::vector<std::string>{"ultra_safe", "brisel_seeker"}), quotedModes());
    EXPECT_EQ(Json(3.5), *bodies("deposit-route-quote").at(0).find("amount"));
    // The numbering runs over what is left, (1/2) and (2/2), not over the four entries of the
    // marker.
    std::vector<std::string> counted;
    for (const auto& line : lines())
        if (line.find("Processing") != std::string::npos) counted.push_back(line);
    EXPECT_EQ((std::vector<std::string>{"quote: Processing B (1/2)…", "record: Processing C (2/2)…"}), counted);
    EXPECT_EQ(": Resuming your deposit — funds already swapped to USDT.", lines().at(0));
    EXPECT_TRUE(bodies("deposit-swap-quote").empty());
    EXPECT_FALSE(marker());
}

TEST_F(DepositRouter, AMarkerThatCannotResumeIsRemovedAndTheRunStartsAfresh)
{
    // The shared start leaves out the decimals on purpose; each case adds them or relies on the
    // default of 6.
    const std::string head = R"({"canonicalToken":")" + bscUsdt + R"(","canonicalSymbol":"USDT",)";
    struct Case {
        std::string name, marker, balance;
        bool resumes;
        int decimals = 18; // of the resumed token, as the portal quotes it
    };
    // 1,000 tokens at 18 decimals need 1000000000000000000000 units, and one unit less already
    // rules out the resume. At the default 6 decimals 12.5 tokens need 12500000 units. A balance
    // that cannot be read counts as one that does not cover.
    const Case cases[] = {
        {"18 decimals, 1,000 left, one unit short", head + R"("canonicalDecimals":18,"allocations":[{"amount":1000,"label":"A"}]})",
         "999999999999999999999", false},
        {"18 decimals, 1,000 left, covered", head + R"("canonicalDecimals":18,"allocations":[{"amount":1000,"label":"A","mode":"ultra_safe"}]})",
         "1000000000000000000000", true},
        {"6 decimals by default, 12.5 left", head + R"("allocations":[{"amount":12.5,"label":"A","mode":"ultra_safe"}]})", "12500000",
         true, 6},
        {"6 decimals by default, short", head + R"("allocations":[{"amount":12.5,"label":"A"}]})", "12499999", false},
        {"every label done", head + R"("allocations":[{"amount":5,"label":"A"}],"completed":["A"]})", "1000000000000000000000",
         false},
        {"balance unreadable", head + R"("allocations":[{"amount":5,"label":"A"}]})", "error", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store->values.clear();
        forgetRequests();
        bsc.node.clearCalls();
        putMarker(c.marker);
        bsc.balance = {c.balance == "error" ? "error" : unitsHex(c.balance)};
        bsc.allowance = {unitsHex(tokens(10000))};
        answer("POST", "deposit-swap-quote", swapQuote({{"swap_required", "false"}}));
        questions.clear();
        // The quote must use the same decimals as the marker. At 18, the quote for 12.5 tokens
        // would be far above the confirmed 12500000 units and be refused.
        quoteDecimals = c.decimals;
        EXPECT_EQ(Outcome::done("Deposit complete — redirecting…", 1.4), deposit(busdRouted(), env));
        EXPECT_EQ(c.resumes, questions.at(0).starts_with("Resume")) << questions.at(0);
        // A fresh run asks for a swap quote and a resume does not, which tells the two apart a
        // second time. In both the marker is gone at the end.
        EXPECT_EQ(c.resumes ? 0u : 1u, bodies("deposit-swap-quote").size());
        EXPECT_FALSE(marker());
    }
}

TEST_F(DepositRouter, AMarkerThatCannotBeReadStopsTheRunBeforeAnythingAndIsKept)
{
    // Four ways to be unreadable: broken JSON, an empty token, no allocations, and a list where an
    // object belongs. Unlike a marker that is merely out of date, such a marker is kept, since it
    // may stand for funds on the way and starting afresh could send them twice.
    for (const std::string text : {"{", R"({"canonicalToken":"","allocations":[]})", R"({"canonicalToken":"0xabc"})", "[]"}) {
        SCOPED_TRACE(text);
        putMarker(text);
        questions.clear();
        EXPECT_EQ(Outcome::failed("The record of an earlier deposit on this network could not be read, so nothing was sent."),
                  deposit(busdRouted(), env));
        EXPECT_TRUE(questions.empty());
        EXPECT_EQ(0, signatures());
        EXPECT_EQ(text, store->values.at(markerKey()));
    }
    // A swap the marker names but whose hash or balance before it cannot be read: never a second swap.
    const std::string head = R"({"canonicalToken":")" + bscUsdt + R"(","allocations":[{"amount":5,"label":"A"}],)";
    // The first marker's hash is too short; the second has a full hash of 64 hex digits but a
    // balance that is no number. Without either one the delivery cannot be worked out.
    for (const std::string& text : {head + R"("swapTx":"0x12","swapBefore":"7"})",
                                   head + R"("swapTx":"0x)" + std::string(64, 'a') + R"(","swapBefore":"seven"})"}) {
        SCOPED_TRACE(text);
        putMarker(text);
        const Outcome outcome = deposit(busdRouted(), env);
        EXPECT_EQ(Outcome::Kind::failed, outcome.kind);
        EXPECT_TRUE(outcome.message.starts_with("The record of the last token swap could not be read, so nothing was sent.  "
                                                "Your funds were swapped to the canonical token"))
            << outcome.message;
        EXPECT_EQ(0, signatures());
        EXPECT_EQ(text, store->values.at(markerKey()));
    }
}

TEST_F(DepositRouter, AnInterruptedDirectRunNamesWhatWasDepositedAndResumesOnlyTheRest)
{
    const std::string six = tokens(6), four = tokens(4);
    // The first two reads cover Ultra Safe's 6 USDT, and the third, when Brisel's turn comes,
    // fails. The run thus breaks off between the two deposits.
    bsc.allowance = {unitsHex(tokens(6)), unitsHex(tokens(6)), "error"};
    const Outcome first = deposit(usdtRouted(), env);
    EXPECT_EQ(Outcome::Kind::failed, first.kind);
    EXPECT_TRUE(first.message.ends_with("  Already deposited: Ultra Safe. Reopen the deposit to finish the rest; those are not "
                                        "sent again."))
        << first.message;
    // This run deposited the canonical token directly, so a sentence about swapped funds would be
    // untrue. The "direct" flag in the marker keeps that difference for the next run.
    EXPECT_EQ(std::string::npos, first.message.find("swapped"));
    ASSERT_EQ(1u, bsc.sent().size());
    const auto kept = marker();
    ASSERT_TRUE(kept);
    EXPECT_EQ(Json(JsonArray{Json("Ultra Safe")}), *kept->find("completed"));
    EXPECT_EQ(Json(true), *kept->find("direct"));
    EXPECT_EQ(Json(bscUsdt), *kept->find("canonicalToken"));

    // The next run, whatever it was started with, asks to resume and deposits Brisel only.
    forgetRequests();
    questions.clear();
    published.clear();
    // The balance of 4 USDT is enough because only Brisel is left. If Ultra Safe were still
    // counted, the need would be 10 and the marker would be dropped.
    bsc.balance = {unitsHex(tokens(4))};
    bsc.allowance = {unitsHex(tokens(4))};
    EXPECT_EQ(Outcome::done("Deposit complete — redirecting…", 1.4), deposit(usdtRouted(500), env));
    EXPECT_TRUE(questions.at(0).starts_with("Resume your earlier deposit on BNB Chain?\n\nBrisel: 4 USDT\n")) << questions[0];
    EXPECT_EQ((std::vector<std::string>{"brisel_seeker"}), quotedModes());
    EXPECT_EQ(": Resuming your deposit with the allocations not yet deposited.", lines().at(0));
    // The node's calls were not cleared, so this is one deposit from each of the two runs.
    EXPECT_EQ(2u, bsc.sent().size());
    EXPECT_FALSE(marker());
}

// A marker the store cannot keep after the first deposit went out: a resume could not know of that
// deposit, so the run sends no second one and ends pending with the hash, promising no resume.
TEST_F(DepositRouter, AStoreThatCannotKeepTheMarkerStopsAfterTheDepositThatWentOut)
{
    bsc.allowance = {unitsHex(tokens(100))};
    // Only writes under the marker's key fail; the rest of the store goes on working.
    store->failing.insert(markerKey());
    const Outcome outcome = deposit(usdtRouted(), env);
    ASSERT_EQ(1u, bsc.sent().size());
    // The outcome is pending and carries the hash, not failed, because the first deposit is really
    // out and may still confirm.
    EXPECT_EQ((Outcome{Outcome::Kind::pending,
                       "The deposit stopped.  Already deposited: Ultra Safe.  Kovra could not save its records of "
                       "transaction " + bsc.sent()[0] +
                           " (the disk may be full), so it sent nothing more. Check that this transaction confirmed "
                           "before you deposit again.",
                       0, bsc.sent()[0]}),
              outcome);
}

TEST_F(DepositRouter, ARecordThePortalRefusesEndsDoneNamingTheHashAndIsSentAgainNextRun)
{
    bsc.allowance = {unitsHex(tokens(100))};
    // A refusal for a pending confirmation is worth repeating, so it is posted four times per
    // deposit: 2 × 4 = 8 in all. The deposits themselves were made, and the run still ends as
    // done.
    answer("POST", "deposits", R"({"ok":false,"error":{"message":"Transaction pending confirmation"}})", 400);
    const Outcome outcome = deposit(usdtRouted(), env);
    const auto sent = bsc.sent();
    ASSERT_EQ(2u, sent.size());
    EXPECT_EQ(Outcome::done("Deposit sent, but the portal has not recorded transactions " + sent[0] + ", " + sent[1] +
                                " yet. Kovra sends the record again when your portfolio next loads, and at your next deposit.",
                            1.4),
              outcome);
    EXPECT_EQ(8u, bodies("deposits").size()) << "four posts each";
    const Json keptRecords = Json::parse(store->values.at(keptRecordsKey(key.address)));
    ASSERT_EQ(2u, keptRecords.find("records")->array()->size());
    EXPECT_EQ(Json("deposits"), *keptRecords.find("records")->array()->at(0).find("path"));
    // The kept body equals the one first posted, so sending it later needs nothing from the run
    // that made it.
    EXPECT_EQ(bodies("deposits").at(0), *keptRecords.find("records")->array()->at(0).find("body"));
    EXPECT_FALSE(marker());

    // The next run posts them first; taken, they leave the store.
    answer("POST", "deposits", R"({"ok":true,"data":{"id":"d-2"}})");
    forgetRequests();
    deposit(usdtRouted(), env);
    const auto posted = bodies("deposits");
    // Two kept records and two new ones. The kept ones come first and in their old order, which
    // the two hashes below show.
    ASSERT_EQ(4u, posted.size());
    EXPECT_EQ(Json(sent[0]), *posted[0].find("tx_hash"));
    EXPECT_EQ(Json(sent[1]), *posted[1].find("tx_hash"));
    EXPECT_FALSE(store->values.contains(keptRecordsKey(key.address)));
}

// Each deposit's receipt is read once the chain has it: only one that says it reverted fails the
// run, naming its hash; its label leaves the marker and its record the store. A receipt not there
// yet, or one that cannot be read, goes on as before.
TEST_F(DepositRouter, ADepositWhoseReceiptSaysItRevertedFailsAsNotSent)
{
    const std::string complete = "Deposit complete — redirecting…";
    const std::string rest = "  Already deposited: Ultra Safe. Reopen the deposit to finish the rest; those are not sent again.";
    struct Case {
        std::string name;
        std::size_t deposit; // 0 Ultra Safe, 1 Brisel
        std::string status;
        bool reverted;
    };
    const std::vector<Case> cases = {
        {"mined", 1, "0x1", false},
        {"not mined yet", 1, "none", false},
        {"receipt unreadable", 1, "error", false},
        {"second reverted", 1, "0x0", true},
        {"first reverted", 0, "0x0", true},
    };
    // The runs of this test share one node whose calls are not cleared, so without rising nonces a
    // later run would repeat the hashes of an earlier one.
    countNonces();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store->values.clear();
        forgetRequests();
        const std::size_t before = bsc.sent().size();
        bsc.allowance = {unitsHex(tokens(100))};
        {
            std::lock_guard lock(bsc.mutex);
            // Receipts are scripted by position among all transactions sent. With two already
            // sent, Brisel's deposit of the next run is number 2 + 1 = 3. The lock is needed
            // because the node answers from another thread.
            bsc.status = {{before + c.deposit, c.status}};
        }
        const Outcome outcome = deposit(usdtRouted(), env);
        const auto sent = bsc.sent();
        if (!c.reverted) {
            EXPECT_EQ(Outcome::done(complete, 1.4), outcome);
            EXPECT_EQ(before + 2, sent.size());
            EXPECT_FALSE(marker());
            continue;
        }
        ASSERT_EQ(before + c.deposit + 1, sent.size()) << "nothing is sent after a reverted deposit";
        const std::string hash = sent.back();
        const std::string label = c.deposit == 0 ? "Ultra Safe" : "Brisel";
        EXPECT_EQ(Outcome::failed("The deposit transaction for " + label + " failed on chain (" + hash +
                                  "), so nothing was deposited for it." + (c.deposit == 0 ? "" : rest)),
                  outcome);
        EXPECT_EQ(std::string::npos, outcome.message.find("Deposit sent"));
        EXPECT_TRUE(bodies("brisel/record-deposit").empty());
        // With the first deposit reverted nothing is recorded, with the second reverted only Ultra
        // Safe is. The number therefore equals the index of the reverted deposit.
        EXPECT_EQ(c.deposit, bodies("deposits").size()) << "only the deposit that was made is recorded";
        EXPECT_FALSE(store->values.contains(keptRecordsKey(key.address)));
        if (c.deposit == 0) {
            EXPECT_FALSE(marker()) << "a direct marker naming nothing goes";
        } else {
            ASSERT_TRUE(marker());
            // Brisel is missing from the completed list, so the next run offers it again, while
            // Ultra Safe is not sent twice.
            EXPECT_EQ(Json(JsonArray{Json("Ultra Safe")}), *marker()->find("completed"));
        }
    }
}

// A deposit still unmined when the chain first knows it, refused by the portal once it reverted:
// the refusal is checked against the receipt again, and the run fails rather than saying it was sent.
TEST_F(DepositRouter, ADepositThatRevertsWhileItsRecordIsRefusedFailsAsNotSent)
{
    countNonces();
    bsc.allowance = {unitsHex(tokens(100))};
    DepositInput in = usdtRouted();
    in.allocations = {{"ultra", 100}};
    {
        std::lock_guard lock(bsc.mutex);
        // When the deposit is first looked up it has no receipt, which by itself does not fail a
        // run. The record route then turns it into a reverted one.
        bsc.status = {{0, "none"}};
    }
    // The receipt changes in the middle of the portal's answer, before the refusal is sent, so the
    // router can learn of the revert only by reading the receipt again after that refusal.
    rig.portal.on("POST", prefix + "deposits", [this](const httplib::Request&, httplib::Response& response) {
        {
            std::lock_guard lock(bsc.mutex);
            bsc.status = {{0, "0x0"}};
        }
        response.status = 400;
        response.set_content(R"({"ok":false,"error":{"message":"The deposit failed on chain"}})", "application/json");
    });
    const Outcome outcome = deposit(in, env);
    ASSERT_EQ(1u, bsc.sent().size());
    EXPECT_EQ(Outcome::failed("The deposit transaction for Ultra Safe failed on chain (" + bsc.sent()[0] +
                              "), so nothing was deposited for it."),
              outcome);
    EXPECT_EQ(1u, bodies("deposits").size()) << "a refusal that is no pending confirmation is not retried";
    EXPECT_FALSE(store->values.contains(keptRecordsKey(key.address)));
    EXPECT_FALSE(marker());
}

TEST_F(DepositRouter, ABriselRecordNeedsADepositIdAndItsFailureIsKeptWithoutStoppingTheRun)
{
    bsc.allowance = {unitsHex(tokens(100))};
    // A 1 in the flag counts like true: this record belongs to the Brisel route, and with an empty
    // deposit id it is not posted there nor on the general one.
    quoteAnswers["ultra_safe"] = routeQuote({{"route_meta", R"({"brisel":1})"}, {"deposit_id", "\"\""}});
    // An empty source_chain is replaced by the deposit's own "bsc", and a numeric deposit id is
    // passed on as a number, not as text.
    quoteAnswers["brisel_seeker"] =
        routeQuote({{"route_meta", R"({"brisel":true})"}, {"source_chain", "\"\""}, {"amount_raw", "\"4000\""}, {"deposit_id", "7"}});
    // A 503 is not retried within the run: one post, then the record is kept for later. The user
    // still reads the plain closing sentence, since the deposit itself went through.
    answer("POST", "brisel/record-deposit", R"({"ok":false})", 503);
    EXPECT_EQ(Outcome::done("Deposit complete — redirecting…", 1.4), deposit(usdtRouted(), env));
    const auto sent = bsc.sent();
    ASSERT_EQ(2u, sent.size());
    const auto posted = bodies("brisel/record-deposit");
    ASSERT_EQ(1u, posted.size()) << "none without a deposit id";
    EXPECT_EQ(Json::objectOf({{"amount_raw", "4000"}, {"deposit_id", 7}, {"source_chain", "bsc"}, {"tx_hash", sent[1]}}), posted[0]);
    EXPECT_TRUE(bodies("deposits").empty());
    const Json keptRecords = Json::parse(store->values.at(keptRecordsKey(key.address)));
    EXPECT_EQ(Json("brisel/record-deposit"), *keptRecords.find("records")->array()->at(0).find("path"));
}

} // namespace
