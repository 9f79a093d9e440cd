#include <gtest/gtest.h>

#include "TestSupport.hpp"

#include "Backend/PortfolioClient.hpp"
#include "Base/CancelToken.hpp"
#include "Vantri/VantriEnv.hpp"
#include "FakeServer.hpp"
#include "StandinServer.hpp"

using namespace kovra;
using kovra::test::FakeServer;
using namespace std::chrono_literals;

namespace {

constexpr const char* kLogoRoot = "https://logos.example/trustwallet/assets/master/";
// One wallet in its three spellings, and two others.
const std::string kMixed = "0x5aAeb6053F3E94C9b9A09f33669435E7Ef1BeAed";
const std::string kLower = "0x5aaeb6053f3e94c9b9a09f33669435e7ef1beaed";
const std::string kUpper = "0x5AAEB6053F3E94C9B9A09F33669435E7EF1BEAED";
const std::string kWalletA = "0x" + std::string(40, 'a');
const std::string kWalletB = "0x" + std::string(40, 'b');

std::string asset(const std::string& symbol, const std::string& price, const std::string& chain = "eth")
{
    return R"({"chain":")" + chain + R"(","symbol":")" + symbol + R"(","name":")" + symbol +
           R"(","balance":"2","tokenPrice":)" + price + R"(,"decimals":6,"contractAddress":"","logo":"l"})";
}

std::string listOf(const std::vector<std::string>& assets)
{
    std::string out = R"({"success":true,"data":{"assets":[)";
    for (std::size_t i = 0; i < assets.size(); ++i) out += (i ? "," : "") + assets[i];
    return out + "]}}";
}

struct Rig {
    FakeServer server;
    ManualClock clock{Clock::WallTime{} + 1'000'000s};
    std::shared_ptr<PriceCache> prices = std::make_shared<PriceCache>();
    PortfolioClient client{std::make_shared<URLSession>(), clock, prices,
                           {server.url("/api"), server.url(""), kLogoRoot}};

    void portfolio(const std::string& body, int status = 200) { server.reply("GET", "/api/portfolio", status, body); }
    void ulvarPrice(const std::string& body, int status = 200)
    {
        server.reply("GET", "/api/v2/price/ulvar_getUlvarCoinMarketPrice", status, body);
    }
    std::size_t count(const std::string& path) const
    {
        std::size_t n = 0;
        for (const auto& r : server.requests()) n += r.path == path;
        return n;
    }
    std::size_t portfolioRequests() const { return count("/api/portfolio"); }
    std::size_t priceRequests() const { return count("/api/v2/price/ulvar_getUlvarCoinMarketPrice"); }
};

} // namespace

TEST(PortfolioClient, CachesPerWalletAndKeepsTheTenSecondFloor)
{
    Rig rig;
    rig.portfolio(listOf({asset("ULVAR", "0.5")}));
    auto first = rig.client.tokens(kMixed, false);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(rig.server.last().target, "/api/portfolio?wallet=" + kMixed);

    // Another spelling of the same wallet: the cache, no request.
    rig.clock.advance(5s);
    EXPECT_EQ(rig.client.tokens(kLower, false), first);
    // A refresh within 10 s of the last request gives the cached list without asking.
    EXPECT_EQ(rig.client.tokens(kUpper, true), first);
    EXPECT_EQ(rig.portfolioRequests(), 1u);
    rig.clock.advance(5s);
    rig.client.tokens(kUpper, true);
    EXPECT_EQ(rig.portfolioRequests(), 2u);
    EXPECT_EQ(rig.server.last().target, "/api/portfolio?refresh=true&wallet=" + kUpper);

    // Kept for 300 s from the last list.
    rig.clock.advance(299s);
    rig.client.tokens(kLower, false);
    EXPECT_EQ(rig.portfolioRequests(), 2u);
    rig.clock.advance(1s);
    rig.client.tokens(kLower, false);
    EXPECT_EQ(rig.portfolioRequests(), 3u);

    // clearCache lets the next call ask at once.
    rig.client.clearCache();
    rig.client.tokens(kLower, false);
    EXPECT_EQ(rig.portfolioRequests(), 4u);
}

// A failed or refused request falls back only on the list fetched for the same wallet.
TEST(PortfolioClient, FallbackNeverShowsAnotherWalletsHoldings)
{
    Rig rig;
    rig.portfolio(listOf({asset("ULVAR", "0.5")}));
    auto mine = rig.client.tokens(kWalletA, false);
    ASSERT_EQ(mine.size(), 1u);

    rig.portfolio("down", 500);
    EXPECT_TRUE(rig.client.tokens(kWalletB, false).empty()); // failed request, other wallet
    EXPECT_TRUE(rig.client.tokens(kWalletB, false).empty()); // within the floor, other wallet
    rig.clock.advance(301s);
    EXPECT_EQ(rig.client.tokens(kWalletA, false), mine);     // expired, failed: own stale list
    EXPECT_EQ(rig.client.tokens(kWalletA, true), mine);      // within the floor
}

// The wallet home's Refresh clears the cache and asks afresh; a network switch right after replaces
// that load (cancelling its request) and asks again within the 10-s floor. Neither may leave the
// wallet without its holdings, and the replacing load asks at once.
TEST(PortfolioClient, ARefreshThatFailsOrIsCutOffKeepsTheHoldingsAndTheNextLoadAsks)
{
    Rig rig;
    rig.portfolio(listOf({asset("USDC", "1")}));
    const auto mine = rig.client.tokens(kWalletA, false);
    ASSERT_EQ(mine.size(), 1u);

    // A refresh whose request is cut off: the holdings stay, and the floor does not hold.
    rig.clock.advance(20s);
    rig.client.clearCache();
    {
        CancelToken cut = CancelToken::current().child();
        cut.cancel();
        CancelScope scope(cut);
        EXPECT_EQ(rig.client.tokens(kWalletA, true), mine);
    }
    rig.portfolio(listOf({asset("USDC", "1"), asset("LINK", "7")}));
    const std::size_t before = rig.portfolioRequests();
    rig.clock.advance(2s);
    EXPECT_EQ(rig.client.tokens(kWalletA, true).size(), 2u);
    EXPECT_EQ(rig.portfolioRequests(), before + 1);

    // A refresh whose request fails: the last list stays the answer, also within the floor.
    rig.clock.advance(20s);
    const auto two = rig.client.tokens(kWalletA, false);
    rig.client.clearCache();
    rig.portfolio("down", 503);
    EXPECT_EQ(rig.client.tokens(kWalletA, true), two);
    rig.clock.advance(2s);
    EXPECT_EQ(rig.client.tokens(kWalletA, true), two);
    // Cleared, the list no longer answers as fresh: past the floor the next call asks.
    rig.portfolio(listOf({asset("USDC", "1")}));
    rig.clock.advance(10s);
    EXPECT_EQ(rig.client.tokens(kWalletA, false).size(), 1u);
    // And another wallet never sees it.
    rig.client.clearCache();
    rig.portfolio("down", 503);
    EXPECT_TRUE(rig.client.tokens(kWalletB, true).empty());
}

TEST(PortfolioClient, RepliesThatGiveTheFallback)
{
    const std::string replies[] = {
        R"({"success":false,"data":{"assets":[]}})",
        R"({"success":"true","data":{"assets":[]}})",
        R"({"data":{"assets":[]}})",
        R"({"success":true,"data":[]})",
        R"({"success":true,"data":{"assets":{}}})",
        R"({"success":true,"data":{"assets":[{"chain":"eth"},1]}})", // one non-object spoils the list
        R"("text")",
        "",
        "not json",
    };
    for (const auto& reply : replies) {
        SCOPED_TRACE(reply);
        Rig rig;
        rig.portfolio(listOf({asset("ETH", "3000")}));
        auto cached = rig.client.tokens(kWalletA, false);
        rig.clock.advance(301s);
        rig.prices->set({{"KEEP", 1.0}});
        rig.portfolio(reply);
        EXPECT_EQ(rig.client.tokens(kWalletA, false), cached);
        EXPECT_EQ(rig.prices->rate("KEEP"), 1.0); // a fallback leaves the price cache alone
        rig.clock.advance(5s);
        rig.client.tokens(kWalletA, true);
        EXPECT_EQ(rig.portfolioRequests(), 2u); // the failed request's time still holds the floor
    }
}

TEST(PortfolioClient, ReadsAssets)
{
    const std::string addr40 = "5aaeb6053f3e94c9b9a09f33669435e7ef1beaed";
    const std::string addr42 = "0x" + addr40;
    struct Case {
        std::string json;
        std::optional<PortfolioToken> expected;
    };
    const Case cases[] = {
        {R"({"chain":"ETH","symbol":"X"})", std::nullopt},
        {R"({"chain":"solana","symbol":"X"})", std::nullopt},
        {R"({"chain":1})", std::nullopt},
        {R"({"symbol":"X"})", std::nullopt},
        {R"({"chain":"eth"})", PortfolioToken{"", "", "", "", 0, 0, 18, false, "ETH"}},
        {R"({"chain":"eth","symbol":"A","name":"Aa","balance":1.5,"tokenPrice":"2","decimals":6.5,"type":"native"})",
         PortfolioToken{"A", "Aa", "", "", 0, 0, 18, false, "ETH"}},
        {R"({"chain":"base","balance":"1.5","tokenPrice":2.25,"decimals":6,"type":"NATIVE","logo":"https://l"})",
         PortfolioToken{"", "", "https://l", "", 1.5, 2.25, 6, true, "BASE"}},
        {R"({"chain":"bsc","contractAddress":")" + addr42 + R"(","logo":""})",
         PortfolioToken{"", "", std::string(kLogoRoot) + "blockchains/smartchain/assets/0x5aAeb6053F3E94C9b9A09f33669435E7Ef1BeAed/logo.png",
                        addr42, 0, 0, 18, false, "BNB"}},
        {R"({"chain":"bsc","contractAddress":")" + addr40 + R"("})",
         PortfolioToken{"", "", "", addr40, 0, 0, 18, false, "BNB"}},
        {R"({"chain":"polygon","contractAddress":")" + addr42 + R"(","logo":"mine"})",
         PortfolioToken{"", "", "mine", addr42, 0, 0, 18, false, "MATIC"}},
        {R"({"chain":"arbitrum","balance":"abc"})", PortfolioToken{"", "", "", "", 0, 0, 18, false, "ARB"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(PortfolioClient::token(Json::parse(c.json), kLogoRoot), c.expected);
    }
}

TEST(PortfolioClient, FillsThePriceCacheAndFetchesTheUlvarPrice)
{
    Rig rig;
    rig.prices->set({{"OLD", 9.0}});
    rig.ulvarPrice(R"({"data":"0.25"})");
    rig.portfolio(listOf({asset("eth", "3000"), asset("USDC", "1", "base"), asset("ZERO", "0"), asset("ETH", "3100")}));
    rig.client.tokens(kWalletA, false);
    EXPECT_EQ(rig.prices->rate("OLD"), 0.0); // replaced, not merged
    EXPECT_EQ(rig.prices->rate("ETH"), 3100.0);
    EXPECT_EQ(rig.prices->rate("ZERO"), 0.0);
    EXPECT_EQ(rig.priceRequests(), 1u);
    EXPECT_EQ(rig.prices->rate("ULVAR"), 0.25);
    EXPECT_EQ(rig.prices->rate("WULVAR"), 0.25);
    EXPECT_EQ(rig.client.ulvarPrice(), 0.25);
    auto prices = rig.client.prices();
    EXPECT_EQ(prices, (std::map<std::string, double>{{"ETH", 3100}, {"USDC", 1}, {"ULVAR", 0.25}, {"WULVAR", 0.25}}));

    // A list that prices ULVAR itself: no price request.
    rig.client.clearCache();
    rig.portfolio(listOf({asset("Ulvar", "0.3")}));
    rig.client.tokens(kWalletA, false);
    EXPECT_EQ(rig.priceRequests(), 1u);
    EXPECT_EQ(rig.prices->rate("ULVAR"), 0.3);

    // A failed price request: the cache holds exactly the positive rates of the last list.
    rig.client.clearCache();
    rig.ulvarPrice("down", 503);
    rig.portfolio(listOf({asset("ETH", "3000")}));
    rig.client.tokens(kWalletA, false);
    EXPECT_EQ(rig.priceRequests(), 2u);
    EXPECT_EQ(rig.prices->rates({"ETH", "ULVAR", "WULVAR"}), (std::map<std::string, double>{{"ETH", 3000}}));
    EXPECT_EQ(rig.client.ulvarPrice(), std::nullopt);
}

TEST(PortfolioClient, UlvarPriceReplies)
{
    struct Case {
        std::string body;
        std::optional<double> expected;
    };
    const Case cases[] = {
        {R"({"data":0.5})", 0.5},   {R"({"data":"0.5"})", 0.5}, {R"({"data":"0.5x"})", std::nullopt},
        {R"({"data":null})", std::nullopt}, {R"({"data":0})", 0.0}, {R"([0.5])", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        Rig rig;
        rig.ulvarPrice(c.body);
        EXPECT_EQ(rig.client.fetchUlvarPrice(), c.expected);
    }
    // A held positive price is answered without a request.
    Rig rig;
    rig.ulvarPrice(R"({"data":2})");
    rig.client.fetchUlvarPrice();
    rig.client.fetchUlvarPrice();
    EXPECT_EQ(rig.priceRequests(), 1u);
}

TEST(VantriEnv, ResolvesTheBaseAddress)
{
    std::string fallback = VantriEnv::defaultAPIBaseURL();
    EXPECT_TRUE(fallback.ends_with("/api"));
    EXPECT_EQ(VantriEnv::resolveAPIBaseURL(nullptr), fallback);
    EXPECT_EQ(VantriEnv::resolveAPIBaseURL(" http://127.0.0.1:8080/api//\n"), "http://127.0.0.1:8080/api");
    EXPECT_EQ(VantriEnv::resolveAPIBaseURL("not a url"), fallback);
    EXPECT_EQ(VantriEnv::resolveAPIBaseURL("http://portal.example/api"), fallback);
    EXPECT_EQ(VantriEnv::resolveAPIBaseURL("https://portal.example/api/"), "https://portal.example/api");
    EXPECT_EQ(VantriEnv::resolveAPIBaseURL(""), fallback);
}

// The list covers EVM chains: the stand-in refuses any other wallet with 400, as the backend does,
// so a Solana account's address (or anything that is no EVM address) is never sent; an EVM
// address in any case, the Ulvar account's lower-case form among them, is.
TEST(PortfolioClient, AsksOnlyForEVMAddresses)
{
    ManualClock clock{Clock::WallTime{} + 1'000'000s};
    standin::State state(test::standinSeed(), clock);
    test::StandinServer portal(state, "portal");
    PortfolioClient client{std::make_shared<URLSession>(), clock, std::make_shared<PriceCache>(),
                           {portal.url("/api"), portal.url(""), kLogoRoot}};
    auto asked = [&] {
        std::size_t n = 0;
        for (const auto& r : portal.requests()) n += r.path == "/api/portfolio";
        return n;
    };
    const std::string solana = "9WzDXwBbmkg8ZTbNMqUxvQRAyrZzDsGYdLVL9zYtAWWM";
    {
        httplib::Client http(portal.url());
        auto refused = http.Get(("/api/portfolio?wallet=" + solana).c_str());
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->status, 400);
    }
    const std::size_t before = asked();
    for (const std::string& wallet : {solana, std::string(), std::string("0xabc"), kLower + "0"}) {
        for (bool refresh : {false, true}) {
            EXPECT_TRUE(client.tokens(wallet, refresh).empty()) << wallet;
            clock.advance(11s);
        }
    }
    EXPECT_EQ(asked(), before);
    for (const std::string& wallet : {kMixed, kWalletA, kUpper}) {
        client.tokens(wallet, true);
        clock.advance(11s);
    }
    EXPECT_EQ(asked(), before + 3);
}
