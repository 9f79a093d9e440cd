// The WUlvar quote: the backend's ten-key request and the names it knows the networks by, deBridge's
// estimate into the Ulvar token, the reply's fields, and the dispatcher's figures, over the
// stand-in's maker and deBridge routes.
#include <gtest/gtest.h>

#include <set>

#include "../Backend/BackendTestSupport.hpp"
#include "SwapRig.hpp"

using namespace kovra;
using namespace kovra::test;

namespace {

const std::string kQuotePath = "/api/v2/wulvar-swap/ulvar_generateQuote";
const std::string kCreateTx = "/dln/order/create-tx";
// Must stay equal to ulvarEthTokenAddress in the bundle that WUlvarRig loads: the estimate test
// expects it as dstChainTokenOut.
const std::string kUlvarOnEthereum = "0x5555555555555555555555555555555555555555";
const std::string kUsdtBsc = "0x55d398326f99059ff775485246999027b3197955";
const std::string kWalletAddress = "0xf39fd6e51aad88f6f4ce6ab8827279cfffb92266";

SwapToken token(const std::string& symbol, const std::string& address, bool native = false, int64_t decimals = 18)
{
    return SwapToken{decimals, native, std::nullopt, symbol, symbol, address};
}

const SwapToken kWulvar = token("WULVAR", "0x6666666666666666666666666666666666666666");
const SwapToken kUlvarCoin = token("ULVAR", "", true);
const SwapToken kTolk = token("TOLK", "0x7777777777777777777777777777777777777777");
const SwapToken kEth = token("ETH", "", true);
const SwapToken kBscUsdt = token("USDT", kUsdtBsc);

// deBridge's estimate of 2.5 Ulvar tokens worth 5 USD for an input worth 5.5 USD.
const std::string kEstimate =
    R"({"estimation":{"srcChainTokenIn":{"approximateUsdValue":5.5},"dstChainTokenOut":)"
    R"({"recommendedAmount":"2500000000000000000","decimals":18,"approximateUsdValue":5}},)"
    R"("order":{"approximateFulfillmentDelay":12}})";

// Members are built from top to bottom and torn down in reverse: the state needs the clock, both
// servers need the state, and the service needs the servers' URLs. The chain id in the bundle is
// the 4242424242 that the request cases expect as destChainId.
struct WUlvarRig {
    SwapBundle bundle{R"({"ulvarChainId":4242424242,"ulvarEthTokenAddress":"0x5555555555555555555555555555555555555555"})"};
    ManualClock clock{Clock::WallTime(std::chrono::seconds(1'800'000'000))};
    standin::State state{standinSeed(), clock};
    StandinServer maker{state, "maker"};
    StandinServer debridge{state, "debridge"};
    std::shared_ptr<URLSession> session = std::make_shared<URLSession>();
    // A lambda called on the spot, because the deBridge URL is set on the endpoints by name after
    // the backend's. It reads maker, debridge, session and clock through this, so it has to stay
    // below them.
    std::shared_ptr<SwapService> swap = [this] {
        SwapEndpoints endpoints{maker.url(), {}};
        endpoints.debridge = debridge.url();
        return std::make_shared<SwapService>(endpoints, nullptr, session, clock);
    }();

    // Searches from the newest request back, so after two quotes on one rig it gives the second
    // one's body. Without a quote request it gives a default Json, which the isObject check in the
    // request test rejects.
    Json lastQuoteBody() const
    {
        const auto requests = maker.requests();
        for (auto it = requests.rbegin(); it != requests.rend(); ++it)
            if (it->path == kQuotePath) return Json::parse(it->body);
        return Json();
    }
};

// Keeps a missing key apart from a JSON null: the first gives the marker text, the second gives
// null. Strings keep their quotes, so the number 1 and the text "1" differ too.
std::string shown(const Json* value) { return value ? value->dump() : "<none>"; }

} // namespace

TEST(SwapWUlvarQuote, TheBackendRequestNamesTheNetworksAsTheBackendDoes)
{
    struct Case {
        const char* name;
        int64_t from;
        SwapToken fromToken;
        int64_t to;
        SwapToken toToken;
        std::string srcNetwork, destNetwork, destChainId, destAssetSymbol, destAssetAddress;
    };
    // On the Ulvar chain the wrapped coin goes by Ulvar, while the coin and other tokens go by
    // UlvarEVM. Chains 1 and 56 have short names; the other two ids are sent as their digits in a
    // string. Cronos shows that name and number can part ways: 100000019 stays in destNetwork but
    // becomes 25 in destChainId. A native target has neither symbol nor address, and SOL keeps its
    // symbol but loses its address.
    const Case cases[] = {
        {"wrapped coin out of the Ulvar chain", kUlvarChain, kWulvar, 1, kEth, R"("Ulvar")", R"("ETH")", "1", "null",
         "null"},
        {"the coin out of the Ulvar chain", kUlvarChain, kUlvarCoin, 56, kBscUsdt, R"("UlvarEVM")", R"("BSC")", "56",
         R"("USDT")", "\"" + kUsdtBsc + "\""},
        {"a token out of the Ulvar chain to Cronos", kUlvarChain, kTolk, 100000019, token("CRO", "", true),
         R"("UlvarEVM")", R"("100000019")", "25", "null", "null"},
        {"into the wrapped coin", 56, kBscUsdt, kUlvarChain, kWulvar, R"("BSC")", R"("Ulvar")", "4242424242",
         R"("WULVAR")", "\"" + kWulvar.tokenAddress + "\""},
        {"into another token of the Ulvar chain", 56, kBscUsdt, kUlvarChain, kTolk, R"("BSC")", R"("UlvarEVM")",
         "4242424242", R"("TOLK")", "\"" + kTolk.tokenAddress + "\""},
        {"out to SOL", kUlvarChain, kWulvar, 7565164, token("SOL", "So11111111111111111111111111111111111111112"),
         R"("Ulvar")", R"("7565164")", "7565164", R"("SOL")", "null"},
    };
    for (const auto& c : cases) {
        WUlvarRig rig;
        // deBridge has no route into the Ulvar token here, so swaps into the chain ask the backend.
        rig.debridge.reply("GET", kCreateTx, 400, R"({"errorCode":8,"errorMessage":"Token not supported"})");
        rig.swap->quotes().wulvarQuote(c.from, c.to, c.fromToken, c.toToken, "1.5", kWalletAddress);
        const Json body = rig.lastQuoteBody();
        ASSERT_TRUE(body.isObject()) << c.name;
        // Comparing the whole key set catches an extra key as well as a missing one; values that
        // are null still have their key.
        std::set<std::string> keys;
        for (const auto& [key, value] : *body.object()) keys.insert(key);
        EXPECT_EQ(keys, (std::set<std::string>{"srcNetwork", "srcAssetSymbol", "srcAssetAddress", "destChainId",
                                               "destNetwork", "destAssetSymbol", "destAssetAddress", "srcAmount",
                                               "senderAddress", "receiverAddress"}))
            << c.name;
        EXPECT_EQ(shown(body.find("srcNetwork")), c.srcNetwork) << c.name;
        EXPECT_EQ(shown(body.find("destNetwork")), c.destNetwork) << c.name;
        EXPECT_EQ(shown(body.find("destChainId")), c.destChainId) << c.name;
        EXPECT_EQ(shown(body.find("destAssetSymbol")), c.destAssetSymbol) << c.name;
        EXPECT_EQ(shown(body.find("destAssetAddress")), c.destAssetAddress) << c.name;
        EXPECT_EQ(shown(body.find("srcAssetAddress")), "\"" + c.fromToken.tokenAddress + "\"") << c.name;
        EXPECT_EQ(shown(body.find("srcAmount")), R"("1.5")") << c.name;
        EXPECT_EQ(shown(body.find("senderAddress")), "\"" + kWalletAddress + "\"") << c.name;
        EXPECT_EQ(shown(body.find("receiverAddress")), "\"" + kWalletAddress + "\"") << c.name;
        // deBridge is asked once for a swap into the Ulvar chain, whichever token is wanted, and
        // its 400 passes the swap on to the backend. Swaps out of the chain do not reach it.
        EXPECT_EQ(requestsTo(rig.debridge, kCreateTx), c.to == kUlvarChain ? 1 : 0) << c.name;
        EXPECT_FALSE(rig.maker.last().hasHeader("Authorization")) << c.name;
    }
}

TEST(SwapWUlvarQuote, DeBridgesEstimateIntoTheUlvarToken)
{
    WUlvarRig rig;
    rig.debridge.reply("GET", kCreateTx, 200, kEstimate);
    const auto quote = rig.swap->quotes().wulvarQuote(1, kUlvarChain, kEth, kWulvar, "0.002", kWalletAddress);
    ASSERT_TRUE(quote);
    // 2500000000000000000 at 18 decimals is 2.5 tokens; 5 USD / 2.5 gives the rate of 2, and 5.5 -
    // 5 gives the bridge fee of 0.5. The time is the order's fulfilment delay. A deBridge quote
    // has an empty quoteId.
    EXPECT_EQ(quote->json().dump(), R"({"quoteId":"","expectedOutput":2.5,"expectedOutputUsd":5,"wulvarUsdRate":2,)"
                                    R"("feeDetails":null,"useDeBridge":true,"bridgeFeeUsd":0.5,"estimatedTime":12})");
    EXPECT_EQ(requestsTo(rig.maker, kQuotePath), 0);
    // The swap is asked for into the Ulvar chain, yet deBridge is sent chain 1 and the token's
    // Ethereum address. The native coin goes as a fixed address, and 0.002 at 18 decimals becomes
    // 2000000000000000. The target is compared as text, so the order of the parameters counts.
    const std::string target = rig.debridge.last().target;
    EXPECT_EQ(target, kCreateTx + "?dstChainId=1&dstChainTokenOut=" + kUlvarOnEthereum +
                          "&dstChainTokenOutAmount=auto&prependOperatingExpense=true&srcChainId=1&srcChainTokenIn=" +
                          std::string(SwapConstants::nativeTokenAddress) + "&srcChainTokenInAmount=2000000000000000");

    struct Case {
        const char* name;
        std::string reply;
        std::string outcome; // the quote's JSON, "none", or "backend" when the backend was asked instead
    };
    // Without recommendedAmount the amount field serves. An input of 4 USD against an output of 5
    // would give a fee of -1, which is held at 0; missing USD values count as 0 and leave the rate
    // at 0 too. Zero, missing and numeric amounts end without a quote and without asking the
    // backend, whereas text that does not parse as an integer sends the swap there.
    const Case cases[] = {
        {"an input worth less than the output",
         R"({"estimation":{"srcChainTokenIn":{"approximateUsdValue":4},"dstChainTokenOut":{"amount":"2500000000000000000","approximateUsdValue":5}}})",
         R"({"quoteId":"","expectedOutput":2.5,"expectedOutputUsd":5,"wulvarUsdRate":2,"feeDetails":null,"useDeBridge":true,"bridgeFeeUsd":0,"estimatedTime":0})"},
        {"decimals 0 count as 18",
         R"({"estimation":{"dstChainTokenOut":{"amount":"500000000000000000","decimals":0}}})",
         R"({"quoteId":"","expectedOutput":0.5,"expectedOutputUsd":0,"wulvarUsdRate":0,"feeDetails":null,"useDeBridge":true,"bridgeFeeUsd":0,"estimatedTime":0})"},
        {"six decimals", R"({"estimation":{"dstChainTokenOut":{"amount":"500000","decimals":6}}})",
         R"({"quoteId":"","expectedOutput":0.5,"expectedOutputUsd":0,"wulvarUsdRate":0,"feeDetails":null,"useDeBridge":true,"bridgeFeeUsd":0,"estimatedTime":0})"},
        {"an amount of 0", R"({"estimation":{"dstChainTokenOut":{"recommendedAmount":"0"}}})", "none"},
        {"no amount", R"({"estimation":{}})", "none"},
        {"a numeric amount", R"({"estimation":{"dstChainTokenOut":{"amount":2500000000000000000}}})", "none"},
        {"an amount that is no integer", R"({"estimation":{"dstChainTokenOut":{"amount":"2.5e18"}}})", "backend"},
    };
    for (const auto& c : cases) {
        WUlvarRig each;
        each.debridge.reply("GET", kCreateTx, 200, c.reply);
        const auto got = each.swap->quotes().wulvarQuote(1, kUlvarChain, kEth, kWulvar, "0.002", kWalletAddress);
        const bool asked = requestsTo(each.maker, kQuotePath) > 0;
        EXPECT_EQ(asked ? "backend" : got ? got->json().dump() : "none", c.outcome) << c.name;
        if (asked) {
            EXPECT_EQ(shown(each.lastQuoteBody().find("srcNetwork")), R"("ETH")") << c.name;
        }
    }
}

TEST(SwapWUlvarQuote, AFailedEstimateFallsBackToTheBackend)
{
    WUlvarRig rig;
    // An empty 500 counts as a failed estimate, not as a missing quote, so the backend is asked
    // next.
    rig.debridge.reply("GET", kCreateTx, 500, "");
    const auto quote = rig.swap->quotes().wulvarQuote(56, kUlvarChain, kBscUsdt, kWulvar, "10", kWalletAddress);
    ASSERT_TRUE(quote);
    EXPECT_EQ(shown(rig.lastQuoteBody().find("srcNetwork")), R"("BSC")");
    // The stand-in's price: 10 USDT for WUlvar at 0.0421 USD, 0.5 % kept.
    EXPECT_EQ(quote->quoteId, "q-1");
    // About 236.34 tokens: 10 * 0.995 is 9.95, divided by 0.0421. The comparison allows for
    // rounding in the division.
    EXPECT_NEAR(quote->expectedOutput, 10 * 0.995 / 0.0421, 1e-9);
    EXPECT_EQ(quote->wulvarUsdRate, 0.0421);
    EXPECT_FALSE(quote->useDeBridge);

    // An amount that does not read in the token's places never reaches deBridge.
    rig.swap->quotes().wulvarQuote(56, kUlvarChain, kBscUsdt, kWulvar, "abc", kWalletAddress);
    // Still the one request of the first quote. The backend does get the second one, with its text
    // unchanged.
    EXPECT_EQ(requestsTo(rig.debridge, kCreateTx), 1);
    EXPECT_EQ(shown(rig.lastQuoteBody().find("srcAmount")), R"("abc")");
}

TEST(SwapWUlvarQuote, TheBackendsReplyFields)
{
    struct Case {
        const char* name;
        std::string data;
        std::string quote;
    };
    // Fields of a wrong kind fall back to their defaults one by one instead of spoiling the quote:
    // the text 12.5 gives 0, a number as quoteId gives empty text, a list as feeDetails gives
    // null. Inside feeDetails the text note is dropped and the numbers stay. isQuoteExceeded is
    // written out only when it is the JSON value true.
    const Case cases[] = {
        {"the Part's reply",
         R"({"quoteId":"q1","expectedOutput":{"amount":12.5,"amountInUsd":3.1},"feeDetails":{"wulvarUsdRate":0.25,"totalFeeInUsd":0.7,"note":"text"}})",
         R"({"quoteId":"q1","expectedOutput":12.5,"expectedOutputUsd":3.1,"wulvarUsdRate":0.25,"feeDetails":{"totalFeeInUsd":0.7,"wulvarUsdRate":0.25}})"},
        {"over the limit", R"({"quoteId":"q2","isQuoteExceeded":true})",
         R"({"quoteId":"q2","expectedOutput":0,"expectedOutputUsd":0,"wulvarUsdRate":0,"feeDetails":null,"isQuoteExceeded":true})"},
        {"not over the limit", R"({"quoteId":"q3","isQuoteExceeded":false})",
         R"({"quoteId":"q3","expectedOutput":0,"expectedOutputUsd":0,"wulvarUsdRate":0,"feeDetails":null})"},
        {"wrong kinds", R"({"quoteId":7,"expectedOutput":{"amount":"12.5"},"feeDetails":[1],"isQuoteExceeded":"true"})",
         R"({"quoteId":"","expectedOutput":0,"expectedOutputUsd":0,"wulvarUsdRate":0,"feeDetails":null})"},
    };
    for (const auto& c : cases) {
        WUlvarRig rig;
        rig.maker.reply("POST", kQuotePath, 200, envelope(c.data));
        const auto quote = rig.swap->quotes().wulvarQuote(kUlvarChain, 1, kWulvar, kEth, "1", kWalletAddress);
        EXPECT_EQ(quote ? quote->json().dump() : "none", c.quote) << c.name;
    }
    WUlvarRig rig;
    // The envelope's status decides: with error there is no quote, although the data holds a
    // quoteId.
    rig.maker.reply("POST", kQuotePath, 200, R"({"status":"error","data":{"quoteId":"q"}})");
    EXPECT_FALSE(rig.swap->quotes().wulvarQuote(kUlvarChain, 1, kWulvar, kEth, "1", kWalletAddress));
    for (const HostileAnswer& answer : hostileAnswers()) {
        answerWith(rig.maker, "POST", kQuotePath, answer);
        EXPECT_FALSE(rig.swap->quotes().wulvarQuote(kUlvarChain, 1, kWulvar, kEth, "1", kWalletAddress)) << answer.name;
    }
}

TEST(SwapWUlvarQuote, TheBearerTokenOnlyWithASigner)
{
    WUlvarRig rig;
    const DevWallet wallet = devWallet(0);
    rig.swap->quotes().wulvarQuote(kUlvarChain, 1, kWulvar, kEth, "1", wallet.address, wallet.signer.get());
    const std::string bearer = rig.maker.last().header("Authorization");
    // rfind from position 0 is a prefix test. The prefix has 7 characters, so a longer header
    // means that a token follows it.
    EXPECT_EQ(bearer.rfind("Bearer ", 0), 0u);
    EXPECT_GT(bearer.size(), 7u);
    // Same rig and wallet address, now without the signer: a token fetched for the call before
    // must not be attached.
    rig.swap->quotes().wulvarQuote(kUlvarChain, 1, kWulvar, kEth, "1", wallet.address);
    EXPECT_FALSE(rig.maker.last().hasHeader("Authorization"));
}

TEST(SwapWUlvarQuote, TheFormsFigures)
{
    struct Case {
        const char* name;
        std::string data; // the backend's data; empty: deBridge's estimate serves
        std::string output;
        double feeUsd;
        double estTime;
        std::string error;
        bool exceeded;
    };
    // The output has six decimals, or is empty with an error. The fee is bridgeFeeUsd on a
    // deBridge quote and totalFeeInUsd on a backend one, which has no time and so gives 0.
    // null-envelope is a marker that the loop turns into a failed reply.
    const Case cases[] = {
        {"deBridge's estimate", "", "2.500000", 0.5, 12, "", false},
        {"a total fee of 0.7", R"({"quoteId":"q","expectedOutput":{"amount":12.5},"feeDetails":{"totalFeeInUsd":0.7}})",
         "12.500000", 0.7, 0, "", false},
        {"a total fee of 0", R"({"quoteId":"q","expectedOutput":{"amount":1},"feeDetails":{"totalFeeInUsd":0}})",
         "1.000000", 0, 0, "", false},
        {"over the limit", R"({"quoteId":"q","isQuoteExceeded":true})", "", 0, 0, "Quote exceeds allowed limit", true},
        {"no quote", "null-envelope", "", 0, 0, "No quote available for this pair", false},
    };
    const SwapNetwork ethereum{1, "", std::nullopt, "Ethereum", "", "ETH"};
    const SwapNetwork ulvar{kUlvarChain, "", std::nullopt, "Ulvar", "", "ULVAR"};
    for (const auto& c : cases) {
        WUlvarRig rig;
        SwapQuote quote;
        // The data decides the direction as well: deBridge's estimate needs a swap into the Ulvar
        // chain, the backend's data is tested on one out of it, where deBridge is not asked.
        if (c.data.empty()) {
            rig.debridge.reply("GET", kCreateTx, 200, kEstimate);
            quote = rig.swap->quotes().quote({ethereum, kEth}, {ulvar, kWulvar}, "0.002", kWalletAddress);
        } else {
            rig.maker.reply("POST", kQuotePath, 200, c.data == "null-envelope" ? R"({"status":"fail"})" : envelope(c.data));
            quote = rig.swap->quotes().quote({ulvar, kWulvar}, {ethereum, kEth}, "1", kWalletAddress);
        }
        EXPECT_EQ(quote.error, c.error) << c.name;
        EXPECT_EQ(quote.output, c.output) << c.name;
        EXPECT_NEAR(quote.feeUsd, c.feeUsd, 1e-12) << c.name;
        EXPECT_EQ(quote.estTime, c.estTime) << c.name;
        EXPECT_EQ(quote.isQuoteExceeded, c.exceeded) << c.name;
        // The WUlvar quote is attached only to a result without an error, so over the limit it is
        // missing although the backend did answer.
        EXPECT_EQ(quote.wulvar.has_value(), c.error.empty()) << c.name;
    }
    // The stand-in's own limit: 100 ETH is worth far more than a quote may cover.
    WUlvarRig rig;
    rig.debridge.reply("GET", kCreateTx, 500, "");
    const SwapQuote big = rig.swap->quotes().quote({ethereum, kEth}, {ulvar, kWulvar}, "100", kWalletAddress);
    EXPECT_EQ(big.error, "Quote exceeds allowed limit");
    EXPECT_TRUE(big.isQuoteExceeded);
}
