// The five route flows of the deposit run over the stand-in's portal (single routes replaced with
// the answers of each case) and scripted nodes: what is reviewed and signed (exact approvals, a
// reset to 0 before a short non-zero allowance, the amounts), the waits between the steps, every
// target check before the first signature, the records and their keeping, and the Parts' texts.
#include <gtest/gtest.h>

#include "DepositRig.hpp"
#include "Vantri/VantriDepositFlows.hpp"
#include "Vantri/VantriDepositRecords.hpp"
#include "Vantri/VantriNewPositionPortal.hpp"
#include "Vantri/VantriDepositRun.hpp"
#include "Vantri/VantriNewPositionCatalogue.hpp"
#include "Vantri/VantriNewPositionEncoding.hpp"

using namespace kovra;
using namespace kovra::VantriNewPosition;
using namespace kovra::test;

namespace {

// Adds nothing of its own: what the tests share without declaring it (env, store, published,
// questions, the nodes eth, arbitrum, bsc and ulvar, the route helpers) is inherited from
// DepositRig. The subclass gives these tests their own suite name.
class DepositFlows : public test::DepositRig {};

} // namespace

// Covers quotes that cannot be used at all. A quote made for another dollar amount, raw units that
// are zero, empty, null, fractional or negative, and a missing quote all end in the same sentence,
// so the user sees one failure whatever the portal sent.
TEST_F(DepositFlows, CollateralWithAQuoteThatDoesNotPriceTheAmountFailsBeforeAnything)
{
    struct Case {
        std::string name;
        DepositInput in;
        std::string symbolSaid;
    };
    DepositInput noQuote = collateral();
    noQuote.collateralQuote.reset();
    // Zero units are combined with the empty symbol on purpose: pricing has to fail for the
    // sentence to be built, and without a symbol it must fall back to "the collateral" instead of
    // leaving a gap.
    DepositInput noSymbol = collateral("\"0\"");
    noSymbol.asset.symbol = "";
    const Case cases[] = {
        {"asked for 100 against 120", collateral("\"50000000000000000\"", 100), "wstETH"},
        {"zero units", collateral("\"0\""), "wstETH"},
        {"zeros", collateral("\"000\""), "wstETH"},
        {"empty units", collateral("\"\""), "wstETH"},
        {"no units", collateral("null"), "wstETH"},
        {"a fraction", collateral("\"1.5\""), "wstETH"},
        {"negative", collateral("\"-5\""), "wstETH"},
        {"no quote", noQuote, "wstETH"},
        {"no symbol", noSymbol, "the collateral"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Outcome::failed("Could not price " + c.symbolSaid + " right now. Try again in a moment."), deposit(c.in, env));
    }
    // Checked once after the loop because the lists gather over all cases: a single progress line,
    // signature, node call or record post by one of them would show here. The failure therefore
    // comes before the first published line, earlier than the custody checks in the next failure
    // test.
    EXPECT_TRUE(published.empty());
    EXPECT_EQ(0, signatures());
    EXPECT_TRUE(eth.node.calls().empty());
    EXPECT_TRUE(bodies("wallet/collateral/record-deposit").empty());
}

// The transfer is identical in all cases and the outcome is done in all of them, since the tokens
// have left the wallet by then. The portal's answer to the record changes the wording alone:
// "recorded" together with ok opens the position, anything else says that it appears later.
TEST_F(DepositFlows, CollateralGoesToCustodyAtTheQuotedUnitsAndTheRecordChoosesTheMessage)
{
    const std::string sent = "wstETH sent. Your position appears once the transfer confirms.";
    struct Case {
        std::string name;
        std::string record;
        int status;
        std::string message;
    };
    // A claim that is not a number still counts as recorded and is shown as $0.00. An answer with
    // ok false gets the waiting sentence even though its status says "recorded", so ok is weighed
    // before the status.
    const Case cases[] = {
        {"recorded", R"({"ok":true,"data":{"status":"recorded","claim_usd":1234.5}})", 200,
         "Received. Your position of $1,234.50 is open."},
        {"recorded without a claim", R"({"ok":true,"data":{"status":"recorded","claim_usd":"n/a"}})", 200,
         "Received. Your position of $0.00 is open."},
        {"pending", R"({"ok":true,"data":{"status":"pending","claim_usd":1234.5}})", 200, sent},
        {"not ok", R"({"ok":false,"data":{"status":"recorded"}})", 200, sent},
        {"a failed request", R"({"ok":false,"error":{"message":"down"}})", 503, sent},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        published.clear();
        questions.clear();
        // A run leaves entries in the store, such as the marker of the last deposit, and the next
        // run reads them. Clearing it lets each case start as a first deposit with just its own
        // two questions.
        store->values.clear();
        answer("POST", "wallet/collateral/record-deposit", c.record, c.status);
        // The portal's list of requests is not cleared between cases, so the count before the run
        // is needed to prove that this run posted one record and no more.
        const auto before = bodies("wallet/collateral/record-deposit").size();
        EXPECT_EQ(Outcome::done(c.message, 3.5), deposit(collateral(), env));
        const std::string hash = eth.sent().back();
        // The first question confirms the deposit itself, the second lists the transactions to be
        // signed. Other tests rely on this order: a single question there means that the
        // transaction list was not reached.
        ASSERT_EQ(2u, questions.size());
        EXPECT_EQ("Review 1 transaction on Ethereum (chain 1) before signing:\n" + signedBy() + "1. " +
                      transferLine("0.05 wstETH", wsteth, custody, "Custody") + feeOf(1),
                  questions[1]);
        // With 18 decimals 0.05 wstETH is 50,000,000,000,000,000 units, the quote's own figure.
        // The call data is read from the gas estimate, which ties the units shown to the user to
        // the units in the transaction.
        EXPECT_EQ(transferData(custody, BigUInt(50'000'000'000'000'000ULL)), eth.estimated().back());
        const auto records = bodies("wallet/collateral/record-deposit");
        ASSERT_EQ(before + 1, records.size());
        EXPECT_EQ(Json::objectOf({{"chain", "eth"}, {"tx_hash", hash}}), records.back());
        const std::string line = "Confirm the wstETH transfer in your wallet…";
        // The sign line is published first without a hash, as none exists before the signature. It
        // is then repeated twice with the hash, and the broadcast step keeps the same text, so the
        // page's sentence does not change while it waits.
        EXPECT_EQ((std::vector<Progress>{{"sign", line, ""}, {"sign", line, hash}, {"sign", line, hash}, {"broadcast", line, hash}}),
                  published);
    }
}

// These inputs have a usable quote and fail one stage later, after the sign line is published and
// before a signature is made. An absent and an empty custody address share one sentence; a zero or
// a truncated address gets another, because there the portal did name something.
TEST_F(DepositFlows, CollateralWithoutCustodyOrChainStopsAfterTheSignLineWithItsSentence)
{
    struct Case {
        std::string name;
        std::function<void(DepositInput&)> change;
        std::string sentence;
        std::string line;
    };
    const Case cases[] = {
        {"no custody", [](DepositInput& in) { in.asset.custodyAddress.reset(); },
         "No custody address configured for collateral deposits.", "Confirm the wstETH transfer in your wallet…"},
        {"empty custody", [](DepositInput& in) { in.asset.custodyAddress = ""; },
         "No custody address configured for collateral deposits.", "Confirm the wstETH transfer in your wallet…"},
        {"no chain", [](DepositInput& in) { in.asset.chainId.reset(); }, "No chain_id configured for wstETH deposits.",
         "Confirm the wstETH transfer in your wallet…"},
        {"no chain nor symbol",
         [](DepositInput& in) {
             // Chain id 0 is treated like an absent one. The empty symbol changes the sentence to
             // "collateral deposits", while the published line is expected to name wstETH as
             // before.
             in.asset.chainId = 0;
             in.asset.symbol = "";
             in.collateralQuote->forUsd = 120;
         },
         "No chain_id configured for collateral deposits.", "Confirm the wstETH transfer in your wallet…"},
        {"zero custody", [](DepositInput& in) { in.asset.custodyAddress = zero; },
         "The portal named an invalid custody address, so nothing was signed.", "Confirm the wstETH transfer in your wallet…"},
        {"short custody", [](DepositInput& in) { in.asset.custodyAddress = "0x1234"; },
         "The portal named an invalid custody address, so nothing was signed.", "Confirm the wstETH transfer in your wallet…"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        published.clear();
        DepositInput in = collateral();
        c.change(in);
        EXPECT_EQ(Outcome::failed(c.sentence), deposit(in, env));
        // Exactly one progress entry, with an empty hash: the run got as far as announcing the
        // signature and stopped there.
        EXPECT_EQ((std::vector<Progress>{{"sign", c.line, ""}}), published);
    }
    EXPECT_EQ(0, signatures());
}

TEST_F(DepositFlows, DirectOnArbitrumTransfersTheDollarsInSixDecimalsToTheTreasuryAndRecordsIt)
{
    DepositInput in = hubDirect(25.5);
    // The asset claims no decimals, yet the amount must still be 25.5 × 1,000,000 = 25,500,000
    // units. On this route the six decimals of USDC do not come from the asset, unlike the bridge,
    // which refuses a token with 0 decimals.
    in.asset.decimals = 0;
    EXPECT_EQ(Outcome::done(hubMessage, 3.5), deposit(in, env));
    ASSERT_EQ(1u, arbitrum.sent().size());
    const std::string hash = arbitrum.sent()[0];
    // The target is asked for by chain key, not by number, and once. The same key goes into the
    // record below as source_chain, which lets the portal match the transfer to the target it
    // named.
    EXPECT_EQ((std::vector<std::string>{prefix + "brisel/direct-target?source_chain=arbitrum"}),
              targets("brisel/direct-target"));
    ASSERT_EQ(2u, questions.size());
    EXPECT_EQ("Review 1 transaction on Arbitrum (chain 42161) before signing:\n" + signedBy() + "1. " +
                  transferLine("25.5 USDC", usdc, treasury, "Treasury") + feeOf(42161),
              questions[1]);
    // The whole body is compared, so an additional field would fail as well. amount_raw is text
    // rather than a number: raw amounts with 18 decimals, as on the other chains here, exceed what
    // a JSON number holds exactly in many readers.
    EXPECT_EQ((std::vector<Json>{Json::objectOf(
                  {{"amount_raw", "25500000"}, {"source_chain", "arbitrum"}, {"src_token", usdc}, {"tx_hash", hash}})}),
              bodies("brisel/record-direct-deposit"));
    const std::string line = "Confirm the deposit transfer in your wallet…";
    EXPECT_EQ((std::vector<Progress>{{"sign", line, ""}, {"sign", line, hash}, {"sign", line, hash}, {"broadcast", line, hash}}),
              published);
    // A done deposit still leaves its marker in the store. The next run of the wallet can look
    // there for an earlier deposit, which is why tests that run several deposits in a row often
    // clear the store between them.
    EXPECT_TRUE(store->values.contains(std::string(depositPendingKey)));
}

TEST_F(DepositFlows, DirectOnUlvarUsesItsChainKeyEighteenDecimalsAndTheFixedPrice)
{
    // The portal has to name the chain id the asset is on, otherwise the run stops at the chain
    // check tested below, so the answer is built from ulvarChain().
    answer("GET", "brisel/direct-target",
           R"({"ok":true,"data":{"treasury":")" + treasury + R"(","chain_id":)" + std::to_string(ulvarChain()) + "}}");
    DepositInput in = input(token(tolk, "TOLK", "ulvar", ulvarChain(), 0), 12);
    // The network id is deliberately not the chain key. The request further down must still say
    // source_chain=ulvar, which shows that the key is not copied from this field.
    in.asset.networkId = "tolk-network";
    EXPECT_EQ(Outcome::done("Deposit received on Ulvar — your Brisel shares mint shortly.", 3.5), deposit(in, env));
    EXPECT_EQ((std::vector<std::string>{prefix + "brisel/direct-target?source_chain=ulvar"}), targets("brisel/direct-target"));
    // The asset again has 0 decimals, and the amount must come out as 12 × 10^18 units. It is
    // written as text because it lies far beyond the 2^53 up to which a double counts exactly.
    EXPECT_EQ(transferData(treasury, *BigUInt::jsInteger("12000000000000000000")), ulvar.estimated().at(0));
    // The price is checked when ulvarChainId() gives a chain. 0x4c4b40 is 5,000,000, and it has to
    // be in the estimate's own parameters, so the gas is estimated under the price the flow fixes.
    if (ulvarChainId() != 0) {
        const auto estimate = ulvar.node.calls("eth_estimateGas").at(0)["params"][0];
        EXPECT_EQ("0x4c4b40", estimate.value("gasPrice", ""));
    }
    EXPECT_EQ(Json("ulvar"), *bodies("brisel/record-direct-deposit").at(0).find("source_chain"));
    EXPECT_EQ("Confirm the Tolk deposit in your wallet…", published.at(0).sub);
}

// Each case spoils one part of an otherwise usable deposit and expects its own sentence, no
// signature and a single question. The direct, bridge and swap routes share the address, chain and
// list checks, so their sentences differ just in the name of the target.
TEST_F(DepositFlows, EveryTargetIsCheckedBeforeAnySignature)
{
    const std::string other = "0x6000000000000000000000000000000000000006";
    struct Case {
        std::string name;
        // A function rather than a finished input, because preparing a case also replaces a portal
        // route. Run while the table is built, the later answers would overwrite the earlier ones
        // and the cases would test the wrong route.
        std::function<DepositInput()> setUp;
        std::string sentence;
    };
    auto withTarget = [this](const std::string& data) {
        answer("GET", "brisel/direct-target", R"({"ok":true,"data":)" + data + "}");
        return hubDirect();
    };
    auto withOrder = [this](const std::string& tx) {
        answer("POST", "brisel/bridge-order", order(tx));
        return bridged();
    };
    auto withQuote = [this](std::map<std::string, std::string> change) {
        answer("POST", "deposit-swap-quote", swapQuote(std::move(change)));
        return hubSwap();
    };
    // Replaces the list of known contracts for one case. The addresses a case checks against it
    // are well formed, so the refusal can come from nothing but the list.
    auto listing = [this](const std::string& settings) { env.contracts = DepositContracts::from(Json::parse(settings)); };
    // An order that passes every other check: a full address, data, the asset's chain and a value
    // of 0. With it the bridge case below can fail at the contract list alone.
    const std::string bridgeTx = R"({"to":")" + bridge + R"(","data":"0xdeadbeef","chain_id":56,"value":"0"})";
    // Two inputs are cut to measure. treasury.substr(0, 40) keeps "0x" and 38 hex digits, which is
    // 19 bytes instead of 20. hubDirect(0.0000001) is a tenth of a unit at six decimals, so no
    // whole unit is left to send. A chain named as "0x1" is quoted in the sentence as the portal
    // wrote it.
    const Case cases[] = {
        {"no treasury", [&] { return withTarget(R"({"chain_id":42161})"); }, "No treasury target for a same-chain deposit."},
        {"empty treasury", [&] { return withTarget(R"({"treasury":"","chain_id":42161})"); },
         "No treasury target for a same-chain deposit."},
        {"zero treasury", [&] { return withTarget(R"({"treasury":")" + zero + R"(","chain_id":42161})"); },
         "The portal named an invalid treasury address, so nothing was signed."},
        {"treasury of 19 bytes", [&] { return withTarget(R"({"treasury":")" + treasury.substr(0, 40) + R"(","chain_id":42161})"); },
         "The portal named an invalid treasury address, so nothing was signed."},
        {"treasury on another chain", [&] { return withTarget(R"({"treasury":")" + treasury + R"(","chain_id":"0x1"})"); },
         "The portal named chain 0x1 for a deposit on chain 42161, so nothing was signed."},
        {"target refused",
         [&] {
             // The portal's own message is passed on to the user word for word when it has one.
             // The next case has none and gets the flow's fallback sentence instead.
             answer("GET", "brisel/direct-target", R"({"ok":false,"error":{"message":"Vault paused"}})", 409);
             return hubDirect();
         },
         "Vault paused"},
        {"target refused without a message",
         [&] {
             // This answer carries the default HTTP status and just ok false, so the refusal has
             // to be read from the body and not from the status.
             answer("GET", "brisel/direct-target", R"({"ok":false})");
             return hubDirect();
         },
         "Could not resolve the deposit target."},
        {"treasury outside the list",
         [&] {
             listing(R"({"depositContracts":{"42161":{"treasury":[")" + other + R"("]}}})");
             return hubDirect();
         },
         "The portal named a treasury Kovra does not know on chain 42161, so nothing was signed."},
        {"a malformed list", [&] {
             // The treasury is listed correctly for chain 42161, yet the deposit is refused
             // because the entry for chain 1 is malformed. One bad entry makes the whole list
             // unusable, and an unusable list lets no target through instead of switching the
             // check off.
             listing(R"({"depositContracts":{"42161":{"treasury":[")" + treasury + R"("]},"1":{"bridges":[]}}})");
             return hubDirect();
         },
         "The portal named a treasury Kovra does not know on chain 42161, so nothing was signed."},
        {"direct with a volatile token",
         [&] {
             DepositInput in = hubDirect();
             // The direct route counts the dollars of the deposit as tokens, one for one, which
             // holds for dollar stable coins alone. With a volatile token the same number would
             // move a quite different value.
             in.asset.isStable = false;
             return in;
         },
         "Only dollar stable coins can be deposited this way, so nothing was signed."},
        {"direct amount below one unit", [&] { return hubDirect(0.0000001); },
         "The deposit amount is too small for this token, so nothing was signed."},
        {"bridge of the native coin",
         [&] {
             DepositInput in = bridged();
             in.asset.isNative = true;
             return in;
         },
         "Only dollar stable coins can be deposited this way, so nothing was signed."},
        {"bridge of a volatile token",
         [&] {
             DepositInput in = bridged();
             in.asset.isStable = false;
             return in;
         },
         "Only dollar stable coins can be deposited this way, so nothing was signed."},
        {"bridge without decimals",
         [&] {
             DepositInput in = bridged();
             // The bridge takes the scale from the token: 30 USDT on BNB Chain is 30 × 10^18
             // units, while USDT on Arbitrum has six decimals in these tests. Without decimals no
             // amount can be derived, so the run stops instead of assuming one.
             in.asset.decimals = 0;
             return in;
         },
         "The decimals of USDT are unknown, so nothing was signed."},
        {"order without data", [&] { return withOrder(R"({"to":")" + bridge + R"(","chain_id":56})"); },
         "deBridge returned an incomplete order."},
        {"order without a target", [&] { return withOrder(R"({"data":"0xdeadbeef","chain_id":56})"); },
         "deBridge returned an incomplete order."},
        {"order on another chain", [&] { return withOrder(R"({"to":")" + bridge + R"(","data":"0xdeadbeef","chain_id":1})"); },
         "The portal named chain 1 for a deposit on chain 56, so nothing was signed."},
        {"order with a native value",
         [&] { return withOrder(R"({"to":")" + bridge + R"(","data":"0xdeadbeef","chain_id":56,"value":"0x1"})"); },
         "The bridge order asks for a native value with a token deposit, so nothing was signed."},
        {"order to the zero address", [&] { return withOrder(R"({"to":")" + zero + R"(","data":"0xdeadbeef"})"); },
         "The portal named an invalid bridge contract address, so nothing was signed."},
        {"bridge outside the list",
         [&] {
             listing(R"({"depositContracts":{"56":{"bridge":[")" + other + R"("]}}})");
             return withOrder(bridgeTx);
         },
         "The portal named a bridge contract Kovra does not know on chain 56, so nothing was signed."},
        {"order refused",
         [&] {
             // Neither a message nor an order comes back, so the sentence is the bridge route's
             // own fallback, in contrast to the swap case at the end, which passes "No liquidity"
             // on.
             answer("POST", "brisel/bridge-order", R"({"ok":false})", 400);
             return bridged();
         },
         "Could not build the bridge order."},
        {"swap on another chain", [&] { return withQuote({{"chain_id", "1"}}); },
         "The portal named chain 1 for a deposit on chain 42161, so nothing was signed."},
        {"swap without a chain", [&] { return withQuote({{"chain_id", "null"}}); },
         "No network endpoint is configured for chain null. Please try again later."},
        {"swap spender of zeros", [&] { return withQuote({{"spender", "\"" + zero + "\""}}); },
         "The portal named an invalid swap spender address, so nothing was signed."},
        {"swap to nowhere", [&] { return withQuote({{"to", "\"0xabc\""}}); },
         "The portal named an invalid swap contract address, so nothing was signed."},
        {"swap outside the list",
         [&] {
             // The router is on the list and the spender is not. The refusal names the spender: it
             // receives the token approval, so knowing the contract that is called does not vouch
             // for it.
             listing(R"({"depositContracts":{"42161":{"swap":[")" + swapRouter + R"("]}}})");
             return withQuote({});
         },
         "The portal named a swap spender Kovra does not know on chain 42161, so nothing was signed."},
        {"swap of nothing", [&] { return withQuote({{"amount_raw", "\"0\""}}); },
         "The deposit amount is too small for this token, so nothing was signed."},
        {"swap without an amount", [&] { return withQuote({{"amount_raw", "\"\""}}); },
         "The swap quote has no amount, so nothing was signed."},
        {"no swap route", [&] { return withQuote({{"swap_required", "false"}}); }, "No swap route available for this token."},
        {"swap quote refused",
         [&] {
             answer("POST", "deposit-swap-quote", R"({"ok":false,"error":{"message":"No liquidity"}})", 400);
             return hubSwap();
         },
         "No liquidity"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp() goes first and the case's own route or list after it, so one case's changes do
        // not stand in the way of the next. The questions and node calls are cleared by hand
        // because the checks below count them from zero.
        SetUp();
        questions.clear();
        for (ChainNode* chain : {&arbitrum, &bsc, &eth, &ulvar}) chain->node.clearCalls();
        const DepositInput in = c.setUp();
        EXPECT_EQ(Outcome::failed(c.sentence), deposit(in, env));
        EXPECT_EQ(0, signatures());
        // The one question is the confirmation of the deposit; a second would be the list of
        // transactions. The user is thus never asked to look at a transaction whose target has
        // been refused.
        EXPECT_EQ(1u, questions.size()) << "a review was shown";
    }
}

// A swap quote may spend at most the confirmed amount and no native coin on top; a collateral
// quote at most the exact token amount it was asked for, or the dollars at the page's price with
// 2 % for the price to move, and never more than the balance the page showed. Nothing is signed
// or even reviewed otherwise.
TEST_F(DepositFlows, EveryAmountIsHeldToWhatTheUserConfirmed)
{
    // The common ending of these sentences, kept apart so that the table shows what differs.
    const std::string nothing = ", so nothing was signed.";
    struct Case {
        std::string name;
        std::function<DepositInput()> setUp;
        std::string sentence;
    };
    auto withQuote = [this](std::map<std::string, std::string> change) {
        answer("POST", "deposit-swap-quote", swapQuote(std::move(change)));
        return hubSwap();
    };
    // 0.05 wstETH picked as tokens (a preset).
    auto byToken = [this](const std::string& raw) {
        // A token amount was confirmed here, not dollars, so there is no price that could move and
        // no tolerance: the limit is exactly 50,000,000,000,000,000 units, and one more is
        // refused.
        DepositInput in = collateral(raw);
        in.exactTokens = "0.05";
        in.collateralQuote->byToken = true;
        in.collateralQuote->forTokens = 0.05;
        return in;
    };
    // The swap limit is 25 USDT at six decimals, 25,000,000 units, so 25,000,001 fails by one. The
    // collateral limit is 0.05 wstETH plus 2 %, 51,000,000,000,000,000 units, again exceeded by
    // one. The largest possible amount is worded as "unlimited" instead of being printed as a row
    // of digits.
    const Case cases[] = {
        {"a swap of one unit more", [&] { return withQuote({{"amount_raw", "\"25000001\""}}); },
         "The swap quote asks for 25.000001 USDT, more than the 25 USDT you confirmed" + nothing},
        {"an unlimited swap", [&] { return withQuote({{"amount_raw", "\"" + maxUint().description() + "\""}}); },
         "The swap quote asks for unlimited USDT, more than the 25 USDT you confirmed" + nothing},
        {"a swap paying the native coin too", [&] { return withQuote({{"value", "\"0x1\""}}); },
         "The swap quote asks for a native value with a token swap" + nothing},
        {"collateral past the price tolerance", [&] { return collateral("\"51000000000000001\""); },
         "The collateral quote asks for 0.051000000000000001 wstETH, more than the 0.05 wstETH you confirmed" + nothing},
        {"collateral asked by tokens, one unit more", [&] { return byToken("\"50000000000000001\""); },
         "The collateral quote asks for 0.050000000000000001 wstETH, more than the 0.05 wstETH you confirmed" + nothing},
        {"collateral above the balance",
         [&] {
             // 0.051 wstETH is exactly the upper limit of the price tolerance and would pass it.
             // The balance of 0.0505 is lower, so this case isolates the balance check.
             DepositInput in = collateral("\"51000000000000000\"");
             in.asset.balance = 0.0505;
             return in;
         },
         "The collateral quote asks for 0.051 wstETH, more than the 0.0505 wstETH you hold" + nothing},
        {"collateral without a price",
         [&] {
             DepositInput in = collateral();
             // Without a price the confirmed dollars cannot be turned into a token limit. The
             // quote is then refused rather than accepted unchecked.
             in.unitPrice = 0;
             return in;
         },
         "The price of wstETH is unknown" + nothing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        questions.clear();
        const DepositInput in = c.setUp();
        EXPECT_EQ(Outcome::failed(c.sentence), deposit(in, env));
        EXPECT_EQ(0, signatures());
        EXPECT_EQ(1u, questions.size()) << "no review";
    }
    // Within them the deposit goes: 2 % over at the page's price, the exact tokens asked for.
    for (const DepositInput& in : {collateral("\"51000000000000000\""), byToken("\"50000000000000000\"")}) {
        // Both inputs sit exactly on their limit, 51,000,000,000,000,000 units by dollars and
        // 50,000,000,000,000,000 by tokens. Together with the cases one unit higher they fix the
        // limits as inclusive.
        SetUp();
        EXPECT_EQ(Outcome::Kind::done, deposit(in, env).kind);
    }
}

// A missing chain_id is no mismatch: the asset's own chain is used. A chain_id that is present and
// different stops the run, as the target checks above show.
TEST_F(DepositFlows, ATargetWithoutAChainIdStaysOnTheAssetsChainWithoutAPrice)
{
    answer("GET", "brisel/direct-target", R"({"ok":true,"data":{"treasury":")" + treasury + R"("}})");
    EXPECT_EQ(Outcome::done(hubMessage, 3.5), deposit(hubDirect(), env));
    ASSERT_EQ(1u, arbitrum.sent().size());
    // On Arbitrum the estimate must carry no gasPrice at all, in contrast to the Ulvar deposit,
    // where the flow sets one.
    EXPECT_FALSE(arbitrum.node.calls("eth_estimateGas").at(0)["params"][0].contains("gasPrice"));
}

// The transfer is already on its way when the record is posted, so a refused record does not turn
// the deposit into a failure. Its body is stored under the wallet's key instead, both for an HTTP
// error and for a 200 answer with ok false.
TEST_F(DepositFlows, ARecordThatFailsKeepsItsBodyForTheNextRun)
{
    for (const auto& [status, body] : std::vector<std::pair<int, std::string>>{
             {500, R"({"ok":false,"error":{"message":"down"}})"}, {200, R"({"ok":false})"}}) {
        SCOPED_TRACE(body);
        store->values.clear();
        answer("POST", "brisel/record-direct-deposit", body, status);
        EXPECT_EQ(Outcome::done(hubMessage, 3.5), deposit(hubDirect(), env));
        const std::string first = arbitrum.sent().back();
        const Json kept = Json::parse(store->values.at(keptRecordsKey(key.address)));
        const Json firstBody = Json::objectOf(
            {{"amount_raw", "25500000"}, {"source_chain", "arbitrum"}, {"src_token", usdc}, {"tx_hash", first}});
        // A freshly kept record has just its path and body. The fields refusals, retryAt and
        // refusedForGood appear once postKeptRecords has sent it again and been refused, as the
        // answer tests below expect.
        EXPECT_EQ(Json::objectOf({{"records", Json(JsonArray{Json::objectOf({{"path", "brisel/record-direct-deposit"},
                                                                              {"body", firstBody}})})}}),
                  kept);

        // The next run posts it again before its own, and the store forgets it once taken.
        answer("POST", "brisel/record-direct-deposit", R"({"ok":true,"data":{}})");
        const auto before = bodies("brisel/record-direct-deposit").size();
        EXPECT_EQ(Outcome::done(hubMessage, 3.5), deposit(hubDirect(30), env));
        const auto posted = bodies("brisel/record-direct-deposit");
        // Two posts in one run, and their order matters: first the body kept from the earlier
        // deposit, unchanged and with its old hash, then the record of the new transfer.
        ASSERT_EQ(before + 2, posted.size());
        EXPECT_EQ(firstBody, posted[before]);
        EXPECT_EQ(Json(arbitrum.sent().back()), *posted[before + 1].find("tx_hash"));
        EXPECT_FALSE(store->values.contains(keptRecordsKey(key.address)));
    }
}

TEST_F(DepositFlows, KeptRecordsThatCannotBeReadAreLeftAsTheyAre)
{
    // Three ways to be unreadable: broken JSON, records that are no array, and a path that is no
    // deposit record. The last must not be posted, or the store could make the client send a
    // request to another route, here wallet/withdraw.
    for (const std::string unreadable : {"{", R"({"records":{}})", R"({"records":[{"path":"wallet/withdraw","body":{}}]})"}) {
        SCOPED_TRACE(unreadable);
        store->values.clear();
        store->values[keptRecordsKey(key.address)] = unreadable;
        // The refusal gives the run a record of its own to keep, which is the moment the stored
        // text could be overwritten. It must stay byte for byte, which also means that the new
        // record is not added to it.
        answer("POST", "brisel/record-direct-deposit", R"({"ok":false})", 500);
        EXPECT_EQ(Outcome::done(hubMessage, 3.5), deposit(hubDirect(), env));
        EXPECT_EQ(unreadable, store->values.at(keptRecordsKey(key.address)));
        EXPECT_TRUE(bodies("wallet/withdraw").empty());
    }
}

// The portfolio page posts kept records while a run of the same wallet may keep another: a record
// kept while the posts are on their way stays, and only the one the portal took leaves.
TEST_F(DepositFlows, ARecordKeptWhileKeptOnesArePostedStays)
{
    const PortalRequest posted = VantriDepositRequests::directRecord(Json::objectOf({{"tx_hash", "0x01"}}));
    const PortalRequest meanwhile = VantriDepositRequests::directRecord(Json::objectOf({{"tx_hash", "0x02"}}));
    keepRecord(*store, key.address, posted);
    // The second record is kept inside the route's handler, that is, after the first was sent and
    // before its answer arrives. If postKeptRecords wrote back the list it had read at the start,
    // this record would be lost.
    rig.portal.on("POST", prefix + "brisel/record-direct-deposit", [&](const httplib::Request&, httplib::Response& response) {
        keepRecord(*store, key.address, meanwhile);
        response.set_content(R"({"ok":true,"data":{}})", "application/json");
    });
    // What remains is compared as a whole: the record 0x01 is gone, and 0x02 stays with path and
    // body as keepRecord wrote them.
    postKeptRecords(*env.client, *store, key.address, 0, KeptRound::all);
    EXPECT_EQ(Json::objectOf({{"records", Json(JsonArray{Json::objectOf({{"path", "brisel/record-direct-deposit"},
                                                                          {"body", *meanwhile.body}})})}}),
              Json::parse(store->values.at(keptRecordsKey(key.address))));
}

TEST(KeptRecords, TheWaitAfterARefusalDoublesFromTheLoadIntervalUpToSixHours)
{
    // The wait is 60,000 ms × 2^(refusals − 1), so 9 refusals give 60,000 × 256 = 15,360,000. Ten
    // would give 30,720,000 and are held at 21,600,000, six hours. Zero refusals count like one,
    // and 1000 must reach the limit without the doubling overflowing.
    const std::vector<std::pair<int, int64_t>> waits = {
        {0, 60'000},       {1, 60'000},       {2, 120'000},       {3, 240'000},      {4, 480'000},
        {8, 7'680'000},    {9, 15'360'000},   {10, 21'600'000},   {11, 21'600'000},  {1000, 21'600'000},
    };
    for (const auto& [refusals, wait] : waits) EXPECT_EQ(wait, retryDelayMs(refusals)) << refusals << " refusals";
}

// How the portal's answer to a kept record is read: taken (it leaves the store), refused for now
// (sent again after its wait) or refused for good (kept, but no longer sent by the page's rounds).
TEST_F(DepositFlows, AKeptRecordsAnswerTakesItOrRefusesItForNowOrForGood)
{
    // gone means that the record has left the store. Both other results keep it with a count and a
    // next time, and differ in the refusedForGood flag alone.
    enum class Then { gone, later, forGood };
    struct Case {
        int status;
        std::string body;
        Then then;
    };
    // The status is not enough. A 409 counts as taken when its text says already recorded, in
    // upper or lower case and with the error as object or plain text; other 409s wait. A 400 is
    // final unless it says that the deposit is pending confirmation. Data without an ok field
    // counts as taken, and 403, 408, 429 and 5xx answers are worth another try.
    const std::vector<Case> cases = {
        {200, R"({"ok":true,"data":{}})", Then::gone},
        {201, R"({"data":{"id":5}})", Then::gone},
        {409, R"({"ok":false,"error":{"message":"This transaction was already recorded"}})", Then::gone},
        {409, R"({"ok":false,"error":"This deposit is Already Recorded"})", Then::gone},
        {409, R"({"ok":false,"error":{"message":"Vault paused"}})", Then::later},
        {400, R"({"ok":false,"error":{"message":"Deposit Pending Confirmation"}})", Then::later},
        {400, R"({"ok":false,"error":"deposit pending confirmation"})", Then::later},
        {200, R"({"ok":false})", Then::later},
        {403, R"({"ok":false,"error":{"message":"Forbidden"}})", Then::later},
        {408, "", Then::later},
        {429, R"({"ok":false,"error":{"message":"Slow down"}})", Then::later},
        {500, R"({"ok":false,"error":{"message":"down"}})", Then::later},
        {503, "<html>busy</html>", Then::later},
        {400, R"({"ok":false,"error":{"message":"The deposit failed on chain"}})", Then::forGood},
        {404, R"({"ok":false,"error":{"message":"Not found"}})", Then::forGood},
        {422, R"({"ok":false,"error":{"message":"tx_hash is not a hash"}})", Then::forGood},
        // Last: the client lets the refused session go.
        {401, R"({"ok":false,"error":{"message":"Sign in again"}})", Then::later},
    };
    const PortalRequest record = VantriDepositRequests::directRecord(Json::objectOf({{"tx_hash", "0x01"}}));
    // A fixed time in milliseconds handed to postKeptRecords, so the expected retryAt is exact and
    // does not depend on the clock.
    const int64_t now = 1'800'000'000'000;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " " + c.body);
        store->values.clear();
        keepRecord(*store, key.address, record);
        answer("POST", "brisel/record-direct-deposit", c.body, c.status);
        // A record just kept has no retryAt yet and is therefore due at once, even in the page's
        // round.
        postKeptRecords(*env.client, *store, key.address, now, KeptRound::due);
        if (c.then == Then::gone) {
            EXPECT_FALSE(store->values.contains(keptRecordsKey(key.address)));
            continue;
        }
        // This is the first refusal, hence a count of 1 and a wait of 60,000 ms. Count and time
        // are written for a final refusal too; the flag is what keeps such a record out of later
        // rounds.
        EXPECT_EQ(Json::objectOf({{"records", Json(JsonArray{Json::objectOf({{"path", record.path},
                                                                              {"body", *record.body},
                                                                              {"refusals", 1},
                                                                              {"retryAt", now + 60'000},
                                                                              {"refusedForGood", c.then == Then::forGood}})})}}),
                  Json::parse(store->values.at(keptRecordsKey(key.address))));
    }
}

// The page's rounds send a record only once its wait is over and never after a refusal for good;
// the wallet's run sends every kept record, and one the portal then takes leaves the store.
TEST_F(DepositFlows, OnlyTheRunSendsARecordBeforeItsWaitEndsOrAfterARefusalForGood)
{
    const PortalRequest record = VantriDepositRequests::directRecord(Json::objectOf({{"tx_hash", "0x01"}}));
    const int64_t start = 1'800'000'000'000;
    keepRecord(*store, key.address, record);
    answer("POST", "brisel/record-direct-deposit", R"({"ok":false,"error":{"message":"down"}})", 503);
    // Runs one round at the given number of seconds after start and returns how many records it
    // posted. Forgetting the earlier requests first makes the result a count for this round rather
    // than a running total.
    auto round = [&](int64_t seconds, KeptRound which) {
        forgetRequests();
        postKeptRecords(*env.client, *store, key.address, start + seconds * 1000, which);
        return bodies("brisel/record-direct-deposit").size();
    };
    auto entry = [&] { return Json::parse(store->values.at(keptRecordsKey(key.address))).find("records")->array()->at(0); };
    // Refused at 0, 60, 180 and 420 s: each wait twice the last.
    std::vector<int64_t> sent;
    // The page is imitated by a round each 30 seconds. Refused at 0, the record waits 60 s, then
    // 120 s from 60, then 240 s from 180. The fourth refusal at 420 adds 480 s, so the next time
    // is 900, beyond the end of the loop.
    for (int64_t seconds = 0; seconds <= 600; seconds += 30)
        if (round(seconds, KeptRound::due) == 1) sent.push_back(seconds);
    EXPECT_EQ((std::vector<int64_t>{0, 60, 180, 420}), sent);
    EXPECT_EQ(Json(4), *entry().find("refusals"));
    EXPECT_EQ(Json(start + 900'000), *entry().find("retryAt"));

    // Refused for good: the rounds stop, whatever the time.
    answer("POST", "brisel/record-direct-deposit", R"({"ok":false,"error":{"message":"The transfer failed on chain"}})", 400);
    // Sent exactly at its retryAt of 900 s, so a wait counts as over at that very moment. This
    // fifth refusal is final.
    EXPECT_EQ(1u, round(900, KeptRound::due));
    EXPECT_EQ(Json(true), *entry().find("refusedForGood"));
    for (int64_t seconds : {960, 3000, 86'400, 10'000'000}) EXPECT_EQ(0u, round(seconds, KeptRound::due)) << seconds;

    // The run sends it anyway; refused for now, the rounds take it up again after the wait.
    answer("POST", "brisel/record-direct-deposit", R"({"ok":false,"error":{"message":"down"}})", 503);
    // KeptRound::all ignores both the flag and the wait. The sixth refusal is a passing one and
    // clears the flag, which hands the record back to the page's rounds.
    EXPECT_EQ(1u, round(20'000, KeptRound::all));
    EXPECT_EQ(Json(false), *entry().find("refusedForGood"));
    EXPECT_EQ(0u, round(20'000 + 1800, KeptRound::due)) << "the sixth refusal waits 32 minutes";
    // Six refusals wait 60 × 2^5 = 1920 seconds: 1800 is still too early and 1920 is due.
    EXPECT_EQ(1u, round(20'000 + 1920, KeptRound::due));
    answer("POST", "brisel/record-direct-deposit", R"({"ok":true,"data":{}})");
    EXPECT_EQ(1u, round(30'000, KeptRound::all));
    EXPECT_FALSE(store->values.contains(keptRecordsKey(key.address)));
}

// Follows the bridge route from order to record: the portal builds the order, the exact allowance
// is approved, the flow waits until the node shows it, and then the order is sent and recorded
// with its order id.
TEST_F(DepositFlows, BridgeApprovesExactlyWaitsForTheAllowanceThenSendsAndRecordsTheOrder)
{
    const std::string raw = "30000000000000000000";
    const std::string units = Quantity::encode(*UIntBytes::fromText(raw));
    // The answers to successive allowance reads. The first shows that an approval is needed, the
    // second that it is not mined yet after sending, the third covers the amount. Without the zero
    // in the middle the test would not prove that the flow reads again.
    bsc.allowance = {"0x0", "0x0", units};
    EXPECT_EQ(Outcome::done("Bridging to Arbitrum — your Brisel shares mint on Ulvar once the bridge confirms (usually a few "
                            "minutes).",
                            3.5),
              deposit(bridged(), env));
    ASSERT_EQ(2u, bsc.sent().size());
    // The review prices the order; it is estimated again and sent only once the allowance shows
    // the approval mined.
    std::vector<std::string> steps;
    for (const auto& method : bsc.node.methods())
        if (method == "eth_call" || method == "eth_sendRawTransaction" || method == "eth_estimateGas") steps.push_back(method);
    EXPECT_EQ((std::vector<std::string>{"eth_call", "eth_estimateGas", "eth_sendRawTransaction", "eth_call", "eth_call",
                                        "eth_estimateGas", "eth_sendRawTransaction"}),
              steps);
    // Both estimates are for the order. The approval is not estimated at all, and the prompt
    // prices it at 90,000 gas instead.
    EXPECT_EQ((std::vector<std::string>{"0xdeadbeef", "0xdeadbeef"}), bsc.estimated());
    EXPECT_EQ("Review 2 transactions on BNB Chain (chain 56) before signing:\n" + signedBy() + "1. " +
                  approveLine(bridge, "30 USDT", bscUsdt, "bridge") + feeOf(56, 90'000) + "\n2. " +
                  callLine("Bridge to Arbitrum", "30 USDT", "Bridge", bridge, "0xdeadbeef") + feeOf(56),
              questions.at(1));
    EXPECT_EQ((std::vector<Json>{Json::objectOf({{"amount_raw", raw}, {"source_chain", "bsc"}, {"src_token", bscUsdt}})}),
              bodies("brisel/bridge-order"));
    // The hash recorded is that of the second transaction, the order. The approval's hash would
    // name a transaction that moves no funds.
    EXPECT_EQ((std::vector<Json>{Json::objectOf({{"amount_raw", raw},
                                                 {"order_id", "ord-7"},
                                                 {"order_tx_hash", bsc.sent()[1]},
                                                 {"source_chain", "bsc"},
                                                 {"src_token", bscUsdt}})}),
              bodies("brisel/record-bridge-order"));
}

TEST_F(DepositFlows, ATokenHoldingAShortAllowanceIsResetToZeroBeforeTheExactAmount)
{
    const std::string raw = "30000000000000000000";
    // An allowance of 5 units is neither zero nor enough. Some tokens, USDT on Ethereum among
    // them, refuse to change one non-zero allowance into another, so the flow sets it to 0 first
    // and then to the exact amount, which makes three transactions.
    bsc.allowance = {"0x5", Quantity::encode(*UIntBytes::fromText(raw))};
    EXPECT_EQ(Outcome::Kind::done, deposit(bridged(), env).kind);
    ASSERT_EQ(3u, bsc.sent().size());
    EXPECT_EQ("Review 3 transactions on BNB Chain (chain 56) before signing:\n" + signedBy() + "1. " +
                  approveLine(bridge, "0 USDT", bscUsdt, "bridge") + feeOf(56, 90'000) + "\n2. " +
                  approveLine(bridge, "30 USDT", bscUsdt, "bridge") + feeOf(56, 90'000) + "\n3. " +
                  callLine("Bridge to Arbitrum", "30 USDT", "Bridge", bridge, "0xdeadbeef") + feeOf(56),
              questions.at(1));
    // A covering allowance needs no approval at all.
    SetUp();
    // The second half counts what is sent, so the calls of the first half have to go. The
    // questions are cleared for the same reason, and the store so that no marker of the first
    // deposit comes into play.
    bsc.node.clearCalls();
    bsc.allowance = {Quantity::encode(*UIntBytes::fromText(raw))};
    questions.clear();
    store->values.clear();
    EXPECT_EQ(Outcome::Kind::done, deposit(bridged(), env).kind);
    EXPECT_EQ(1u, bsc.sent().size());
    EXPECT_EQ("Review 1 transaction on BNB Chain (chain 56) before signing:\n" + signedBy() + "1. " +
                  callLine("Bridge to Arbitrum", "30 USDT", "Bridge", bridge, "0xdeadbeef") + feeOf(56),
              questions.at(1));
}

TEST_F(DepositFlows, AnApprovalThatRevertsOrStaysUnminedStopsBeforeTheOrder)
{
    // Scripts the receipt by the position of the transaction: 0 is the approval, and "0x0" is the
    // status of a reverted transaction. The order at position 1 must not be reached.
    bsc.status[0] = "0x0";
    EXPECT_EQ(Outcome::failed("Approval transaction failed on-chain."), deposit(bridged(), env));
    EXPECT_EQ(1u, bsc.sent().size());

    // Not mined in 90 s: pending with the approval's hash, and the order is not sent.
    store->values.clear();
    // Clearing the calls starts the positions again, so 0 is once more the approval and sent()
    // below holds this run's transactions alone.
    bsc.node.clearCalls();
    bsc.status = {{0, "none"}};
    const Outcome outcome = deposit(bridged(), env);
    ASSERT_EQ(1u, bsc.sent().size());
    EXPECT_EQ(Outcome::pending(bsc.sent()[0]), outcome);
    EXPECT_TRUE(bodies("brisel/record-bridge-order").empty());
}

// The bridge order is the deposit itself: when the node has not heard of it in time, the run
// says the deposit was sent (not a step to reopen it after), and the next run reports it mined
// before it asks about a new deposit.
TEST_F(DepositFlows, AnOrderLeftUnconfirmedIsTheDepositAndTheNextRunReportsItFirst)
{
    const std::string units = Quantity::encode(*UIntBytes::fromText("30000000000000000000"));
    // One zero read and then the full amount: the approval is mined at once this time, so the run
    // reaches the order.
    bsc.allowance = {"0x0", units};
    bool heard = false;
    // Answers null, which means that the node does not know the transaction, until heard is set.
    // The flow can thus tell an order the node has not seen from one that is merely waiting for
    // its block.
    bsc.node.on("eth_getTransactionByHash", [&](const nlohmann::json& params) {
        const std::string hash = params[0].get<std::string>();
        return heard ? "\"result\":{\"hash\":\"" + hash + "\"}" : std::string("\"result\":null");
    });
    // Position 1 is the order, and "none" leaves it without a receipt, while the approval before
    // it is mined normally.
    bsc.status = {{1, "none"}};
    const Outcome outcome = deposit(bridged(), env);
    ASSERT_EQ(2u, bsc.sent().size());
    const std::string order = bsc.sent()[1];
    // depositPending, not the pending used for an approval or a swap: those are steps to be
    // continued, whereas this transaction is the deposit. Its record is not posted while it is
    // unconfirmed.
    EXPECT_EQ(Outcome::depositPending(order), outcome);
    EXPECT_TRUE(bodies("brisel/record-bridge-order").empty());

    heard = true;
    bsc.status = {{1, "0x1"}};
    questions.clear();
    // The allowance covers the second deposit, so that run has no approval and the earlier order
    // is the one thing to be reported.
    bsc.allowance = {units};
    EXPECT_EQ(Outcome::Kind::done, deposit(bridged(), env).kind);
    // The news of the earlier deposit and the new question are one text, news first. The user
    // learns that the first deposit went through before agreeing to a second.
    EXPECT_TRUE(questions.at(0).starts_with("Your earlier deposit " + order + " has confirmed.\n\nDeposit $30.00 USDT on BNB Chain"))
        << questions.at(0);
}

TEST_F(DepositFlows, HubSwapDepositsWhatArrivedAfterReviewingTheSwapAndThenTheTransfer)
{
    arbitrum.allowance = {"0x0", hexOf(25'000'000)};
    // The USDC balance before and after the swap. The 7 units held before are not part of the
    // deposit: 24,900,007 − 7 = 24,900,000, or 24.9 USDC.
    arbitrum.balance = {hexOf(7), hexOf(24'900'007)};
    EXPECT_EQ(Outcome::done(hubMessage, 3.5), deposit(hubSwap(), env));
    const auto sent = arbitrum.sent();
    ASSERT_EQ(3u, sent.size());
    // One confirmation and two lists to sign. The transfer cannot be on the first list, because
    // its amount is known only once the swap has delivered.
    ASSERT_EQ(3u, questions.size());
    EXPECT_EQ("Review 2 transactions on Arbitrum (chain 42161) before signing:\n" + signedBy() + "1. " +
                  approveLine(swapSpender, "25 USDT", usdt, "swap contract") + feeOf(42161, 90'000) + "\n2. " +
                  callLine("Swap USDT → USDC", "25 USDT", "Swap contract", swapRouter, "0x12345678") + feeOf(42161),
              questions[1]);
    EXPECT_EQ("Review 1 transaction on Arbitrum (chain 42161) before signing:\n" + signedBy() + "1. " +
                  transferLine("24.9 USDC", usdc, treasury, "Treasury") + feeOf(42161),
              questions[2]);
    // The record names USDC and the hash of the third transaction. The USDT, the approval and the
    // swap do not appear in it, as the treasury received none of them.
    EXPECT_EQ(Json::objectOf({{"amount_raw", "24900000"}, {"source_chain", "arbitrum"}, {"src_token", usdc}, {"tx_hash", sent[2]}}),
              bodies("brisel/record-direct-deposit").at(0));
    std::vector<std::string> steps;
    for (const auto& progress : published) steps.push_back(progress.step + ": " + progress.sub);
    EXPECT_EQ((std::vector<std::string>{"quote: Preparing your deposit…", "approve: Approve USDT for the swap…",
                                        "approve: Approve USDT for the swap…",
                                        "approve: Waiting for swap approval confirmation…", "sign: Swap USDT → USDC in your wallet…",
                                        "sign: Swap USDT → USDC in your wallet…", "broadcast: Confirming swap…",
                                        "sign: Confirm the deposit transfer in your wallet…",
                                        "sign: Confirm the deposit transfer in your wallet…",
                                        "sign: Confirm the deposit transfer in your wallet…",
                                        "broadcast: Confirm the deposit transfer in your wallet…"}),
              steps);
    // The quote is asked for in whole dollars, 25, while the records carry raw units. The raw
    // amount in the portal's answer is what the limits tested above are applied to.
    EXPECT_EQ(Json::objectOf({{"amount", 25}, {"source_chain", "arbitrum"}, {"input_token", usdt}, {"strategy_name", "brisel_seeker"}}),
              bodies("deposit-swap-quote").at(0));
}

TEST_F(DepositFlows, ASwapThatDeliversNothingRevertsOrIsLateSaysSoAndNeverSwapsTwice)
{
    arbitrum.allowance = {hexOf(25'000'000)};
    // One scripted value serves later reads as well, so the balance is 7 before and after. The
    // swap was mined but delivered 0, and that is a failure rather than a deposit of nothing.
    arbitrum.balance = {hexOf(7)};
    EXPECT_EQ(Outcome::failed("Swap did not deliver USDC. Please retry."), deposit(hubSwap(), env));
    EXPECT_EQ(1u, arbitrum.sent().size());

    // The store is cleared so that the failed swap is not taken up by the next part, which needs a
    // swap of its own that reverts.
    store->values.clear();
    arbitrum.node.clearCalls();
    arbitrum.status = {{0, "0x0"}};
    EXPECT_EQ(Outcome::failed("Swap transaction failed on-chain."), deposit(hubSwap(), env));
    EXPECT_EQ(1u, arbitrum.sent().size());

    // Not confirmed in time: pending, remembered, and the next run waits for it instead of swapping.
    store->values.clear();
    arbitrum.node.clearCalls();
    arbitrum.status = {{0, "none"}};
    const Outcome late = deposit(hubSwap(), env);
    ASSERT_EQ(1u, arbitrum.sent().size());
    const std::string swap = arbitrum.sent()[0];
    EXPECT_EQ(Outcome::pending(swap), late);
    // The same deposit again with the store untouched. The remembered swap is still unmined, so
    // the run waits for it and returns its hash, and the count below stays at one sent
    // transaction.
    EXPECT_EQ(Outcome::pending(swap), deposit(hubSwap(), env));
    EXPECT_EQ(1u, arbitrum.sent().size());
}

TEST_F(DepositFlows, ASwapThatMinesLateIsResumedWithWhatArrivedAndNeverSentAgain)
{
    arbitrum.allowance = {hexOf(25'000'000)};
    // The first run reads 7 before its swap, the resuming run reads 24,900,007. The balance from
    // before the swap therefore has to be remembered across the runs, or the 24.9 USDC could not
    // be worked out.
    arbitrum.balance = {hexOf(7), hexOf(24'900'007)};
    arbitrum.status = {{0, "none"}};
    const Outcome late = deposit(hubSwap(), env);
    ASSERT_EQ(1u, arbitrum.sent().size());
    const std::string swap = arbitrum.sent()[0];
    EXPECT_EQ(Outcome::pending(swap), late);

    // Mined since: the retry asks to resume, deposits what arrived and swaps nothing.
    arbitrum.status = {};
    questions.clear();
    EXPECT_EQ(Outcome::done(hubMessage, 3.5), deposit(hubSwap(25), env));
    const auto sent = arbitrum.sent();
    ASSERT_EQ(2u, sent.size());
    EXPECT_EQ(swap, sent[0]);
    // Still the one quote of the first run: resuming asks for no new price, as nothing is swapped
    // any more.
    EXPECT_EQ(1u, bodies("deposit-swap-quote").size());
    ASSERT_EQ(2u, questions.size());
    EXPECT_EQ("Resume your earlier deposit on Arbitrum?\n\nBrisel: 24.9 USDC\n\nThese amounts are left from that deposit and "
              "are already in your wallet as USDC; the amount and plan you just chose are not used. Your desktop wallet will "
              "sign and send the remaining deposits.",
              questions[0]);
    EXPECT_EQ("Review 1 transaction on Arbitrum (chain 42161) before signing:\n" + signedBy() + "1. " +
                  transferLine("24.9 USDC", usdc, treasury, "Treasury") + feeOf(42161),
              questions[1]);
    EXPECT_EQ(Json::objectOf({{"amount_raw", "24900000"}, {"source_chain", "arbitrum"}, {"src_token", usdc}, {"tx_hash", sent[1]}}),
              bodies("brisel/record-direct-deposit").at(0));
    // The marker goes once its USDC is deposited. Left in place, it would make the next run offer
    // to resume a deposit that is finished.
    EXPECT_FALSE(store->values.contains(pendingSwapKey(key.address, "arbitrum")));

    // Nothing left: the next run starts afresh with a new swap quote.
    arbitrum.balance = {hexOf(7), hexOf(10'000'007)};
    arbitrum.node.clearCalls();
    EXPECT_EQ(Outcome::done(hubMessage, 3.5), deposit(hubSwap(), env));
    EXPECT_EQ(2u, bodies("deposit-swap-quote").size());
}

TEST_F(DepositFlows, ALateSwapThatRevertedOrWasDroppedLeavesNoMarkerAndTheRetrySwaps)
{
    struct Case {
        std::string name, status;
        std::vector<std::string> balance; // by read, over both runs
    };
    // The lists differ by one read. The reverted case keeps the node's calls, so its first 7
    // stands for the read already made in the first run. The dropped case clears them, and its
    // list begins with the retry.
    const Case cases[] = {
        {"reverted", "0x0", {hexOf(7), hexOf(7), hexOf(24'900'007)}},
        {"dropped", "", {hexOf(7), hexOf(24'900'007)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store->values.clear();
        arbitrum.node.clearCalls();
        arbitrum.node.result("eth_getTransactionCount", R"("0x0")");
        arbitrum.allowance = {hexOf(25'000'000)};
        arbitrum.balance = {hexOf(7)};
        arbitrum.status = {{0, "none"}};
        ASSERT_EQ(Outcome::pending(arbitrum.sent().at(0)), deposit(hubSwap(), env));
        const std::string swap = arbitrum.sent()[0];
        // The node no longer knows a dropped swap; a reverted one has its receipt.
        if (c.status.empty()) {
            // Clearing the calls makes the node forget the first swap: it has neither a receipt
            // nor the transaction, as after a drop from the pool.
            arbitrum.node.clearCalls();
            arbitrum.status = {};
        } else {
            arbitrum.status = {{0, c.status}};
        }
        arbitrum.balance = c.balance;
        // The account's count moves from 0 to 1, so nonce 0 is used up. A transaction the node
        // does not know can no longer be mined with a used nonce, which allows the retry to swap
        // again without risking two swaps.
        arbitrum.node.result("eth_getTransactionCount", R"("0x1")");
        // Taken after the calls may have been cleared: 1 in the reverted case, 0 in the dropped
        // one. Counting from here gives two new transactions in both.
        const std::size_t before = arbitrum.sent().size();
        EXPECT_EQ(Outcome::done(hubMessage, 3.5), deposit(hubSwap(), env));
        const auto sent = arbitrum.sent();
        ASSERT_EQ(before + 2, sent.size()) << "a new swap and its transfer";
        EXPECT_NE(swap, sent[before]);
        EXPECT_FALSE(store->values.contains(pendingSwapKey(key.address, "arbitrum")));
    }
}

TEST_F(DepositFlows, AFailureAfterTheSwapSaysTheSwappedUsdcIsSafe)
{
    arbitrum.allowance = {hexOf(25'000'000)};
    arbitrum.balance = {hexOf(0), hexOf(24'900'000)};
    // The treasury's target is refused after the swap has gone through. The portal's message stays
    // in front and the hint about the USDC follows it, so the user knows both the cause and where
    // the money is.
    answer("GET", "brisel/direct-target", R"({"ok":false,"error":{"message":"Vault paused"}})", 409);
    EXPECT_EQ(Outcome::failed("Vault paused  Your funds were swapped to USDC and are safe in your wallet — reopen the deposit "
                              "to finish (no re-swap needed)."),
              deposit(hubSwap(), env));
    EXPECT_EQ(1u, arbitrum.sent().size());
}

TEST_F(DepositFlows, TheStandInNamesItsTreasuryOnTheChainOfTheSourceKey)
{
    // Puts the portal's own handler back in place of the scripted answer, for here the portal
    // itself is tested and not the flow.
    rig.restore("GET", prefix + "brisel/direct-target");
    // The wallet connects on bsc, which is none of the chains asked about. The answers must follow
    // the source key of the request and not the chain of the session.
    env.client->signAndConnect(key.address, "bsc", key.signer().sign);
    const std::string seeded = rig.state.seed().portal.brisel.treasury;
    struct Case {
        std::string key;
        std::string data; // empty for a refusal
    };
    const Case cases[] = {
        {"eth", R"({"treasury":")" + seeded + R"(","chain_id":1})"},
        {"ulvar", R"({"treasury":")" + seeded + R"(","chain_id":4242424242})"},
        {"arbitrum", R"({"treasury":")" + seeded + R"(","chain_id":42161})"},
        {"solana", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const JsonObject said = portalAnswer(*env.client, VantriDepositRequests::directTarget(c.key));
        EXPECT_EQ(!c.data.empty(), answerOk(said));
        if (c.data.empty()) {
            EXPECT_EQ("Unsupported source chain", VantriClient::errorMessage(said));
        } else {
            // The payload is compared as a whole, so the answer must consist of treasury and
            // chain_id, with the id as a number and not as text.
            EXPECT_EQ(Json::parse(c.data), Json(payloadObject(said)));
        }
    }
}
