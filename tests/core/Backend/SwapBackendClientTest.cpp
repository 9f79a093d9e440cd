#include <gtest/gtest.h>

#include "BackendHostileAnswers.hpp"
#include "BackendTestSupport.hpp"

#include "Backend/SwapBackendClient.hpp"
#include "Backend/UlvarBackendAuth.hpp"
#include "Encoding/ISO8601.hpp"
#include "Encoding/TextCase.hpp"

using namespace kovra;
using namespace kovra::test;

namespace {

// The maker, session and clock come from MakerRig, a base and therefore built before the members
// here that take them.
struct SwapRig : MakerRig {
    SwapBackendClient client{maker.url(), session};
    UlvarBackendAuth auth{maker.url(), session, clock};
    DevWallet wallet = devWallet(0);

    SwapBackendClient::Token token() { return auth.token(wallet.address, *wallet.signer); }
    std::string target() const { return maker.last().target; }
    Json lastBody() const { return Json::parse(maker.last().body); }
};

// Tells no value ("none") from a JSON null ("null"), which the table of answers below depends on.
std::string shown(const std::optional<Json>& value) { return value ? value->dump() : "none"; }

} // namespace

TEST(SwapBackendClient, QuotesAndStartsAWrappedUlvarSwapWithTheBearerToken)
{
    SwapRig rig;
    auto token = rig.token();
    ASSERT_TRUE(token);
    const Json params = Json::objectOf({{"srcNetwork", "ETH"}, {"srcAssetSymbol", "ETH"}, {"srcAmount", "1"},
                                        {"destNetwork", "Ulvar"}, {"destAssetSymbol", "WULVAR"}});
    auto quote = rig.client.dexTokenQuote(params, token);
    ASSERT_TRUE(quote);
    EXPECT_EQ(*quote->find("quoteId")->string(), "q-1");
    // The sign-in was a request as well; this reads the quote's header because the quote was sent
    // after it.
    EXPECT_EQ(rig.maker.last().header("Authorization"), "Bearer " + std::string(token->reveal()));
    EXPECT_EQ(rig.lastBody(), params);

    EXPECT_TRUE(rig.client.initiateSwapExecution("q-1", "0xabc", token));
    // Compared as text, so the order of the keys and the absence of further ones are checked too.
    EXPECT_EQ(rig.lastBody().dump(), R"({"quoteId":"q-1","txHash":"0xabc"})");
    EXPECT_TRUE(rig.client.submitSwapRequest(Json::objectOf({{"quoteId", "q-1"}}), token));
    EXPECT_EQ(rig.state.records("swap.requests").size(), 1u);

    // An empty or absent token sends no header; a dead one is refused.
    rig.client.dexTokenQuote(params, SecretString(""));
    EXPECT_FALSE(rig.maker.last().hasHeader("Authorization"));
    EXPECT_TRUE(rig.client.dexTokenQuote(params, std::nullopt));
    EXPECT_FALSE(rig.client.dexTokenQuote(params, SecretString("stale")));
    EXPECT_FALSE(rig.client.initiateSwapExecution("q-1", "0xabc", SecretString("stale")));
}

TEST(SwapBackendClient, AsksForTheStatusByOneIdOnly)
{
    SwapRig rig;
    const std::string path = "/api/v2/wulvar-swap/ulvar_getSwapStatus";
    // With both ids given the quote id wins and the order id is left out of the query.
    auto both = rig.client.wulvarSwapStatus("q-7", "o-7");
    EXPECT_EQ(rig.target(), path + "?quoteId=q-7");
    ASSERT_TRUE(both);
    EXPECT_EQ(*both->find("swapStatus")->string(), "WULVAR_DELIVERED");
    // An empty quote id still counts as given: the choice goes by whether the optional holds a
    // value, so "o-7" is not used as a fallback.
    rig.client.wulvarSwapStatus(std::string(), "o-7");
    EXPECT_EQ(rig.target(), path + "?quoteId=");
    EXPECT_TRUE(rig.client.wulvarSwapStatus(std::nullopt, "o-7"));
    EXPECT_EQ(rig.target(), path + "?orderId=o-7");
    // With neither id the request still goes out, without a query; the target checked next has
    // lost the order id of the call before. It is the answer that yields no value.
    EXPECT_FALSE(rig.client.wulvarSwapStatus(std::nullopt, std::nullopt));
    EXPECT_EQ(rig.target(), path);
}

TEST(SwapBackendClient, ReadsTheDepositSignerAndThePyrinTokens)
{
    SwapRig rig;
    EXPECT_EQ(rig.client.wulvarDepositAddress(), rig.state.seed().swapBackend.depositSigner);
    auto tokens = rig.client.pyrinDexTokens();
    // The whole query is pinned, including the empty search, which is sent rather than dropped.
    EXPECT_EQ(rig.target(), "/api/v2/pyrin-pools/ulvar_fetchMultiSwapTokens?categoryId=0&limit=100&page=1&search=&version=2");
    ASSERT_TRUE(tokens);
    EXPECT_EQ(*tokens, Json(rig.state.seed().swapBackend.pyrinTokens));

    // One answer body and what four calls make of it: the signer, quote and pyrin columns hold the
    // outcome as text, and started is the result of initiateSwapExecution.
    struct Row {
        std::string name;
        std::string body;
        std::string signer;
        std::string quote;
        std::string pyrin;
        bool started;
    };
    // The calls differ in how much of the answer they need. Each wants the status to be exactly
    // "success". Starting a swap needs no more than that, the token list takes data of any shape
    // and reads an absent one as null, a quote wants data to be an object, and the signer must be
    // text inside configMap. So {"status":"success","data":[1]} starts a swap and gives the tokens
    // [1], but no quote and no signer.
    const std::vector<Row> rows = {
        {"Success with a capital S", R"({"status":"Success","data":{"configMap":{"WULVAR_ETH_SWAP_SIGNER":"0x1"}}})",
         "none", "none", "none", false},
        {"data is a list", R"({"status":"success","data":[1]})", "none", "none", "[1]", true},
        {"data is absent", R"({"status":"success"})", "none", "none", "null", true},
        {"data is null", R"({"status":"success","data":null})", "none", "none", "null", true},
        {"signer is a number", R"({"status":"success","data":{"configMap":{"WULVAR_ETH_SWAP_SIGNER":7}}})", "none",
         R"({"configMap":{"WULVAR_ETH_SWAP_SIGNER":7}})", R"({"configMap":{"WULVAR_ETH_SWAP_SIGNER":7}})", true},
        {"configMap is text", R"({"status":"success","data":{"configMap":"x"}})", "none", R"({"configMap":"x"})",
         R"({"configMap":"x"})", true},
        {"signer text", R"({"status":"success","data":{"configMap":{"WULVAR_ETH_SWAP_SIGNER":"0xS"}}})", "0xS",
         R"({"configMap":{"WULVAR_ETH_SWAP_SIGNER":"0xS"}})", R"({"configMap":{"WULVAR_ETH_SWAP_SIGNER":"0xS"}})", true},
        {"empty body", "", "none", "none", "none", false},
        {"bare text", R"("success")", "none", "none", "none", false},
    };
    for (const Row& row : rows) {
        // The same body is put on the routes of the four calls with status 200, so only the body
        // can decide the outcome.
        rig.maker.reply("GET", "/api/v2/swap/ulvar_getSwapUlvarLiquidityLimit", 200, row.body);
        rig.maker.reply("POST", "/api/v2/wulvar-swap/ulvar_generateQuote", 200, row.body);
        rig.maker.reply("GET", "/api/v2/pyrin-pools/ulvar_fetchMultiSwapTokens", 200, row.body);
        rig.maker.reply("POST", "/api/v2/wulvar-swap/ulvar_initiateSwapExecution", 200, row.body);
        EXPECT_EQ(rig.client.wulvarDepositAddress().value_or("none"), row.signer) << row.name;
        EXPECT_EQ(shown(rig.client.dexTokenQuote(Json::emptyObject(), std::nullopt)), row.quote) << row.name;
        EXPECT_EQ(shown(rig.client.pyrinDexTokens()), row.pyrin) << row.name;
        EXPECT_EQ(rig.client.initiateSwapExecution("q", "h", std::nullopt), row.started) << row.name;
    }
}

TEST(SwapBackendClient, KeepsTheDeBridgeBookkeepingAndReadsItsHistory)
{
    SwapRig rig;
    // The new swap is logged under the lower-case address, while the first history request below
    // carries the address as the wallet spells it.
    const std::string wallet = TextCase::lower(rig.wallet.address);
    Json history = rig.client.swapHistory(rig.wallet.address, 1, 10);
    EXPECT_EQ(rig.target(), "/api/v2/debridge-swap/ulvar_getDeBridgeSwapHistory?address=" + rig.wallet.address +
                                "&limit=10&page=1");
    // The seed's 25 swaps of the wallet, newest first; rows seeded by age are dated on the stand-in's clock.
    const Json* items = history.find("data")->find("items");
    ASSERT_EQ(items->size(), 10u);
    EXPECT_EQ(history.find("data")->find("total")->dump(), "25");
    EXPECT_EQ(*items->at(0)->find("CreatedAt")->string(), ISO8601::fractional(rig.state.now() - std::chrono::minutes(5)));
    // The age is turned into a date on the way out and does not itself appear in the answer.
    EXPECT_EQ(items->at(0)->find("CreatedAgo"), nullptr);

    // This creates the row that the later history must show first; the two calls after it refer to
    // it by the same order id.
    rig.client.logSwapInitiate(Json::objectOf({{"sourceAddress", wallet}, {"orderId", "0xnew"}}));
    EXPECT_TRUE(rig.client.logDeBridgeSwapTxInitiate(Json::objectOf({{"orderId", "0xnew"}, {"txHash", "0xt"}})));
    // The timestamp goes out as a plain JSON number, unscaled and unquoted, as the body below
    // shows.
    rig.client.logSwapComplete("0xnew", "0xfill", 1'800'000'123);
    EXPECT_EQ(rig.lastBody().dump(), R"({"orderId":"0xnew","fulfilledTxHash":"0xfill","fulfilledTimestamp":1800000123})");
    EXPECT_EQ(rig.state.records("swap.debridge.completed").size(), 1u);
    EXPECT_EQ(rig.state.records("swap.debridge.txInitiated").size(), 1u);
    history = rig.client.swapHistory(wallet, 1, 10);
    // items points into history, which has just been assigned anew, so the list has to be looked
    // up again rather than read through the old pointer.
    const Json* newest = history.find("data")->find("items")->at(0);
    EXPECT_EQ(*newest->find("OrderId")->string(), "0xnew");

    // The fire-and-forget posts swallow every failure.
    rig.maker.reply("POST", "/api/v2/debridge-swap/ulvar_postDeBridgeSwapInitiate", 500, "");
    EXPECT_NO_THROW(rig.client.logSwapInitiate(Json::emptyObject()));
    // Port 1 on the local host, where no server is expected, makes the connection itself fail; the
    // 500 above covers a server that answers with an error.
    SwapBackendClient nowhere("http://127.0.0.1:1", rig.session);
    EXPECT_NO_THROW(nowhere.logSwapComplete("o", "h", 1));
    // Unlike the two posts that report nothing, this one tells its caller of the failure by
    // returning false.
    EXPECT_FALSE(nowhere.logDeBridgeSwapTxInitiate(Json::emptyObject()));
}

TEST(SwapBackendClient, HostileAnswers)
{
    SwapRig rig;
    std::map<std::string, std::string> none;
    // Whichever hostile answer comes, neither the quote nor the deposit signer may produce a
    // value, so each name maps to "none".
    for (const HostileAnswer& answer : hostileAnswers()) none[answer.name] = "none";
    expectHostileAnswers(rig.maker, "POST", "/api/v2/wulvar-swap/ulvar_generateQuote", none,
                         [&] { return shown(rig.client.dexTokenQuote(Json::emptyObject(), std::nullopt)); });
    expectHostileAnswers(rig.maker, "GET", "/api/v2/swap/ulvar_getSwapUlvarLiquidityLimit", none,
                         [&] { return rig.client.wulvarDepositAddress().value_or("none"); });

    const auto history = objectReadOutcomes();
    // swapHistory returns plain Json, not an optional, so there is no "none" here: its outcome is
    // the dumped text, compared with the outcomes shared by object reads.
    expectHostileAnswers(rig.maker, "GET", "/api/v2/debridge-swap/ulvar_getDeBridgeSwapHistory", history,
                         [&] { return rig.client.swapHistory(rig.wallet.address, 1, 10).dump(); });
}
