// deBridge's same-chain and cross-chain estimates through the quote dispatcher, over the stand-in's
// deBridge routes (priced from its seed) with single routes replaced by hostile or chosen answers.
#include <gtest/gtest.h>

#include <set>

#include "SwapRig.hpp"

using namespace kovra;
using namespace kovra::test;

namespace {

// Quotes within one chain go to this route and quotes between chains to the one below, so the path
// of the last request shows which way the dispatcher went.
const std::string kEstimation = "/chain/estimation";
const std::string kCreateTx = "/dln/order/create-tx";
const std::string kUsdtEth = "0xdac17f958d2ee523a2206206994597c13d831ec7";
const std::string kUsdtBsc = "0x55d398326f99059ff775485246999027b3197955";

// One symbol serves as the network's symbol and as the token's name and symbol, since the quotes
// checked here do not turn on them. A native side is passed with an empty address.
SwapSelection side(int64_t chainId, const std::string& symbol, int64_t decimals, const std::string& address, bool native = false)
{
    SwapNetwork network{chainId, "", std::nullopt, "Chain", "", symbol};
    return {network, SwapToken{decimals, native, std::nullopt, symbol, symbol, address}};
}

// These globals use the address constants above. Globals of one file are initialised from top to
// bottom, so the constants have to stay first.
const SwapSelection kEth = side(1, "ETH", 18, "", true);
const SwapSelection kUsdt = side(1, "USDT", 6, kUsdtEth);
const SwapSelection kBscUsdt = side(56, "USDT", 18, kUsdtBsc);

// The members are built in the order the service needs them: seeded state, deBridge server,
// session, then the service made from all three. The helpers read back the last deBridge request,
// so they must be called after the quote they are about and before the next one.
struct QuoteRig {
    SwapRig rig;
    StandinServer debridge{rig.state, "debridge"};
    // Its own session, closed before the server stops, so no kept-alive connection holds it up.
    std::shared_ptr<URLSession> session = std::make_shared<URLSession>();
    std::shared_ptr<SwapService> swap = [this] {
        SwapEndpoints endpoints{rig.maker.url(), {}};
        endpoints.debridge = debridge.url();
        // The service is given no storage, so the quotes in these tests have to work without a
        // store.
        return std::make_shared<SwapService>(endpoints, nullptr, session, rig.clock);
    }();

    // The last request's query, decoded.
    std::map<std::string, std::string> params() const
    {
        std::map<std::string, std::string> out;
        const std::string target = debridge.last().target;
        const auto mark = target.find('?');
        // A request without a query gives an empty map, not an error.
        if (mark == std::string::npos) return out;
        httplib::Params parsed;
        httplib::detail::parse_query_text(target.substr(mark + 1), parsed);
        // A map holds one value for each key, so a repeated parameter would show only its last
        // value.
        for (const auto& [key, value] : parsed) out[key] = value;
        return out;
    }
    std::set<std::string> queryKeys() const
    {
        std::set<std::string> keys;
        for (const auto& [key, value] : params()) keys.insert(key);
        return keys;
    }
    std::string query(const std::string& key) const
    {
        const auto all = params();
        auto found = all.find(key);
        // The marker keeps a parameter that was not sent apart from one that was sent empty.
        return found == all.end() ? "<none>" : found->second;
    }
};

} // namespace

TEST(SwapDebridgeQuote, SameChainAsksFiveKeysAndShowsSixPlaces)
{
    QuoteRig q;
    const SwapQuote quote = q.swap->quotes().quote(kEth, kUsdt, "1.5", "0xwallet");
    ASSERT_EQ(quote.error, "");
    EXPECT_EQ(q.debridge.last().path, kEstimation);
    // The whole set is compared, so an extra key would fail as well. The wallet address passed to
    // the quote is not among them.
    EXPECT_EQ(q.queryKeys(), (std::set<std::string>{"chainId", "tokenIn", "tokenOut", "tokenInAmount", "slippage"}));
    EXPECT_EQ(q.query("chainId"), "1");
    EXPECT_EQ(q.query("tokenIn"), SwapConstants::nativeTokenAddress);
    EXPECT_EQ(q.query("tokenOut"), kUsdtEth);
    // 1.5 at 18 decimals is 1.5 * 10^18 wei, sent as a whole number in text.
    EXPECT_EQ(q.query("tokenInAmount"), "1500000000000000000");
    EXPECT_EQ(q.query("slippage"), "1");
    // 1.5 ETH at 3120.55 USD, 0.3 % kept by the stand-in's route.
    EXPECT_EQ(quote.output, "4666.782525");
    // The same figure in the token's smallest units: 1.5 * 3120.55 = 4680.825, less 0.3 % is
    // 4666.782525, and at 6 decimals that is 4666782525.
    EXPECT_EQ(quote.debridgeEstOutputWei, "4666782525");
    EXPECT_EQ(quote.payAmountWei, "1500000000000000000");
    // The fee is 0.1 % of the 4680.825 USD going in. It comes from the reply's protocol fee and is
    // not the gap between input and output, which would be about 14.04.
    EXPECT_NEAR(quote.feeUsd, 4.680825, 1e-9);
    EXPECT_EQ(quote.feeUsd, quote.debridgeProtocolFeeUsd);
    EXPECT_EQ(quote.debridgeGasEstUsd, 0.65);
    // Estimates within one chain carry no waiting time; only the cross-chain ones set it.
    EXPECT_EQ(quote.estTime, 0);
    EXPECT_FALSE(quote.wulvar);
}

TEST(SwapDebridgeQuote, SameChainReadsTheAmountsAsTextOnly)
{
    struct Case {
        const char* name;
        std::string reply;
        std::string output;
        std::string wei;
        std::string error;
    };
    // The recommended amount wins unless it is empty, then the plain amount is used. A JSON number
    // is not read at all and counts as 0, while text that is no whole number turns into an error.
    // In the huge case the shown output is rounded to about 17 digits but the wei text stays
    // exact, so calculations must start from the wei.
    const Case cases[] = {
        {"recommended amount", R"({"estimation":{"tokenOut":{"recommendedAmount":"2500000","amount":"1"}}})", "2.500000",
         "2500000", ""},
        {"plain amount without a recommended one", R"({"estimation":{"tokenOut":{"amount":"2500000"}}})", "2.500000",
         "2500000", ""},
        {"a numeric amount is ignored", R"({"estimation":{"tokenOut":{"amount":2500000}}})", "0.000000", "0", ""},
        {"an empty recommended amount", R"({"estimation":{"tokenOut":{"recommendedAmount":"","amount":"7"}}})",
         "0.000007", "7", ""},
        {"no estimation", R"({"tokenOut":{"amount":"2500000"}})", "0.000000", "0", ""},
        {"an estimation that is no object", R"({"estimation":[1]})", "0.000000", "0", ""},
        {"a decimal amount", R"({"estimation":{"tokenOut":{"amount":"2.5"}}})", "", "",
         "Cannot convert 2.5 to a BigInt"},
        {"an exponent", R"({"estimation":{"tokenOut":{"recommendedAmount":"1e6"}}})", "", "",
         "Cannot convert 1e6 to a BigInt"},
        {"a huge whole amount", R"({"estimation":{"tokenOut":{"amount":"123456789012345678901234567890"}}})",
         "123456789012345690000000.000000", "123456789012345678901234567890", ""},
    };
    for (const auto& c : cases) {
        QuoteRig q;
        q.debridge.reply("GET", kEstimation, 200, c.reply);
        const SwapQuote quote = q.swap->quotes().quote(kEth, kUsdt, "1", "");
        EXPECT_EQ(quote.error, c.error) << c.name;
        EXPECT_EQ(quote.output, c.output) << c.name;
        // On an error both the output and the wei are empty, not "0", so a failed quote cannot
        // pass for one that yields nothing.
        EXPECT_EQ(quote.debridgeEstOutputWei, c.wei) << c.name;
    }
}

TEST(SwapDebridgeQuote, CrossChainAsksSevenKeysAndKeepsWhatTheWalletPays)
{
    QuoteRig q;
    const SwapQuote quote = q.swap->quotes().quote(kEth, kBscUsdt, "1", "0xwallet");
    ASSERT_EQ(quote.error, "");
    EXPECT_EQ(q.debridge.last().path, kCreateTx);
    // The wallet address is not sent here either: the exact set holds only the two sides, the
    // amount and the expense flag.
    EXPECT_EQ(q.queryKeys(), (std::set<std::string>{"srcChainId", "srcChainTokenIn", "srcChainTokenInAmount", "dstChainId",
                                                    "dstChainTokenOut", "dstChainTokenOutAmount",
                                                    "prependOperatingExpense"}));
    EXPECT_EQ(q.query("srcChainId"), "1");
    EXPECT_EQ(q.query("srcChainTokenIn"), SwapConstants::nativeTokenAddress);
    EXPECT_EQ(q.query("srcChainTokenInAmount"), "1000000000000000000");
    EXPECT_EQ(q.query("dstChainId"), "56");
    EXPECT_EQ(q.query("dstChainTokenOut"), kUsdtBsc);
    EXPECT_EQ(q.query("dstChainTokenOutAmount"), "auto");
    // With this flag the operating expense is added on top of the typed amount, which is why
    // payAmountWei below exceeds the 10^18 that was sent.
    EXPECT_EQ(q.query("prependOperatingExpense"), "true");
    EXPECT_EQ(quote.output, "3108.067800");
    // The destination token has 18 decimals, so 3108.0678 becomes 31080678 followed by 14 zeros.
    EXPECT_EQ(quote.debridgeEstOutputWei, "3108067800000000000000");
    // The order adds its operating expense to the typed amount, and asks its fixed fee in ETH.
    EXPECT_EQ(quote.payAmountWei, "1002000000000000000");
    // The fixed fee of 10^15 wei, 0.001 ETH, is kept apart from the amount to pay and is not
    // included in the 1.002 ETH.
    EXPECT_EQ(quote.nativeValueWei, "1000000000000000");
    EXPECT_EQ(quote.estTime, 12);
    // Across chains the fee is the USD value going in less the value coming out: 3126.7911 -
    // 3108.0678 = 18.7233. The input is the 1.002 ETH actually paid, so the operating expense is
    // part of the fee.
    EXPECT_NEAR(quote.feeUsd, 1.002 * 3120.55 - 3108.0678, 1e-6);
    // The separate protocol fee and gas figures belong to same-chain quotes and stay 0 here.
    EXPECT_EQ(quote.debridgeProtocolFeeUsd, 0);
    EXPECT_EQ(quote.debridgeGasEstUsd, 0);
}

TEST(SwapDebridgeQuote, CrossChainFiguresFromTheReply)
{
    struct Case {
        const char* name;
        std::string reply;
        std::string output;
        double feeUsd;
        double estTime;
        std::string pay;
        std::string error;
    };
    // Numeric decimals in the reply win over the token's 18: 98500000 at 6 places is 98.5. Zero or
    // text decimals fall back to 18, so "5" shows as 0.000000. The fee does not drop below 0: 100
    // in and 101 out gives 0, not -1. Without an input amount the amount to pay stays empty, and
    // amounts or fixed fees that are not whole numbers fail the quote.
    const Case cases[] = {
        {"fee from the USD values",
         R"({"estimation":{"srcChainTokenIn":{"approximateUsdValue":100.0,"amount":"1000"},)"
         R"("dstChainTokenOut":{"recommendedAmount":"98500000","decimals":6,"approximateUsdValue":98.5}},)"
         R"("order":{"approximateFulfillmentDelay":12}})",
         "98.500000", 1.5, 12, "1000", ""},
        {"output worth more than the input",
         R"({"estimation":{"srcChainTokenIn":{"approximateUsdValue":100.0},)"
         R"("dstChainTokenOut":{"amount":"5","decimals":0,"approximateUsdValue":101}}})",
         "0.000000", 0, 0, "", ""},
        {"decimals 0 falls back to the token's 18",
         R"({"estimation":{"dstChainTokenOut":{"amount":"2500000000000000000","decimals":0}}})", "2.500000", 0, 0, "",
         ""},
        {"text decimals fall back",
         R"({"estimation":{"dstChainTokenOut":{"amount":"2500000000000000000","decimals":"6"}}})", "2.500000", 0, 0, "",
         ""},
        {"no order", R"({"estimation":{"dstChainTokenOut":{"amount":"1"}},"order":7})", "0.000000", 0, 0, "", ""},
        {"an input amount that is no integer",
         R"({"estimation":{"srcChainTokenIn":{"amount":"1.5e18"},"dstChainTokenOut":{"amount":"1"}}})", "", 0, 0, "",
         "Cannot convert 1.5e18 to a BigInt"},
        {"a native value that is no integer",
         R"({"estimation":{"dstChainTokenOut":{"amount":"1"}},"fixFee":"0.001"})", "", 0, 0, "",
         "Cannot convert 0.001 to a BigInt"},
    };
    for (const auto& c : cases) {
        QuoteRig q;
        q.debridge.reply("GET", kCreateTx, 200, c.reply);
        const SwapQuote quote = q.swap->quotes().quote(kEth, kBscUsdt, "1", "");
        EXPECT_EQ(quote.error, c.error) << c.name;
        EXPECT_EQ(quote.output, c.output) << c.name;
        EXPECT_NEAR(quote.feeUsd, c.feeUsd, 1e-9) << c.name;
        EXPECT_EQ(quote.estTime, c.estTime) << c.name;
        // An empty text means the reply named no amount to pay; the typed amount is not put in its
        // place.
        EXPECT_EQ(quote.payAmountWei, c.pay) << c.name;
    }
}

TEST(SwapDebridgeQuote, AmountsAndNativeSidesAsDeBridgeWantsThem)
{
    QuoteRig q;
    // An empty amount is quoted as 0; a native destination goes out as the zero address.
    q.debridge.reply("GET", kEstimation, 200, "{}");
    // The empty object has no estimation, which reads as an output of 0 and not as an error.
    EXPECT_EQ(q.swap->quotes().quote(kUsdt, kEth, "", "").output, "0.000000");
    EXPECT_EQ(q.query("tokenInAmount"), "0");
    EXPECT_EQ(q.query("tokenIn"), kUsdtEth);
    EXPECT_EQ(q.query("tokenOut"), SwapConstants::nativeTokenAddress);
    // An array where an object is expected is treated the same way on the cross-chain route.
    q.debridge.reply("GET", kCreateTx, 200, "[]");
    EXPECT_EQ(q.swap->quotes().quote(kBscUsdt, kEth, "", "").output, "0.000000");
    EXPECT_EQ(q.query("srcChainTokenInAmount"), "0");
    EXPECT_EQ(q.query("dstChainTokenOut"), SwapConstants::nativeTokenAddress);

    // A list's absurd decimals count as 255 places, never as a text of a billion zeros.
    q.debridge.reply("GET", kEstimation, 200, R"({"estimation":{"tokenOut":{"amount":"2500000"}}})");
    // 2500000 units at 255 places is far below the sixth decimal, so the output shows as zero.
    EXPECT_EQ(q.swap->quotes().quote(kEth, side(1, "USDT", 1'000'000'000, kUsdtEth), "1", "").output, "0.000000");
    EXPECT_EQ(q.swap->quotes().quote(side(1, "USDT", -3, kUsdtEth), kEth, "7", "").error, "");
    // Negative decimals count as 0 places, so the typed 7 goes out as 7 units.
    EXPECT_EQ(q.query("tokenInAmount"), "7");

    // An amount that does not read asks nothing; an unsupported pair neither, and has no error.
    const auto asked = q.debridge.requests().size();
    // The token has 6 decimals and the amount has 7 places. The amount is refused, not rounded,
    // before a request is made.
    EXPECT_EQ(q.swap->quotes().quote(kUsdt, kEth, "1.0000001", "").error,
              R"(too many decimals for format (operation="fromString", fault="underflow", value="1.0000001", code=NUMERIC_FAULT, version=6.16.0))");
    EXPECT_EQ(q.swap->quotes().quote(kUsdt, kEth, "abc", "").output, "");
    const SwapQuote unsupported = q.swap->quotes().quote(kEth, side(25, "CRO", 18, "", true), "1", "");
    // Chain 25 has no route from chain 1, and the result equals a default quote. Callers cannot
    // learn of an unsupported pair from the error text.
    EXPECT_EQ(unsupported, SwapQuote{});
    // Covers all three quotes above: the two unreadable amounts and the unsupported pair sent
    // nothing.
    EXPECT_EQ(q.debridge.requests().size(), asked);
}

TEST(SwapDebridgeQuote, HostileAnswersBecomeTheQuotesError)
{
    const std::string prefix = "deBridge API request failed: Error invoking remote method 'system:fetchJson': Error: ";
    // The keys are the names in hostileAnswers(), and each value is the text a user would see,
    // either an output or an error. The size limit is the one failure whose message comes without
    // the prefix.
    const std::map<std::string, std::string> expected{
        {"bad JSON", prefix + "Unexpected response: body is not JSON"},
        {"wrong types", "0.000000"},
        {"top-level array", "0.000000"},
        {"empty body", "0.000000"},
        {"huge body", "The requested resource exceeds the maximum size allowed."},
        {"400 with a message", prefix + R"(HTTP 400: {"ok":false,"error":{"message":"Bad request from the stand-in"}})"},
        {"404 without a message", prefix + "HTTP 404: Not Found"},
        {"500 with a message", prefix + R"(HTTP 500: {"ok":false,"error":"Internal failure","message":"Something broke"})"},
        {"503 without a message", prefix + "HTTP 503: Service Unavailable"},
        {"HTML error page", prefix + "HTTP 502: <html><body><h1>502 Bad Gateway</h1></body></html>"},
        {"slow", "0.000000"},
    };
    QuoteRig q;
    // Each pair has to lead to the path beside it: the two tokens on chain 1 use the estimation
    // route, and the pair from chain 1 to 56 uses the order route.
    for (const auto& [path, from, to] : {std::tuple{kEstimation, kEth, kUsdt}, std::tuple{kCreateTx, kEth, kBscUsdt}}) {
        for (const HostileAnswer& answer : hostileAnswers()) {
            answerWith(q.debridge, "GET", path, answer);
            SwapQuote quote;
            // A failed request has to come back inside the quote, because the caller reads
            // quote.error and is not expected to catch anything.
            EXPECT_NO_THROW(quote = q.swap->quotes().quote(from, to, "1", ""));
            const std::string shown = quote.error.empty() ? quote.output : quote.error;
            // at() throws for a name without an entry, so a new hostile answer needs its expected
            // text in the map as well.
            EXPECT_EQ(shown, expected.at(answer.name)) << path << ": " << answer.name;
            if (!quote.error.empty()) {
                // An error must not come with an output, or the form could show a figure next to a
                // failure.
                EXPECT_EQ(quote.output, "") << answer.name;
            }
        }
        // Removes the last replaced answer, so the next path starts from the server's own routes.
        q.debridge.clearRoutes();
    }
}
