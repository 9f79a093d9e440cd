// Swap execution without a chain: the big-number helpers, the endpoint and chain-id tables, the
// result's JSON, deBridge's hints and call data, the order look-ups' paths, the routes refused
// before anything is read or signed, and the maker's swap log on its background queue.
#include <gtest/gtest.h>

#include <thread>

#include "FakeServer.hpp"
#include "Encoding/Hex.hpp"
#include "KeySigner.hpp"
#include "Swap/ExtraChainBalances.hpp"
#include "SwapRig.hpp"

using namespace kovra;
using namespace kovra::test;

namespace {

// The log queue posts on a thread of its own: its records show up shortly after.
template <typename Condition>
bool eventuallyTrue(Condition condition)
{
    // Polls up to 10000 times, 2 ms apart, so a condition that stays false costs at least 20
    // seconds before the caller's assertion fails, while a true one returns at once.
    for (int i = 0; i < 10000; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // One last look after the final sleep, so a record that arrives during that sleep still
    // counts.
    return condition();
}

// Both helpers dereference the parse result unchecked, so they take well-formed literals; text
// that does not parse has no value to dereference.
UIntBytes bytes(std::string_view hexDigits) { return UIntBytes::fromBigEndian(*fromHex(hexDigits)); }
UIntBytes number(std::string_view decimal) { return *UIntBytes::fromText(decimal); }

// The empty address goes with the native flag: the coin has no contract, and the log test below
// expects it to be recorded as the zero address.
const SwapToken kEth{18, true, std::nullopt, "Ether", "ETH", ""};
const SwapToken kUsdc{6, false, std::nullopt, "USD Coin", "USDC", "0xA0b86991c6218b36c1d19D4a2e9Eb0cE3606eB48"};

// Builds a swap of 1.5 of the sold token with a real signer behind it. Tests change single fields
// of the returned copy when a case needs something else.
SwapExecution::Params params(int64_t from, int64_t to, const SwapToken& sold = kEth, const SwapToken& bought = kUsdc)
{
    SwapExecution::Params p(from, to, sold, bought, "1.5", "0xf39Fd6e51aad88F6F4ce6aB8827279cffFb92266",
                          std::make_shared<WalletsSigner>(
                              signerOf("0xac0974bec39a17e36ba4a6b4d238ff944bacb478cbed5efcae784d7bf4f2ff80")));
    // This is the 1.5 above in base units at 18 decimals, 1.5 × 10^18. It suits kEth; a caller
    // that sells a token with other decimals has to set it anew.
    p.payAmountWei = "1500000000000000000";
    return p;
}

} // namespace

TEST(SwapExecutionMaths, CompareReadsTheBytesAsNumbers)
{
    // Leading zeros must not count, so 0005 equals 05. Length matters before the bytes do: 0100 is
    // 256 and beats ff, 255, although its first byte is smaller. The last row sets 2^256 - 1
    // against 2^256 - 2, which differ in the lowest byte alone.
    struct Row {
        UIntBytes a, b;
        int expected;
    } rows[] = {
        {bytes("0005"), bytes("05"), 0},
        {bytes("0100"), bytes("ff"), 1},
        {UIntBytes(), UIntBytes(), 0},
        {bytes("ff"), bytes("0100"), -1},
        {bytes("05"), bytes("06"), -1},
        {bytes("0107"), bytes("0106"), 1},
        {number("115792089237316195423570985008687907853269984665640564039457584007913129639935"),
         number("115792089237316195423570985008687907853269984665640564039457584007913129639934"), 1},
    };
    for (const auto& row : rows)
        EXPECT_EQ(SwapExecution::compare(row.a, row.b), row.expected) << row.a.description() << " vs " << row.b.description();
}

TEST(SwapExecutionMaths, MultiplyIsExactAndRoundsDown)
{
    // Each row is a × m / d with the remainder dropped: 1000000 × 9900 / 10000 is 990000, and 999
    // × 1 / 1000 is 0. The last row starts at 2^128 and multiplies by 10000 before it divides by
    // 3, so the product needs more than 128 bits; dividing first would lose the remainder and
    // change the result.
    struct Row {
        std::string a;
        uint64_t m, d;
        std::string expected;
    } rows[] = {
        {"1000000", 9900, 10000, "990000"},
        {"999", 1, 1000, "0"},
        {"0", 9900, 10000, "0"},
        {"1", 10000, 10000, "1"},
        {"12345678901234567890123456789", 9999, 10000, "12344444333344444433334444443"},
        {"340282366920938463463374607431768211456", 10000, 3, "1134274556403128211544582024772560704853333"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(SwapExecution::multiply(number(row.a), row.m, row.d).description(), row.expected) << row.a;
}

TEST(SwapExecutionEndpoints, RpcForGivesTheTablesAddressOrNamesTheChain)
{
    SwapRig rig;
    // Chain 56 is in the table with an empty address and chain 1 with a real one, which lets the
    // loop below show that an empty entry counts as no entry.
    SwapService swap(SwapEndpoints{rig.maker.url(), {{1, "https://eth.invalid"}, {56, ""}}}, nullptr, rig.session, rig.clock);
    EXPECT_EQ(swap.execution().rpcFor(1), "https://eth.invalid");
    // The three ids fail for two reasons, 56 for its empty address and the others for having no
    // entry, and must give the same message with their own number in it.
    for (int64_t chainId : {int64_t{56}, int64_t{137}, int64_t{100000019}}) {
        try {
            swap.execution().rpcFor(chainId);
            // Reached when rpcFor returned instead of throwing. A plain failure note lets the loop
            // go on to the other chains.
            ADD_FAILURE() << chainId;
        } catch (const SwapError& error) {
            EXPECT_EQ(std::string(error.what()),
                      "Swapping from this network isn't supported yet (no RPC for chain " + std::to_string(chainId) + ").");
        }
    }
}

TEST(SwapExecutionResult, JsonHasTheRouteKeysAndOnlyWhatIsPresent)
{
    // The rows compare the dumped text, so they fix the order of the keys as well as their
    // presence. The hash and the swap type are written even when the hash is empty; pending
    // appears when it is true, and the other keys when their optional holds a value.
    struct Row {
        SwapExecution::Result result;
        std::string json;
    } rows[] = {
        {{"0xaa", SwapType::debridgeSameChain, std::nullopt, std::nullopt, false, std::nullopt},
         R"({"hash":"0xaa","swapType":"DEBRIDGE_SAME_CHAIN"})"},
        {{"0xbb", SwapType::debridgeCrossChain, "0xorder", std::nullopt, false, std::nullopt},
         R"({"hash":"0xbb","swapType":"DEBRIDGE_CROSS_CHAIN","orderId":"0xorder"})"},
        {{"0xcc", SwapType::wulvarSwap, "0xorder", "q-1", false, std::nullopt},
         R"({"hash":"0xcc","swapType":"WULVAR_SWAP","orderId":"0xorder","quoteId":"q-1"})"},
        {{"0xdd", SwapType::ulvarPyrinDex, std::nullopt, std::nullopt, true, std::nullopt},
         R"({"hash":"0xdd","swapType":"ULVAR_PYRIN_DEX","pending":true})"},
        {{"0xee", SwapType::wulvarSwap, std::nullopt, "q-2", false, "Not confirmed."},
         R"({"hash":"0xee","swapType":"WULVAR_SWAP","quoteId":"q-2","notice":"Not confirmed."})"},
        {{"", SwapType::unsupported, std::nullopt, std::nullopt, false, std::nullopt}, R"({"hash":"","swapType":"UNSUPPORTED"})"},
    };
    for (const auto& row : rows) EXPECT_EQ(row.result.json().dump(), row.json);
    // The two results differ in the pending flag alone, so equality has to take that flag into
    // account.
    EXPECT_NE((SwapExecution::Result{"0xaa", SwapType::debridgeSameChain, {}, {}, false, {}}),
              (SwapExecution::Result{"0xaa", SwapType::debridgeSameChain, {}, {}, true, {}}));
}

TEST(SwapExecutionSteps, TheGasHintIsDoubledOnlyWhenItIsABoundedDecimalText)
{
    // A usable hint is a JSON text of digits, and its double is the limit: "150000" gives 300000.
    // The bound is on the hint itself, since 15000000 passes and 15000001 does not. The two
    // longest rows are 2^64 - 1, whose double would wrap in 64 bits, and a number that does not
    // fit 64 bits at all.
    struct Row {
        Json hint;
        std::optional<uint64_t> expected;
    } rows[] = {
        {Json("150000"), 300000},
        {Json(150000), std::nullopt},
        {Json("abc"), std::nullopt},
        {Json(""), std::nullopt},
        {Json("-1"), std::nullopt},
        {Json(" 150000"), std::nullopt},
        {Json("15000000"), 30000000},
        {Json("15000001"), std::nullopt},
        {Json("18446744073709551615"), std::nullopt},
        {Json("99999999999999999999999"), std::nullopt},
        {Json(), std::nullopt},
    };
    for (const auto& row : rows) {
        auto limit = SwapExecution::gasLimitFromHint(&row.hint);
        EXPECT_EQ(limit.has_value(), row.expected.has_value()) << row.hint.dump();
        // Both sides are checked before they are dereferenced, because the expectation above does
        // not stop the test when one of them is empty.
        if (limit && row.expected) {
            EXPECT_EQ(*limit, UIntBytes(*row.expected)) << row.hint.dump();
        }
    }
    // A null pointer stands for a hint that is absent, next to the JSON null in the table; neither
    // gives a limit.
    EXPECT_FALSE(SwapExecution::gasLimitFromHint(nullptr));
}

TEST(SwapExecutionSteps, CallDataAndTheERC20Calls)
{
    // The first two characters are dropped without a look at what they are, which is why the XX
    // row below gives the same bytes as this one.
    EXPECT_EQ(hex(SwapExecution::debridgeCallData("0xabcd")), "abcd");
    EXPECT_EQ(hex(SwapExecution::debridgeCallData("XXabcd")), "abcd");
    EXPECT_EQ(hex(SwapExecution::debridgeCallData("0x")), "");
    // Three digits cannot form whole bytes. Such text gives empty call data and no error, as do
    // the non-hex digits and the empty text below.
    EXPECT_EQ(hex(SwapExecution::debridgeCallData("0xabc")), "");
    EXPECT_EQ(hex(SwapExecution::debridgeCallData("0xzz")), "");
    EXPECT_EQ(hex(SwapExecution::debridgeCallData("")), "");

    const std::string owner = "0xf39Fd6e51aad88F6F4ce6aB8827279cffFb92266";
    const std::string spender = "0xeF4fB24aD0916217251F553c0596F8Edc630EB66";
    // The layout is a 4-byte selector followed by one 32-byte word for each argument. An address
    // has 20 bytes, so 12 zero bytes stand before it, and the mixed case of the input text leaves
    // no trace in the bytes.
    EXPECT_EQ(hex(SwapExecution::allowanceData(owner, spender)),
              "dd62ed3e000000000000000000000000f39fd6e51aad88f6f4ce6ab8827279cfffb92266"
              "000000000000000000000000ef4fb24ad0916217251f553c0596f8edc630eb66");
    // The amount is decimal text in base units and becomes a big-endian 32-byte word: 1500000 is
    // 0x16e360.
    EXPECT_EQ(hex(SwapExecution::approveData(spender, "1500000")),
              "095ea7b3000000000000000000000000ef4fb24ad0916217251f553c0596f8edc630eb66"
              "000000000000000000000000000000000000000000000000000000000016e360");
    // This is 2^256, one more than the largest value a 32-byte word can hold, so it must be
    // refused and not cut down to zero.
    const std::string tooBig = "115792089237316195423570985008687907853269984665640564039457584007913129639936";
    // The message repeats the refused text as it was given, so for the empty text it ends right
    // after the space.
    for (const std::string& text : {std::string("abc"), std::string("-1"), std::string("1.5"), std::string(""), tooBig}) {
        try {
            SwapExecution::approveData(spender, text);
            ADD_FAILURE() << text;
        } catch (const SwapError& error) {
            EXPECT_EQ(std::string(error.what()), "bad uint " + text);
        }
    }
}

TEST(SwapExecutionSteps, TheTimeOutNamesTheRealLimit)
{
    // The number is printed without needless decimals, and the unit is singular for exactly 1: 60
    // gives "60 seconds" and 2.5 keeps its fraction.
    EXPECT_EQ(SwapExecution::timeoutMessage(60), "Swap timed out after 60 seconds. Please try again.");
    EXPECT_EQ(SwapExecution::timeoutMessage(1), "Swap timed out after 1 second. Please try again.");
    EXPECT_EQ(SwapExecution::timeoutMessage(2.5), "Swap timed out after 2.5 seconds. Please try again.");
}

TEST(SwapExecutionSettings, TheBundleMapsEveryDebridgeIdOfTheEndpointTableToItsEvmChain)
{
    // The bundle is read from the real settings file and not passed to the calls below. They are
    // static and look up the settings in force, so it has to be constructed before them.
    SwapBundle bundle(std::string(std::istreambuf_iterator<char>(std::ifstream(KOVRA_BUNDLE_FILE).rdbuf()), {}));
    // Walking the endpoint table itself means that an id added there without a mapping in the
    // bundle fails here, named by its swap id.
    for (const auto& [publicId, swapId] : ExtraChainBalances::swapIds())
        EXPECT_EQ(SwapExecution::evmChainId(swapId), publicId) << swapId;
    // Ids that already are the EVM chain's own pass through the mapping unchanged.
    for (int64_t chainId : {int64_t{1}, int64_t{56}, int64_t{42161}}) EXPECT_EQ(SwapExecution::evmChainId(chainId), chainId);
    // deBridge's DLN source is allowed on the main chains, and nothing on a chain without a list.
    EXPECT_TRUE(SwapExecution::allowedDebridgeContract(1, "0xef4fb24ad0916217251f553c0596f8edc630eb66"));
    // A well-formed address that is not on chain 1's list is refused, so the chain having a list
    // is not enough.
    EXPECT_FALSE(SwapExecution::allowedDebridgeContract(1, "0x0000000000000000000000000000000000000001"));
    // The address is the one allowed on chain 1, so the refusal comes from the chain alone: a
    // missing list allows nothing.
    EXPECT_FALSE(SwapExecution::allowedDebridgeContract(777, "0xeF4fB24aD0916217251F553c0596F8Edc630EB66"));
}

TEST(SwapExecutionSettings, TheAllowListFailsClosed)
{
    // Chain 56 has a list with one usable address beside a text that is no address and a number.
    // Chain 1 has the address as a bare text where a list belongs.
    SwapBundle bundle(R"({"ulvarChainId":4242424242,"debridgeContracts":{"56":["0xeF4fB24aD0916217251F553c0596F8Edc630EB66",
        "not an address", 7],"1":"0xeF4fB24aD0916217251F553c0596F8Edc630EB66"}})");
    // The bad entries beside it do not spoil the usable one, and the comparison ignores letter
    // case, even that of the 0X prefix.
    EXPECT_TRUE(SwapExecution::allowedDebridgeContract(56, "0xEF4FB24AD0916217251F553C0596F8EDC630EB66"));
    // This text matches a list entry letter for letter and is still refused, because it is not an
    // address.
    EXPECT_FALSE(SwapExecution::allowedDebridgeContract(56, "not an address"));
    EXPECT_FALSE(SwapExecution::allowedDebridgeContract(56, ""));
    EXPECT_FALSE(SwapExecution::allowedDebridgeContract(1, "0xeF4fB24aD0916217251F553c0596F8Edc630EB66")); // no list
    EXPECT_EQ(SwapExecution::evmChainId(100000019), 100000019); // no table: ids as they are
}

TEST(SwapExecutionRoutes, KindsThisBuildCannotRunFailBeforeAnyRequest)
{
    SwapRig rig;
    FakeServer debridge;
    // The same fake server is the RPC of chain 1 and the deBridge endpoint, so a request on either
    // path would show up in its list of requests.
    SwapService swap(SwapEndpoints{rig.maker.url(), {{1, debridge.url()}}, debridge.url()}, nullptr, rig.session, rig.clock);
    swap.execution().setUlvarGasHooks({}, {});
    // The error depends on the two chains. A route with kUlvarChain on one side fails for its
    // missing quote, a route with it on both sides counts as unsupported, and one unknown chain is
    // enough to refuse a route.
    struct Row {
        int64_t from, to;
        std::string_view error;
    } rows[] = {
        {999999, 888888, SwapConstants::unsupportedNetwork},
        {1, 888888, SwapConstants::unsupportedNetwork},
        // A WUlvar route without its quote, and the Pyrin route of a bundle that names no router.
        {1, kUlvarChain, SwapExecution::wulvarQuoteMissing},
        {kUlvarChain, 56, SwapExecution::wulvarQuoteMissing},
        {kUlvarChain, kUlvarChain, SwapConstants::unsupportedNetwork},
    };
    for (const auto& row : rows) {
        try {
            swap.execution().execute(params(row.from, row.to));
            ADD_FAILURE() << row.from << " → " << row.to;
        } catch (const SwapError& error) {
            EXPECT_EQ(std::string(error.what()), row.error) << row.from << " → " << row.to;
        }
    }
    // Checked after the whole table, so a request made by any of the rows would fail it.
    EXPECT_TRUE(debridge.requests().empty());
}

TEST(SwapExecutionOrders, IdsAndHashesAreOnePercentEncodedSegment)
{
    SwapRig rig;
    FakeServer debridge;
    SwapService swap(SwapEndpoints{rig.maker.url(), {}, debridge.url()}, nullptr, rig.session, rig.clock);
    // The results are ignored here, as no reply was set up for these paths. What counts is the
    // path each call asks for.
    swap.execution().orderIdFromTx("0xab/../x?y=1");
    swap.execution().orderStatus("a/b#c");
    swap.execution().orderStatus("https://elsewhere.invalid/x");
    // An assertion that ends the test, because the lines below index into the list.
    ASSERT_EQ(debridge.requests().size(), 3u);
    // Dots stay as they are, but with the slashes around them encoded they are part of one segment
    // and do not climb to a parent path.
    EXPECT_EQ(debridge.requests()[0].target, "/dln/tx/0xab%2F..%2Fx%3Fy%3D1/order-ids");
    EXPECT_EQ(debridge.requests()[1].target, "/dln/order/a%2Fb%23c/status");
    // A whole web address used as an id stays inside the path, so the request still reaches the
    // configured server.
    EXPECT_EQ(debridge.requests()[2].target, "/dln/order/https%3A%2F%2Felsewhere.invalid%2Fx/status");
}

TEST(SwapExecutionOrders, AnythingButAListOfTextsIsNoOrderIdAndAFailedStatusIsNone)
{
    SwapRig rig;
    FakeServer debridge;
    SwapService swap(SwapEndpoints{rig.maker.url(), {}, debridge.url()}, nullptr, rig.session, rig.clock);
    // The first id wins when there are several. The last row has a well-formed body under status
    // 500, so the status decides before the body is looked at.
    struct Row {
        int status;
        std::string body;
        std::optional<std::string> id;
    } rows[] = {
        {200, R"({"orderIds":["0x01","0x02"]})", "0x01"},
        {200, R"({"orderIds":[]})", std::nullopt},
        {200, R"({})", std::nullopt},
        {200, R"({"orderIds":"0x01"})", std::nullopt},
        {200, R"({"orderIds":[1]})", std::nullopt},
        {200, R"([1])", std::nullopt},
        {200, "not json", std::nullopt},
        {500, R"({"orderIds":["0x01"]})", std::nullopt},
    };
    for (const auto& row : rows) {
        // Every row sets the reply of the same path anew, so a case does not see the body of the
        // one before it.
        debridge.reply("GET", "/dln/tx/0xhash/order-ids", row.status, row.body);
        EXPECT_EQ(swap.execution().orderIdFromTx("0xhash"), row.id) << row.body;
    }
    // The body is valid JSON, yet a 404 must not pass for an order's status.
    debridge.reply("GET", "/dln/order/0xid/status", 404, R"({"errorCode":404})");
    EXPECT_FALSE(swap.execution().orderStatus("0xid"));
}

TEST(SwapExecutionLog, TheInitiateRecordHasItsSeventeenKeysAndOptionalOnesOnlyWhenPresent)
{
    SwapRig rig;
    auto p = params(1, 56, kEth, kUsdc);
    // The bought token loses its address here, so the record must show the zero address for it,
    // just as for the sold coin.
    p.to.tokenAddress = "";
    rig.swap->execution().logInitiate(p, "0xorder", "0xhash", "1500000000000000000", "990000", std::nullopt, std::nullopt, 0);
    // The record comes from the queue's thread, hence the wait. It is asserted, since the next
    // line takes the first element of the list.
    ASSERT_TRUE(eventuallyTrue([&] { return rig.state.records("swap.debridge.initiated").size() == 1; }));
    const Json record = *rig.state.records("swap.debridge.initiated")[0].find("body");
    // Comparing the whole text fixes the order of the keys too. The three USD keys are absent,
    // because both fee arguments and the estimated output were left without a value.
    EXPECT_EQ(record.dump(),
              R"({"orderId":"0xorder","txHash":"0xhash","srcChainId":1,"dstChainId":56,"srcNetworkSymbol":"ETH",)"
              R"("dstNetworkSymbol":"BSC","srcTokenSymbol":"ETH",)"
              R"("srcTokenAddress":"0x0000000000000000000000000000000000000000","srcTokenDecimal":18,)"
              R"("srcAmount":"1500000000000000000","dstTokenSymbol":"USDC",)"
              R"("dstTokenAddress":"0x0000000000000000000000000000000000000000","dstTokenDecimal":6,)"
              R"("dstEstimatedAmount":"990000","sourceAddress":"0xf39Fd6e51aad88F6F4ce6aB8827279cffFb92266",)"
              R"("destinationAddress":"0xf39Fd6e51aad88F6F4ce6aB8827279cffFb92266","isWulvarSwap":0})");

    p.estimatedOutputUsd = 1.25;
    // The two fees passed here and the output value set above add three keys to the seventeen,
    // which makes the 20 checked below.
    rig.swap->execution().logInitiate(p, "0xorder2", "0xhash2", "1", "2", 0.5, 0.0, 1);
    ASSERT_TRUE(eventuallyTrue([&] { return rig.state.records("swap.debridge.initiated").size() == 2; }));
    const Json second = *rig.state.records("swap.debridge.initiated")[1].find("body");
    EXPECT_EQ(second.object()->size(), 20u);
    EXPECT_EQ(second.find("dstAmountUsd")->dump(), "1.25");
    EXPECT_EQ(second.find("protocolFeeUsd")->dump(), "0.5");
    // A fee of 0.0 is a value and not an absence, so its key is written.
    EXPECT_EQ(second.find("gasEstimateUsd")->dump(), "0");
    EXPECT_EQ(second.find("isWulvarSwap")->dump(), "1");
}

TEST(SwapExecutionLog, TheCompleteRecordFollowsFiveSecondsLaterWithTheTimeOfPosting)
{
    SwapRig rig;
    std::vector<double> waits;
    // The delay runs on the queue's thread while the test reads the list from its own, so both
    // sides take this lock.
    std::mutex lock;
    // Replaces the real wait: it notes the seconds and moves the rig's clock on by as much, 5
    // seconds being 5000 ms, so the test does not have to sit them out.
    rig.swap->setDelay([&](double seconds) {
        std::lock_guard guard(lock);
        waits.push_back(seconds);
        rig.clock.advance(std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000)));
    });
    rig.swap->execution().logCompleteLater("0xfill");
    ASSERT_TRUE(eventuallyTrue([&] { return rig.state.records("swap.debridge.completed").size() == 1; }));
    // The time ends in 5 because the clock is read after the delay has moved it; a time taken when
    // the record was queued would be five seconds less. The one hash given serves as both the
    // order id and the fulfilling hash.
    EXPECT_EQ(rig.state.records("swap.debridge.completed")[0].find("body")->dump(),
              R"({"orderId":"0xfill","fulfilledTxHash":"0xfill","fulfilledTimestamp":1800000005})");
    std::lock_guard guard(lock);
    EXPECT_EQ(waits, (std::vector<double>{5}));
}

TEST(SwapExecutionLog, AFailedPostIsDroppedAndTheQueueGoesOn)
{
    SwapRig rig;
    // The maker refuses this one path, so the initiate record fails while the completed one can
    // still get through.
    rig.maker.reply("POST", "/api/v2/debridge-swap/ulvar_postDeBridgeSwapInitiate", 500, "");
    rig.swap->setDelay([](double) {});
    auto p = params(1, 56);
    // The post happens on the queue's thread, so its failure must not reach the caller as an
    // exception.
    EXPECT_NO_THROW(rig.swap->execution().logInitiate(p, "0xo", "0xh", "1", "1", std::nullopt, std::nullopt, 0));
    rig.swap->execution().logCompleteLater("0xh");
    // This record was queued second, so its arrival shows that the failed post did not end the
    // queue.
    ASSERT_TRUE(eventuallyTrue([&] { return rig.state.records("swap.debridge.completed").size() == 1; }));
    EXPECT_TRUE(rig.state.records("swap.debridge.initiated").empty());
}

TEST(SwapExecutionLog, TheQueueEndsWithTheServiceWithoutSendingWhatWaits)
{
    SwapRig rig;
    // Atomic, as the queue's thread sets it and the test's thread polls it.
    std::atomic<bool> waiting{false};
    // A wait that lasts until the queue's token is cancelled, as the default one does at quit.
    rig.swap->setDelay([&](double) {
        // Set before the loop, so the test knows that the queue is inside its wait and not still
        // on the way to it.
        waiting = true;
        while (!CancelToken::current().isCancelled()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    });
    rig.swap->execution().logCompleteLater("0xh");
    // Without this the service could be gone before the record's wait began, and the test would
    // pass without having tried a running wait.
    ASSERT_TRUE(eventuallyTrue([&] { return waiting.load(); }));
    // The loop in the delay has no way out but the cancelled token, so destroying the service has
    // to cancel it. The record behind the wait is then dropped and not posted early.
    rig.swap.reset();
    EXPECT_TRUE(rig.state.records("swap.debridge.completed").empty());
}
