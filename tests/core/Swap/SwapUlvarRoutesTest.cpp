// The Ulvar-chain routes without a chain: the Pyrin route's figures and call data (against ethers'
// encoding), the WUlvar records and the refusals that come before anything is signed, and the gas
// top-up against the stand-in's maker with hostile answers, on a manual clock.
#include <gtest/gtest.h>

#include <cmath>
#include <future>
#include <thread>

#include "Encoding/Hex.hpp"
#include "Swap/SwapContext.hpp"
#include "Swap/UlvarGasTopup.hpp"
#include "Fixtures.hpp"
#include "FakeServer.hpp"
#include "Gate.hpp"
#include "KeySigner.hpp"
#include "SwapRig.hpp"

using namespace kovra;
using namespace kovra::test;

namespace {

const std::string kWallet = "0xf39Fd6e51aad88F6F4ce6aB8827279cffFb92266";
// The refusal tests play these two against each other: kCustody is what the bundle may list,
// kSigner is what the backend answers without being listed.
const std::string kCustody = "0x00000000000000000000000000000000000c0570";
const std::string kSigner = "0x2B5AD5c4795c026514f8317c7a215E218DcCD6cF";
const std::string kTopupPath = "/" + std::string(UlvarGasTopup::topupPath);
const std::string kRequestPath = "/api/v2/swap/ulvar_submitSwapRequest";
const std::string kDepositPath = "/api/v2/swap/ulvar_getSwapUlvarLiquidityLimit";

// The result is dereferenced unchecked, so the text must be one that fromText accepts.
UIntBytes number(std::string_view decimal) { return *UIntBytes::fromText(decimal); }

// Signs for kWallet, as the session would.
const std::shared_ptr<const AccountSigner>& walletSigner()
{
    // Built once on first use and kept until the program ends, so the references handed out by
    // walletSigner() and keys() stay valid.
    static const std::shared_ptr<const AccountSigner> signer =
        std::make_shared<WalletsSigner>(signerOf("0xac0974bec39a17e36ba4a6b4d238ff944bacb478cbed5efcae784d7bf4f2ff80"));
    return signer;
}
const AccountSigner& keys() { return *walletSigner(); }

// The deposits text goes into the JSON as it stands, so a caller can pass a list or the bare word
// null.
std::string bundleWith(const std::string& deposits)
{
    return R"({"ulvarChainId":4242424242,"dexCustodyWallet":")" + kCustody + R"(","wulvarDepositAddresses":)" + deposits + "}";
}

// A sale of 2.5 of the sold token, quoted at 12.5 WULVAR. The deBridge flag, the USD figures and
// payAmountWei are left for the test that needs them.
SwapExecution::Params wulvarParams(int64_t from, int64_t to, const SwapToken& sold)
{
    SwapExecution::Params p(from, to, sold, SwapToken{18, false, std::nullopt, "Wrapped Ulvar", "WULVAR", ""}, "2.5", kWallet, walletSigner());
    WUlvarQuote quote;
    quote.quoteId = "q-7";
    quote.expectedOutput = 12.5;
    p.wulvarQuote = quote;
    return p;
}

const SwapToken kEth{18, true, std::nullopt, "Ether", "ETH", ""};
const SwapToken kUlvar{18, true, std::nullopt, "Ulvar", "ULVAR", ""};

// A service over the rig's maker with the delays counted and run on the manual clock.
struct TopupRig : SwapRig {
    std::atomic<int> delays{0};
    TopupRig()
    {
        // The lambda keeps this rig's address, so the rig must stay where it was built for as long
        // as its service can wait.
        swap->setDelay([this](double seconds) {
            ++delays;
            // Moving the clock is what lets a wait with a time limit end: a delay of 2 becomes
            // 2,000,000,000 ns at once, without real sleeping. A replacement that only counted
            // would leave the time standing still.
            clock.advance(std::chrono::nanoseconds(static_cast<int64_t>(seconds * 1e9)));
        });
    }
};

} // namespace

TEST(SwapPyrinFigures, SlippageTakesWholeBasisPointsOffTheQuote)
{
    // Slippage is in percent, so 1.0 gives 100 basis points. 0.005 is half a basis point and comes
    // out as 0, which leaves the quote whole. The minimum is rounded down: 999 less 50 basis
    // points is 994.005 and becomes 994. The last quote, 10^21, is beyond 64 bits and still has to
    // come out exact.
    struct Row {
        double slippage;
        std::string quote, minimum;
        int64_t bps;
    } rows[] = {
        {1.0, "1000000", "990000", 100}, {0.005, "1000000", "1000000", 0}, {100, "1000000", "0", 10000},
        {0, "7", "7", 0},                 {0.5, "999", "994", 50},          {2.75, "1000000000000000000000", "972500000000000000000", 275},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(SwapExecution::slippageBps(row.slippage), row.bps) << row.slippage;
        EXPECT_EQ(SwapExecution::minimumOutput(number(row.quote), row.slippage).description(), row.minimum) << row.slippage;
    }
}

TEST(SwapPyrinFigures, ASlippageOutsideZeroToAHundredIsRefused)
{
    // NaN compares false with both bounds, so a plain "below 0 or above 100" test would let it
    // through. It needs its own row beside the infinities and the values just outside the range.
    for (double slippage : {-0.01, 100.01, 1e9, std::nan(""), double(INFINITY), -double(INFINITY)}) {
        try {
            SwapExecution::slippageBps(slippage);
            // Reached only if nothing was thrown. It records the failure and lets the loop go on
            // to the remaining values.
            ADD_FAILURE() << slippage;
        } catch (const SwapError& error) {
            EXPECT_EQ(std::string(error.what()), SwapExecution::badSlippage);
        }
    }
}

TEST(SwapPyrinFigures, TheRouterCallIsEthersOwnEncoding)
{
    const auto pyrin = fixture("evm/pyrin.json");
    EXPECT_EQ(pyrin["selectors"]["exactInputSingle"], "0x414bf389");
    // With an empty fixture list the loop would check nothing and the test would still pass.
    ASSERT_FALSE(pyrin["exactInputSingle"].empty());
    for (const auto& call : pyrin["exactInputSingle"]) {
        const std::vector<std::string> args = call["args"];
        // Eight arguments must be there before args[7] is read.
        ASSERT_EQ(args.size(), 8u);
        ASSERT_EQ(args[2], "3000"); // the only fee tier the engine uses
        ASSERT_EQ(args[7], "0");    // and no price limit
        // args[2] and args[7] are not passed because exactInputSingleData fills in the fee tier
        // and the price limit itself. The two checks above make sure the fixture was encoded with
        // the same values.
        const Bytes data = SwapExecution::exactInputSingleData(args[0], args[1], args[3], args[4], args[5], args[6]);
        // A 4-byte selector and eight 32-byte words: 4 + 8 * 32 = 260.
        EXPECT_EQ(data.size(), 260u);
        EXPECT_EQ("0x" + hex(data), call["data"].get<std::string>());
    }
}

TEST(SwapPyrinFigures, NumbersThatMakeNoWordAreRefused)
{
    const std::string a = "0x1111111111111111111111111111111111111111";
    // 2^256, one more than the largest number a 32-byte word can hold.
    const std::string tooBig = "115792089237316195423570985008687907853269984665640564039457584007913129639936";
    for (const std::string& amount : {tooBig, std::string("-1"), std::string("1.5"), std::string("")}) {
        try {
            // Only the fifth argument is bad, so the error has to quote that one. For the empty
            // text the message ends right after "bad uint ".
            SwapExecution::exactInputSingleData(a, a, a, "1", amount, "0");
            ADD_FAILURE() << amount;
        } catch (const SwapError& error) {
            EXPECT_EQ(std::string(error.what()), "bad uint " + amount);
        }
    }
}

TEST(SwapWUlvarRecords, TheSwapRequestHasItsNineKeysAndANullQuoteForAnEmptyId)
{
    SwapBundle bundle;
    SwapExecution::Params p = wulvarParams(1, kUlvarChain, kEth);
    // The whole text is compared, so the order of the keys counts, and so does the fact that both
    // amounts are sent as strings: the quote's 12.5 becomes "12.5".
    EXPECT_EQ(SwapExecution::swapRequestRecord(p, *p.wulvarQuote, "ETH", "ULVAR").dump(),
              R"({"senderAddress":")" + kWallet + R"(","receiverAddress":")" + kWallet +
                  R"(","srcNetwork":"ETH","srcToken":"ETH","destNetwork":"ULVAR","destToken":"WULVAR","srcAmount":"2.5","destAmount":"12.5","txQuote":"q-7"})");
    p.wulvarQuote->quoteId = "";
    const Json empty = SwapExecution::swapRequestRecord(p, *p.wulvarQuote, "ETH", "ULVAR");
    // An empty quote id keeps its key and sends null. Dropping the key would leave eight.
    EXPECT_EQ(empty.object()->size(), 9u);
    EXPECT_TRUE(empty.find("txQuote")->isNull());
}

TEST(SwapWUlvarRecords, TheDebridgeRecordHasItsTwentyTwoKeys)
{
    SwapRig rig;
    SwapBundle bundle(R"({"ulvarChainId":4242424242,"wulvarAddress":"0x00000000000000000000000000000000000000aa"})");
    SwapExecution::Params p = wulvarParams(56, kUlvarChain, kEth);
    p.to.decimals = 0;
    p.wulvarQuote->expectedOutputUsd = 10;
    p.wulvarQuote->bridgeFeeUsd = 0.5;
    // A rate of zero must be written as "0" in toTokenUsdPrice, not left out or replaced.
    p.wulvarQuote->wulvarUsdRate = 0;
    const Json record = rig.swap->execution().wulvarDebridgeRecord(p, *p.wulvarQuote, "0xorder", "0xhash", "2500000000000000000");
    EXPECT_EQ(record.object()->size(), 22u);
    // kEth is a native coin without a contract address, so the record carries the constant that
    // stands for native coins.
    EXPECT_EQ(*record.find("fromTokenAddress")->string(), SwapConstants::nativeTokenAddress);
    EXPECT_EQ(*record.find("toTokenAddress")->string(), "0x00000000000000000000000000000000000000aa");
    EXPECT_EQ(*record.find("toAmount")->string(), "12500000000000000000"); // decimals 0 count as 18
    // The USD price of the sold side is the expected output and the bridge fee together: 10 + 0.5
    // = 10.5.
    EXPECT_EQ(*record.find("fromTokenUsdPrice")->string(), "10.5");
    EXPECT_EQ(*record.find("toTokenUsdPrice")->string(), "0");
    EXPECT_EQ(*record.find("deBridgeFeeUsd")->string(), "0.5");
    EXPECT_EQ(*record.find("fromNetworkChainId")->string(), "56");
    EXPECT_EQ(*record.find("initiatedTimeStamp")->string(), "");
}

TEST(SwapWUlvarRefusals, ADepositAddressOffTheListOrEmptyIsRefusedBeforeAnythingIsSigned)
{
    // Each row pairs the bundle's deposit list with the address the backend answers. In the "empty
    // answer" row the list itself contains an empty text, so membership alone would accept it and
    // emptiness has to be refused separately. A missing list and an empty one must both refuse,
    // not allow everything.
    struct Row {
        std::string name, deposits, answer;
    } rows[] = {
        {"off the list", R"([")" + kCustody + R"("])", kSigner},
        {"empty answer", R"([")" + kCustody + R"(",""])", ""},
        {"not an address", R"([")" + kCustody + R"("])", "0x12"},
        {"no list at all", "null", kSigner},
        {"custody off the list", R"([])", kSigner},
    };
    for (const auto& row : rows) {
        SwapRig rig;
        SwapBundle bundle(bundleWith(row.deposits));
        FakeServer node;
        rig.maker.reply("GET", kDepositPath, 200,
                        envelope(R"({"configMap":{"WULVAR_ETH_SWAP_SIGNER":")" + row.answer + R"("}})"));
        rig.swap->execution().setUlvarGasHooks({}, {});
        SwapExecution::Params p = wulvarParams(1, kUlvarChain, kEth);
        p.rpc = node.url();
        // The direct transfer and the deBridge order both pay the backend's deposit address, so
        // both must refuse it with the same error.
        for (bool debridge : {false, true}) {
            p.wulvarQuote->useDeBridge = debridge;
            // 2.5 coins in units of 18 decimals, the same amount as in the parameters. It is
            // filled in so that the deBridge pass is not stopped for a missing amount.
            p.payAmountWei = "2500000000000000000";
            try {
                rig.swap->execution().execute(p);
                ADD_FAILURE() << row.name;
            } catch (const SwapError& error) {
                EXPECT_EQ(std::string(error.what()), SwapExecution::depositRefused) << row.name;
            }
        }
        // The node was not contacted at all, not even for a nonce or a balance, so no transaction
        // can have gone out.
        EXPECT_TRUE(node.requests().empty()) << row.name;
        // The backend was not told of the swap either: the deposit check comes before the swap
        // request.
        EXPECT_EQ(requestsTo(rig.maker, kRequestPath), 0) << row.name;
    }
}

TEST(SwapWUlvarRefusals, ARefusedSwapRequestStopsBeforeTheChainIsAsked)
{
    for (const auto& hostile : hostileAnswers()) {
        // reply() is given a status, a body and a content type but no delay, so a case that
        // consists of being slow cannot be played here.
        if (hostile.delay.count() > 0) continue;
        SwapRig rig;
        SwapBundle bundle(bundleWith(R"([")" + kCustody + R"("])"));
        FakeServer node;
        rig.maker.reply("POST", kRequestPath, hostile.status, hostile.body, hostile.contentType);
        rig.swap->execution().setUlvarGasHooks({}, {});
        // The Ulvar chain is the source this time. The custody wallet is on the bundle's list, so
        // the run gets past the deposit check and as far as the swap request.
        SwapExecution::Params p = wulvarParams(kUlvarChain, 1, kUlvar);
        p.rpc = node.url();
        try {
            rig.swap->execution().execute(p);
            ADD_FAILURE() << hostile.name;
        } catch (const SwapError& error) {
            EXPECT_EQ(std::string(error.what()), SwapExecution::requestRefused) << hostile.name;
        }
        // The request comes before any call to the source chain, so a refusal costs the user
        // nothing.
        EXPECT_TRUE(node.requests().empty()) << hostile.name;
        // The request carried the sign-in's bearer.
        bool bearer = false;
        // The flag stays false when no such request arrived, so the check below also proves that
        // the request was sent.
        for (const auto& request : rig.maker.requests())
            if (request.path == kRequestPath) bearer = request.header("Authorization").rfind("Bearer ", 0) == 0;
        EXPECT_TRUE(bearer) << hostile.name;
    }
}

TEST(SwapUlvarTopup, ABalanceAtTheThresholdAsksAndOneAboveDoesNot)
{
    // The threshold of 0.1 itself still asks. NaN, infinity and a negative number are no usable
    // balances and count as too little, so a bad reading leads to a request, not to a swap without
    // gas.
    struct Row {
        double balance;
        bool asks;
    } rows[] = {{0.1, true}, {0.1000001, false}, {0, true}, {5, false}, {std::nan(""), true}, {double(INFINITY), true}, {-1, true}};
    for (const auto& row : rows) EXPECT_EQ(UlvarGasTopup::needsUlvarGasTopup(row.balance), row.asks) << row.balance;
}

TEST(SwapUlvarTopup, OnlyASuccessWithoutNoTransferRequiredStartsTheWait)
{
    // The body decides and not the HTTP status: a 500 with "success" inside starts the wait. The
    // status word must match exactly, as "SUCCESS" does not count, while "no transfer required" is
    // found in any case and within a longer message.
    struct Row {
        std::string name;
        int status;
        std::string body;
        int delays; // without an Ulvar node the wait runs its whole 20 s, every 2 s
    } rows[] = {
        {"success, no message", 200, R"({"status":"success"})", 10},
        {"success, sent", 200, R"({"status":"success","message":"Transferred 0.2"})", 10},
        {"no transfer required", 200, R"({"status":"success","message":"No Transfer Required for this wallet"})", 0},
        {"another status", 200, R"({"status":"failed","message":"sent"})", 0},
        {"status in capitals", 200, R"({"status":"SUCCESS"})", 0},
        {"null", 200, "null", 0},
        {"empty body", 200, "", 0},
        {"a bare text", 200, R"("success")", 0},
        {"a server error with success inside", 500, R"({"status":"success"})", 10},
    };
    for (const auto& row : rows) {
        TopupRig rig;
        rig.maker.reply("GET", kTopupPath, row.status, row.body);
        // The call returns nothing and must not throw, whatever the answer was. The number of
        // delays is what shows whether it waited: 20 s in steps of 2 s makes 10.
        rig.swap->gasTopup().ensureUlvarGasBeforeSwap(kWallet, keys(), 20, 2);
        // One request for each answer, good or bad: a refused top-up is not tried again.
        EXPECT_EQ(requestsTo(rig.maker, kTopupPath), 1) << row.name;
        EXPECT_EQ(rig.delays.load(), row.delays) << row.name;
    }
    for (const auto& hostile : hostileAnswers()) {
        TopupRig rig;
        rig.maker.reply("GET", kTopupPath, hostile.status, hostile.body, hostile.contentType);
        rig.swap->gasTopup().ensureUlvarGasBeforeSwap(kWallet, keys(), 20, 2);
        // None of the hostile answers may pass for a success and hold the swap up for 20 s.
        EXPECT_EQ(rig.delays.load(), 0) << hostile.name;
    }
}

TEST(SwapUlvarTopup, ANetworkFailureOrNoSignInEndsAtOnceAndAnEmptyWalletAsksNothing)
{
    {
        TopupRig rig;
        rig.maker.on("GET", kTopupPath, [](const httplib::Request&, httplib::Response&) { throw std::runtime_error("drop"); });
        // The failure must stay inside the call: an exception here would stop a swap whose wallet
        // may have enough gas.
        rig.swap->gasTopup().ensureUlvarGasBeforeSwap(kWallet, keys(), 20, 2);
        EXPECT_EQ(rig.delays.load(), 0);
    }
    {
        TopupRig rig;
        // The maker would answer with a success, so a request that slipped out would show in the
        // delays as well as in the request count.
        rig.maker.reply("GET", kTopupPath, 200, R"({"status":"success"})");
        // A signer that signs for no such account: no sign-in, so no request.
        rig.swap->gasTopup().ensureUlvarGasBeforeSwap(kWallet, WalletsSigner::of(Wallets{}), 20, 2);
        // The signer is a good one here, so the empty wallet alone has to hold the request back.
        rig.swap->gasTopup().ensureUlvarGasBeforeSwap("", keys(), 20, 2);
        EXPECT_EQ(requestsTo(rig.maker, kTopupPath), 0);
        EXPECT_EQ(rig.delays.load(), 0);
    }
}

TEST(SwapUlvarTopup, TheRequestCarriesOnlyTheBearerAndTheJsonHeaders)
{
    TopupRig rig;
    rig.maker.reply("GET", kTopupPath, 200, R"({"status":"success","message":"no transfer required"})");
    EXPECT_EQ(rig.swap->gasTopup().callTopup(kWallet, keys())->dump(), R"({"status":"success","message":"no transfer required"})");
    const auto& requests = rig.maker.requests();
    // The maker logs whatever reaches it, so the top-up has to be searched for and not taken by
    // position.
    auto request = std::find_if(requests.begin(), requests.end(), [](const auto& r) { return r.path == kTopupPath; });
    ASSERT_NE(request, requests.end());
    // The target includes a query string where the path does not. Their being equal shows that the
    // wallet address is not sent in the URL.
    EXPECT_EQ(request->target, kTopupPath);
    EXPECT_EQ(request->header("Accept"), "application/json");
    EXPECT_EQ(request->header("Content-Type"), "application/json;charset=UTF-8");
    EXPECT_EQ(request->header("Authorization").rfind("Bearer ", 0), 0u);
    // "Bearer " is 7 characters long, so anything above that means the token is not empty.
    EXPECT_GT(request->header("Authorization").size(), 7u);
}

TEST(SwapUlvarTopup, TwoCallersOfOneAddressInAnyCaseShareOneRequest)
{
    TopupRig rig;
    Gate gate;
    // The handler stops at the gate before it answers, which keeps the first request running for
    // as long as the test needs.
    rig.maker.on("GET", kTopupPath, [wait = gate.waiter()](const httplib::Request&, httplib::Response& response) {
        wait();
        response.set_content(R"({"status":"success","message":"sent"})", "application/json");
    });
    // The first caller signs in first, so the second finds its request running.
    auto first = std::async(std::launch::async, [&] { return rig.swap->gasTopup().callTopup(kWallet, keys()); });
    // Waits until the first request stands at the gate. Starting the second caller earlier would
    // leave open which of them sends the request.
    ASSERT_TRUE(gate.held(1));
    std::string lower = kWallet;
    // The unsigned char matters: tolower is undefined for a negative char.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    auto second = std::async(std::launch::async, [&] { return rig.swap->gasTopup().callTopup(lower, keys()); });
    // The answer is held until the second caller waits on the running request (or has sent its own).
    for (int i = 0; i < 20'000 && rig.swap->gasTopup().sharedTopups() == 0 && gate.arrived() == 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // One caller joined a running request, although its address is spelled in lower case: the
    // requests are told apart by address without regard to case.
    EXPECT_EQ(rig.swap->gasTopup().sharedTopups(), 1);
    EXPECT_EQ(gate.arrived(), 1);
    // The gate has to open before the two get() calls, which would otherwise wait for an answer
    // that is being held back.
    gate.open();
    const auto a = first.get();
    const auto b = second.get();
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->dump(), b->dump());
    EXPECT_EQ(requestsTo(rig.maker, kTopupPath), 1);
    // Once answered, the next call asks again.
    rig.swap->gasTopup().callTopup(lower, keys());
    // Only a running request is shared. Its answer is not kept, so a later top-up gets a fresh
    // one.
    EXPECT_EQ(requestsTo(rig.maker, kTopupPath), 2);
}

TEST(SwapUlvarTopup, WithoutAnUlvarNodeTheRequestGoesOutAndTheWaitRunsItsFullTime)
{
    TopupRig rig;
    rig.maker.reply("GET", kTopupPath, 200, R"({"status":"success"})");
    const auto start = rig.clock.now();
    rig.swap->gasTopup().ensureUlvarGasBeforeSwap(kWallet, keys(), 20, 2);
    EXPECT_EQ(requestsTo(rig.maker, kTopupPath), 1);
    // Ten delays of 2 s each move the manual clock by exactly the limit of 20 s.
    EXPECT_EQ(rig.clock.now() - start, std::chrono::seconds(20));
    // Without a wait, one request and no delay.
    rig.swap->gasTopup().requestUlvarGasTopupIfNeeded(kWallet, keys());
    EXPECT_EQ(requestsTo(rig.maker, kTopupPath), 2);
    EXPECT_EQ(rig.delays.load(), 10);
    // A pause of nothing still ends on time rather than asking the node without rest.
    rig.swap->gasTopup().ensureUlvarGasBeforeSwap(kWallet, keys(), 20, 0);
    // Ten more delays over another 20 s: a pause of 0 was run as steps of 2 s. Passing 0 on to the
    // delay would never move the manual clock, and the wait would not end.
    EXPECT_EQ(rig.delays.load(), 20);
    EXPECT_EQ(rig.clock.now() - start, std::chrono::seconds(40));
}

TEST(SwapPyrinFigures, TheDeadlineIsTheLatestBlocksTimeOrTheClocksAndThreeHundredSeconds)
{
    SwapRig rig; // the manual clock stands at 1,800,000,000 s
    FakeServer node;
    std::string block;
    // The handler reads block by reference, so each row below changes the next answer without a
    // new handler.
    node.on("POST", "/", [&](const httplib::Request& request, httplib::Response& response) {
        // A JSON-RPC reply has to carry the id of its request, so it is copied from the body.
        const auto id = nlohmann::json::parse(request.body)["id"];
        response.set_content(R"({"jsonrpc":"2.0","id":)" + id.dump() + R"(,"result":)" + block + "}", "application/json");
    });
    // A readable timestamp wins however far it is from the clock: 0x10 is 16, and 16 + 300 = 316.
    // A missing block, a missing timestamp, one that is no hex number or one sent as a JSON number
    // falls back to the clock: 1,800,000,000 + 300. The last row is 2^64 - 1, where adding 300 in
    // 64 bits would wrap around to 299, a deadline long past.
    struct Row {
        std::string block, deadline;
    } rows[] = {
        {R"({"number":"0x1","timestamp":"0x10"})", "316"},
        {R"({"number":"0x1"})", "1800000300"},
        {R"({"timestamp":"soon"})", "1800000300"},
        {R"({"timestamp":16})", "1800000300"},
        {"null", "1800000300"},
        {R"({"timestamp":"0xffffffffffffffff"})", "18446744073709551915"},
    };
    auto client = rig.swap->context().ulvarClient(node.url("/"));
    for (const auto& row : rows) {
        block = row.block;
        EXPECT_EQ(rig.swap->execution().pyrinDeadline(*client), row.deadline) << row.block;
    }
}
