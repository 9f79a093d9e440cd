// Route choice, integer units and quantities, hashes, gas and the ERC-20 call data of a deposit,
// the call data and units checked against ethers and BigInt.
#include <gtest/gtest.h>

#include "Encoding/JS.hpp"
#include "Encoding/Json.hpp"
#include "TestSupport.hpp"
#include "Vantri/VantriDeposit.hpp"
#include "Vantri/VantriNewPositionEncoding.hpp"
#include "Vantri/VantriNewPositionRoute.hpp"

using namespace kovra;
using namespace kovra::VantriNewPosition;

namespace {

// JSON text of a loose value; "absent" for none.
Json loose(const std::string& text) { return Json::parse(text, {.allowFragments = true}); }

// The function gets a null pointer for "absent" and a pointer to a JSON null for "null", two cases
// the engine can tell apart. The value lives only in this call, so the result must not point into
// it. Both returns must also have the same type, because the return type is deduced.
template <typename Function>
auto onLoose(Function function, const std::string& text)
{
    if (text == "absent") return function(nullptr);
    Json value = loose(text);
    return function(&value);
}

// Expected results are read from a file and not computed here, so the code under test is not
// measured against itself.
Json depositFixture() { return Json::parse(test::readFile(KOVRA_FIXTURES_DIR "/vantri/deposit.json")); }

// The one name fills the network's last three texts and networkId, so a test need not care which
// of them the route reads. Tests set isNative or depositMethod themselves where a case depends on
// it.
Asset on(const std::string& network, const std::string& address = "")
{
    Asset asset;
    asset.network = {"", network, network, network};
    asset.networkId = network;
    asset.address = address;
    return asset;
}

// The "encoded " prefix keeps a result and a refusal apart, so that one table can hold both. Only
// Failure is caught; another exception type escapes and fails the test.
std::string failureOf(std::string_view signature, const std::vector<CallValue>& values)
{
    try {
        return "encoded " + encodeCall(signature, values);
    } catch (const Failure& failure) {
        return failure.message();
    }
}

// Mixed case on purpose: the encoded words and the storage key below must hold it in lower case.
const std::string spender = "0x5aAeb6053F3E94C9b9A09f33669435E7Ef1BeAed";

} // namespace

TEST(DepositRoute, ChoosesTheFlow)
{
    // The capitals, the dash and the trailing space must not matter: this mode has to count as
    // brisel_seeker. An exact comparison would send these plans to the router.
    const std::vector<PlanItem> brisel = {{100, "Brisel", "Brisel-Seeker ", 100}};
    const std::vector<PlanItem> two = {{50, "Brisel", "brisel_seeker", 50}, {50, "Ultra Safe", "ultra_safe", 50}};
    const std::vector<PlanItem> ultra = {{100, "Ultra Safe", "ultra_safe", 100}};
    Asset collateral = on("eth");
    collateral.depositMethod = "transfer";
    Asset native = on("arbitrum");
    native.isNative = true;
    struct Case {
        std::string name;
        Asset asset;
        std::vector<PlanItem> plan;
        bool debridge;
        Route route;
    };
    // The order of the decisions shows where two rules meet. Collateral wins even with two plan
    // items and debridge off. Debridge off gives the router even on ulvar. On arbitrum a native
    // asset goes to the router, and the two token addresses choose between the direct and the swap
    // route; the first is in capitals, so it is matched without regard to case. A network without
    // a rule of its own takes the bridge.
    const Case cases[] = {
        {"collateral, any plan", collateral, two, false, Route::collateral},
        {"two items", on("bsc"), two, true, Route::router},
        {"no items", on("bsc"), {}, true, Route::router},
        {"not brisel", on("bsc"), ultra, true, Route::router},
        {"debridge off", on("ulvar"), brisel, false, Route::router},
        {"empty network", on(""), brisel, true, Route::router},
        {"ulvar", on("ulvar"), brisel, true, Route::briselUlvarDirect},
        {"native on arbitrum", native, brisel, true, Route::router},
        {"arbitrum usdc", on("arbitrum", "0xAF88D065E77C8CC2239327C5EDB3A432268E5831"), brisel, true, Route::briselHubDirect},
        {"arbitrum usdt", on("arbitrum", "0xFd086bC7CD5C481DCC9C85ebE478A1C0b69FCbb9"), brisel, true, Route::briselHubSwap},
        {"bsc", on("bsc"), brisel, true, Route::briselBridge},
        {"unknown network", on("solana"), brisel, true, Route::briselBridge},
    };
    for (const auto& c : cases) EXPECT_EQ(rawValue(c.route), rawValue(route(c.asset, c.plan, c.debridge))) << c.name;
    // Each route must survive the way to its text and back. The reading is exact: a capital letter
    // or an empty text gives no route, not a default one.
    for (auto r : {Route::collateral, Route::briselBridge, Route::briselHubDirect, Route::briselUlvarDirect,
                   Route::briselHubSwap, Route::router})
        EXPECT_EQ(r, routeFromRaw(rawValue(r)));
    EXPECT_FALSE(routeFromRaw("Router"));
    EXPECT_FALSE(routeFromRaw(""));
}

TEST(DepositUnits, RawAmounts)
{
    struct Case {
        std::string amount, decimals, raw;
    };
    // Surplus digits are cut, not rounded: 0.1234567 with 6 decimals is 123456. Decimals that are
    // absent, not a number or negative count as 0, and 2.7 counts as 2. A number whose text has an
    // exponent, such as 1e-7 or 1e21, gives 0. Each side of the first dot is read alone: "abc.5"
    // keeps its 5, and "1.2.3" keeps only the 1, giving 100. A decimals value of 100000 gives 0
    // and not a giant power of ten.
    const Case cases[] = {
        {"1.5", "6", "1500000"},         {R"("1.5")", "6", "1500000"},     {R"("0.1234567")", "6", "123456"},
        {R"(".5")", "2", "50"},          {R"("1.")", "2", "100"},           {R"("-1.5")", "2", "-150"},
        {R"("-0.0")", "18", "0"},        {"absent", "6", "0"},              {"null", "6", "0"},
        {R"("12.9")", "absent", "12"},   {R"("12.9")", R"("x")", "12"},     {R"("12.9")", "0.9", "12"},
        {R"("12.9")", "-3", "12"},       {R"("12.9")", "2.7", "1290"},      {R"("12.9")", R"("2")", "1290"},
        {"1e-7", "18", "0"},             {"1e21", "0", "0"},                {"0.000001", "6", "1"},
        {R"(" 2.5 ")", "1", "25"},       {R"("abc.5")", "1", "5"},          {R"("1.2.3")", "2", "100"},
        {R"("1.abc")", "3", "1000"},     {R"("0x10")", "0", "16"},          {R"("")", "2", "0"},
        {"true", "0", "0"},              {R"("1.5")", "100000", "0"},
    };
    for (const auto& c : cases) {
        // Both values need names because toRawAmount takes pointers. For "absent" the pointer is
        // null and the empty Json made here goes unused.
        Json amount = c.amount == "absent" ? Json() : loose(c.amount);
        Json decimals = c.decimals == "absent" ? Json() : loose(c.decimals);
        EXPECT_EQ(c.raw, toRawAmount(c.amount == "absent" ? nullptr : &amount, c.decimals == "absent" ? nullptr : &decimals))
            << c.amount << " with " << c.decimals;
    }
    auto fixture = depositFixture();
    // Without this floor an empty or shortened fixture would pass, since the loop would have
    // nothing to compare.
    ASSERT_GE(fixture.find("rawAmounts")->size(), 100u);
    for (const auto& c : *fixture.find("rawAmounts")->array()) {
        EXPECT_EQ(*c.find("raw")->string(), toRawAmount(c.find("amount"), c.find("decimals")))
            << *c.find("amount")->string() << " with " << JS::string(c.find("decimals"));
    }
}

TEST(DepositUnits, HexQuantities)
{
    struct Case {
        std::string value, hex;
    };
    // Text that starts with 0x passes through untouched, capitals and even "0xzz" included, so
    // this conversion does not validate hex. Decimal text is trimmed and converted, " 16 " to
    // 0x10. What is no plain integer gives 0x0: a fraction, letters, or 1e21 with its exponent.
    const Case cases[] = {
        {"absent", "0x0"},   {"null", "0x0"},       {R"("")", "0x0"},          {R"("255")", "0xff"},
        {"1000000", "0xf4240"}, {R"("0XAbC")", "0XAbC"}, {R"("0xzz")", "0xzz"}, {R"("abc")", "0x0"},
        {"1e21", "0x0"},     {R"(" 16 ")", "0x10"}, {"0", "0x0"},             {R"("1.5")", "0x0"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.hex, onLoose(toHexQuantity, c.value)) << c.value;
    auto fixture = depositFixture();
    for (const auto& c : *fixture.find("hexQuantities")->array())
        EXPECT_EQ(*c.find("hex")->string(), toHexQuantity(c.find("value"))) << *c.find("value")->string();
}

TEST(DepositChain, HashesAndGas)
{
    const std::string a(64, 'a'), b(64, 'b');
    struct Case {
        std::string value;
        std::optional<std::string> hash;
    };
    // The search goes down into objects and arrays and trims spaces. In the second case b comes
    // first in the text, yet the hash under a is taken, so the order of writing does not decide.
    // Sixty-three digits or a capital 0X make no hash, and numbers and booleans are passed over.
    const Case cases[] = {
        {R"({"outer":{"inner":"0x)" + a + R"("}})", "0x" + a},
        {R"({"b":"0x)" + b + R"(","a":"0x)" + a + R"("})", "0x" + a},
        {R"([0,"x",["  0x)" + b + R"(\n"]])", "0x" + b},
        {R"("0x)" + a.substr(1) + R"(")", std::nullopt},
        {R"("0X)" + a + R"(")", std::nullopt},
        {R"("")", std::nullopt},
        {"0", std::nullopt},
        {"null", std::nullopt},
        {"absent", std::nullopt},
        {R"({"a":1,"b":true})", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(c.hash, onLoose(unwrapTxHash, c.value)) << c.value;
    Json padded(" 0x" + a + "\t");
    EXPECT_TRUE(isTxHash(&padded));
    Json number(5);
    EXPECT_FALSE(isTxHash(&number));

    // Case is used again, with hash holding the expected gas. The sum is the estimate, a fifth of
    // it rounded down, and 50,000. An estimate that is missing or unreadable counts as 0, so the
    // bare 50,000 is left and not a failure.
    const Case gas[] = {
        {R"("0x5208")", "0x125c0"}, // 21,000 + 4,200 + 50,000 = 75,200
        {R"("100")", "0xc3c8"},     // 50,120
        {"100", "0xc3c8"},
        {"absent", "0xc350"},       // 50,000
        {R"("0x")", "0xc350"},
        {R"("abc")", "0xc350"},
        {R"("0xzz")", "0xc350"},
        {"4", "0xc354"},            // a fifth of 4 is 0
    };
    for (const auto& c : gas) EXPECT_EQ(c.hash, onLoose(addGasBuffer, c.value)) << c.value;

    // Checked only when the chain has an id other than 0. The fixed gas, 0x4c4b40, is 5,000,000,
    // and the chain id may come as a number or as text.
    if (ulvarChainId() != 0) {
        Json ulvar(ulvarChainId()), text(std::to_string(ulvarChainId()));
        EXPECT_EQ("0x4c4b40", chainTxGas(&ulvar));
        EXPECT_EQ("0x4c4b40", chainTxGas(&text));
    }
    // Another chain, or none at all, gives no fixed gas.
    Json bsc(56);
    EXPECT_FALSE(chainTxGas(&bsc));
    EXPECT_FALSE(chainTxGas(nullptr));
}

TEST(DepositCalls, MatchEthers)
{
    auto fixture = depositFixture();
    const JsonObject& expected = *fixture.find("selectors")->object();
    ASSERT_EQ(4u, expected.size());
    // The loop below looks up only the fixture's names. With four on both sides, a selector the
    // fixture lacks cannot slip through.
    ASSERT_EQ(4u, selectors().size());
    for (const auto& member : expected) EXPECT_EQ(*member.value.string(), selectors().at(member.key)) << member.key;
    ASSERT_GE(fixture.find("calls")->size(), 80u);
    for (const auto& c : *fixture.find("calls")->array()) {
        std::vector<CallValue> values;
        for (const auto& arg : *c.find("args")->array()) values.emplace_back(arg);
        EXPECT_EQ(*c.find("data")->string(), encodeCall(*c.find("signature")->string(), values))
            << c.find("args")->dump();
    }
}

TEST(DepositCalls, ApproveSpelledOut)
{
    // After the four selector bytes each argument fills 32 bytes, or 64 hex digits: 24 zeros and
    // the 40 of the address, then 61 zeros and 3e8, which is 1000.
    EXPECT_EQ("0x095ea7b3" + std::string(24, '0') + "5aaeb6053f3e94c9b9a09f33669435e7ef1beaed" + std::string(61, '0') + "3e8",
              encodeCall("approve(address,uint256)", {Json(spender), Json("1000")}));
    // An amount may be text, a BigUInt or a JSON number, and the encoding must not depend on
    // which.
    EXPECT_EQ(encodeCall("approve(address,uint256)", {Json(spender), Json("1000")}),
              encodeCall("approve(address,uint256)", {Json(spender), BigUInt(1000)}));
    EXPECT_EQ(encodeCall("approve(address,uint256)", {Json(spender), Json("1000")}),
              encodeCall("approve(address,uint256)", {Json(spender), Json(1000)}));
}

TEST(DepositCalls, RefuseWhatWouldBeSignedAsAnotherCall)
{
    struct Case {
        std::string signature;
        std::vector<CallValue> values;
        std::string outcome;
    };
    const std::string approve = "approve(address,uint256)";
    // An address must be exactly 40 hex digits after an optional 0x or 0X: 38 digits, 42 digits or
    // a leading space are refused, not padded, cut or trimmed. The amount 0x1 with 64 zeros is
    // 2^256, one more than a word can hold. Empty text is the exception among the amounts: it is
    // encoded as 0, where a JSON null is refused.
    const Case cases[] = {
        {"transferFrom(address,address,uint256)", {Json(spender), Json(spender), Json("1")},
         "Unknown function: transferFrom(address,address,uint256)"},
        {approve, {Json("undefined"), Json("1")},
         "Cannot encode approve(address,uint256): argument 1 is not an address of 40 hex digits."},
        {approve, {Json(), Json("1")},
         "Cannot encode approve(address,uint256): argument 1 is not an address of 40 hex digits."},
        {approve, {Json("0x5aAeb6053F3E94C9b9A09f33669435E7Ef1BeAeZ"), Json("1")},
         "Cannot encode approve(address,uint256): argument 1 is not an address of 40 hex digits."},
        {approve, {Json("0x5aAeb6053F3E94C9b9A09f33669435E7Ef1BeA"), Json("1")},
         "Cannot encode approve(address,uint256): argument 1 is not an address of 40 hex digits."},
        {approve, {Json(spender + "00"), Json("1")},
         "Cannot encode approve(address,uint256): argument 1 is not an address of 40 hex digits."},
        {approve, {Json(" " + spender), Json("1")},
         "Cannot encode approve(address,uint256): argument 1 is not an address of 40 hex digits."},
        {approve, {Json(spender), Json("1.5")},
         "Cannot encode approve(address,uint256): argument 2 is not an integer amount."},
        {approve, {Json(spender), Json("-1")},
         "Cannot encode approve(address,uint256): argument 2 is not an integer amount."},
        {approve, {Json(spender), Json("abc")},
         "Cannot encode approve(address,uint256): argument 2 is not an integer amount."},
        {approve, {Json(spender), Json()},
         "Cannot encode approve(address,uint256): argument 2 is not an integer amount."},
        {approve, {Json(spender), Json(1e21)},
         "Cannot encode approve(address,uint256): argument 2 is not an integer amount."},
        {approve, {Json(spender), Json("0x1" + std::string(64, '0'))},
         "Cannot encode approve(address,uint256): argument 2 does not fit 256 bits."},
        {approve, {Json(spender)}, "Cannot encode approve(address,uint256): argument 2 is missing."},
        {"balanceOf(address)", {BigUInt(5)},
         "Cannot encode balanceOf(address): argument 1 is not an address of 40 hex digits."},
        {"balanceOf(address)", {Json(spender.substr(2))},
         "encoded 0x70a08231" + std::string(24, '0') + "5aaeb6053f3e94c9b9a09f33669435e7ef1beaed"},
        {"balanceOf(address)", {Json("0X5AAEB6053F3E94C9B9A09F33669435E7EF1BEAED")},
         "encoded 0x70a08231" + std::string(24, '0') + "5aaeb6053f3e94c9b9a09f33669435e7ef1beaed"},
        {approve, {Json(spender), Json("")}, "encoded 0x095ea7b3" + std::string(24, '0') +
                                                 "5aaeb6053f3e94c9b9a09f33669435e7ef1beaed" + std::string(64, '0')},
    };
    for (const auto& c : cases) EXPECT_EQ(c.outcome, failureOf(c.signature, c.values)) << c.signature;
}

TEST(DepositMarkers, KeysRemainingAndSplit)
{
    // The address goes into the key in lower case, so a wallet finds its marker however its
    // address was written.
    EXPECT_EQ("vantri_pending_swap_deposit:0x5aaeb6053f3e94c9b9a09f33669435e7ef1beaed:bsc", pendingSwapKey(spender, "bsc"));
    EXPECT_EQ("vantri_deposit_pending", depositPendingKey);

    // What remains is the sum of the amounts whose label is not in completed.
    EXPECT_EQ(0, pendingSwapRemaining(loose(R"({"allocations":[{"amount":5,"label":"A"},{"amount":7,"label":"B"}],
                                               "completed":["A","B"]})")));
    // A is done, and B counts its text "7" as 7. C has no amount and adds 0, and "junk" is no
    // allocation. The entry without a label goes by the name "undefined", which is in the list, so
    // its 9 is left out.
    EXPECT_EQ(7, pendingSwapRemaining(loose(R"({"allocations":[{"amount":5,"label":"A"},{"amount":"7","label":"B"},
                                               {"label":"C"},"junk",{"amount":9}],"completed":["A","undefined"]})")));
    // A plain text is not a list, so nothing counts as completed: 5 + 7 = 12.
    EXPECT_EQ(12, pendingSwapRemaining(loose(R"({"allocations":[{"amount":5,"label":"A"},{"amount":7,"label":"B"}],
                                                "completed":"A"})")));
    EXPECT_EQ(0, pendingSwapRemaining(loose(R"({})")));

    // Shares in whole units rounded down, the last taking the remainder: never more than arrived.
    struct Split {
        std::string plan;
        std::string received;
        int decimals;
        std::string expected;
    };
    // Amounts are weights, not sums to pay out: 300 of 1000 takes 297 of 990, and 120 of 200 takes
    // 60 of 100. With three equal shares of 100 units the first two get 33 and the last 34. An
    // entry that is no object is dropped, while an unreadable amount weighs 0 and keeps its place
    // with 0. Missing labels and modes come back as null.
    const Split splits[] = {
        {R"([{"amount":300,"label":"Ultra Safe","mode":"ultra_safe"},{"amount":700}])", "990", 0,
         R"([{"amount":297,"label":"Ultra Safe","mode":"ultra_safe"},{"amount":693,"label":null,"mode":null}])"},
        {R"([{"amount":60,"label":"A","mode":"a"},{"amount":40,"label":"B","mode":"b"}])", "100000000", 6,
         R"([{"amount":60,"label":"A","mode":"a"},{"amount":40,"label":"B","mode":"b"}])"},
        {R"([{"amount":120,"label":"A","mode":"a"},{"amount":80,"label":"B","mode":"b"}])", "100000000", 6,
         R"([{"amount":60,"label":"A","mode":"a"},{"amount":40,"label":"B","mode":"b"}])"},
        {R"([{"amount":1,"label":"A"},{"amount":1,"label":"B"},{"amount":1,"label":"C"}])", "100", 2,
         R"([{"amount":0.33,"label":"A","mode":null},{"amount":0.33,"label":"B","mode":null},{"amount":0.34,"label":"C","mode":null}])"},
        {R"([{"amount":50,"label":"A"},"junk",{"amount":"x","label":"B"}])", "7", 0,
         R"([{"amount":7,"label":"A","mode":null},{"amount":0,"label":"B","mode":null}])"},
    };
    for (const auto& c : splits) {
        const JsonArray split = splitReceived(*loose(c.plan).array(), *BigUInt::jsInteger(c.received), c.decimals);
        EXPECT_EQ(loose(c.expected).dump(), Json(split).dump()) << c.plan;
    }
    // 18 decimals: the nearest double above the units steps down, so reading it back never
    // gives more units than there are.
    const BigUInt units = *BigUInt::jsInteger("1000123456789012345678");
    // The 22 digits are more than a double can hold, so some rounding cannot be avoided; what
    // matters is its direction. Rounded up, the amount would ask for more than the wallet has.
    const Json tokens(wholeTokens(units, 18)), places(18);
    EXPECT_LE(*BigUInt::jsInteger(toRawAmount(&tokens, &places)), units);
    // The check above would also accept 0, so this one bounds the loss from the other side.
    EXPECT_NEAR(1000.123456789012, tokens.number().value_or(0), 1e-9);

    struct Case {
        std::string answer, message;
    };
    // Only a message inside an error object counts, with 42 turned into text. An empty message, an
    // error that is itself a text, an array or no answer at all gives the caller's fallback.
    const Case cases[] = {
        {R"({"error":{"message":"Too small"}})", "Too small"},
        {R"({"error":{"message":""}})", "Fallback."},
        {R"({"error":"plain text"})", "Fallback."},
        {R"({"error":{"message":42}})", "42"},
        {R"([1])", "Fallback."},
        {"absent", "Fallback."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.message, onLoose([](const Json* answer) { return portalErrorMessage(answer, "Fallback."); }, c.answer))
            << c.answer;
}
