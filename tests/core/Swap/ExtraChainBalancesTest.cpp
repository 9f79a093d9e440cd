/*
 * Runs ExtraChainBalances against local fakes: one HTTP server answers for both the token lists
 * and the prices, and JSON-RPC nodes answer the balance reads. The tests build a Rig, adjust its
 * replies, networks or limits, then call tokens() or prices() and check the result together with
 * the requests the fakes recorded. A manual clock is shared by the swap service and the balances,
 * so cache age and read limits move only when a test advances it. Networks are fetched through a
 * callback and can be swapped in place, while changed limits need a rebuild().
 */
#include <gtest/gtest.h>

#include "TestSupport.hpp"

#include <atomic>
#include <future>
#include <thread>

#include "FakeNode.hpp"
#include "FakeServer.hpp"
#include "Swap/ExtraChainBalances.hpp"

using namespace kovra;
using kovra::test::BlackHole;
using kovra::test::FakeNode;
using kovra::test::FakeServer;
using namespace std::chrono_literals;

namespace {

// Mixed case matters: the cache test asks again with the all-lowercase form and expects the same
// cached result.
constexpr const char* kWallet = "0xAbCdEf0000000000000000000000000000000001";
// Lowercase because the fake node compares the call target with this string exactly.
constexpr const char* kUSDC = "0xc21223249ca28397b4b6541dffaecc539bff0c59";
constexpr const char* kWCRO = "0x5c7f8a570d578ed84e63fdfa7b1ee72deae1ae23";

// A node's answer of one word, as JSON text.
std::string word(const std::string& hexValue) { return "\"0x" + test::abiWord(hexValue) + "\""; }

// The arguments are pasted in unescaped, so symbol and rpc must hold no quotes, and native must
// itself be JSON text, "{}" when there is nothing to say.
Json network(int64_t chainId, const std::string& symbol, const std::string& rpc, const std::string& native)
{
    return Json::parse(R"({"chainId":)" + std::to_string(chainId) + R"(,"symbol":")" + symbol + R"(","rpc":")" + rpc +
                       R"(","nativeToken":)" + native + "}");
}

struct Rig {
    // Member order counts: swap's initializer uses backend and clock, so both must be declared
    // before it, and balances comes last so that it is destroyed before the things it was built
    // on.
    FakeServer backend; // the swap backend and the price API
    FakeNode cronos, monad;
    ManualClock clock{Clock::WallTime{} + 1'000'000s};
    JsonArray networks;
    std::shared_ptr<SwapService> swap = std::make_shared<SwapService>(backend.url(""), std::make_shared<URLSession>(), clock);
    ExtraChainBalances::Limits limits{};
    std::unique_ptr<ExtraChainBalances> balances;

    Rig()
    {
        // Only chain 25 gets a list; other ids fail with 500, which is how Monad ends up with its
        // native coin alone. The list holds a native entry with an empty address, USDC twice in
        // different letter case, and WCRO without a logo.
        backend.on("GET", "/api/v2/wulvar-swap/ulvar_getSupportedTokens", [](const httplib::Request& request,
                                                                          httplib::Response& response) {
            if (request.get_param_value("chainId") != "25") {
                response.status = 500;
                return;
            }
            response.set_content(std::string(R"({"status":"success","data":{"tokens":[
                {"address":"","symbol":"CRO","name":"Cronos","decimals":18,"logo":"https://l/cro.png"},
                {"address":")") + kUSDC + R"(","symbol":"USDC","name":"USD Coin","decimals":6,"logo":"https://l/usdc.png"},
                {"address":"0xC21223249CA28397B4B6541DFFAECC539BFF0C59","symbol":"USDC2","name":"dup","decimals":6},
                {"address":")" + kWCRO + R"(","symbol":"WCRO","name":"Wrapped CRO","decimals":18}]}})",
                                 "application/json");
        });
        // The empty object for crypto-com-chain is a coin that is known but has no usd value,
        // which must come out as rate 0.
        backend.reply("GET", "/api/v3/simple/price", 200, R"({"monad":{"usd":2.5},"crypto-com-chain":{}})");
        cronos.result("eth_getBalance", word("1bc16d674ec80000")); // 2 CRO
        // 0x16e360 is 1,500,000, and with 6 decimals that reads as 1.5. Other contracts, WCRO
        // included, answer zero.
        cronos.on("eth_call", [](const nlohmann::json& params) {
            return "\"result\":" + (params[0]["to"] == kUSDC ? word("16e360") : word("0")); // 1.5 USDC
        });
        monad.result("eth_getBalance", word("29a2241af62c0000")); // 3 MON
        // Monad stands before Cronos, which fixes the row order expected below. Chain 1 shares
        // Monad's node, so reading it by mistake would show up there as a second eth_getBalance.
        networks = {network(143, "MON", monad.url(), R"({"symbol":"MON","name":"Monad","decimals":18,"icon":"mon.svg"})"),
                    network(1, "ETH", monad.url(), "{}"),
                    network(25, "CRO", cronos.url(), R"({"symbol":"CRO","name":"Cronos","decimals":18,"icon":"cro.svg"})")};
        rebuild();
    }
    void rebuild()
    {
        // The callback returns a copy of networks as it is at the time of the call, so a test may
        // replace the array without rebuilding.
        balances = std::make_unique<ExtraChainBalances>(
            swap, [this] { return networks; }, std::make_shared<URLSession>(), backend.url(""), clock, limits);
    }
    std::size_t requests(const std::string& path) const
    {
        std::size_t n = 0;
        for (const auto& r : backend.requests()) n += r.path == path;
        return n;
    }
};

// Returns JSON text, so a string value keeps its quotes. The key must exist, since the result of
// find is dereferenced unchecked.
std::string field(const Json& row, const char* key) { return row.find(key)->dump(); }

} // namespace

TEST(ExtraChainBalances, ListsPositiveHoldingsInNetworkOrderAndPricesThem)
{
    Rig rig;
    JsonArray rows = rig.balances->tokens(kWallet, false);
    ASSERT_EQ(rows.size(), 3u) << Json(rows).dump();

    EXPECT_EQ(rows[0].dump(), R"({"symbol":"MON","name":"Monad","icon":"mon.svg","tokenAddress":"","balance":3,)"
                              R"("usdRate":2.5,"decimals":18,"isNative":true,"networkSymbol":"MON","total_supply":0})");
    // The backend's native logo wins over the network's icon; no price entry gives 0.
    EXPECT_EQ(rows[1].dump(), R"({"symbol":"CRO","name":"Cronos","icon":"https://l/cro.png","tokenAddress":"",)"
                              R"("balance":2,"usdRate":0,"decimals":18,"isNative":true,"networkSymbol":"CRO","total_supply":0})");
    // USDC is rated 1 although the price reply has no entry for it; the stablecoin's id is also
    // absent from the price request checked below.
    EXPECT_EQ(rows[2].dump(), std::string(R"({"symbol":"USDC","name":"USD Coin","icon":"https://l/usdc.png","tokenAddress":")") +
                                  kUSDC + R"(","balance":1.5,"usdRate":1,"decimals":6,"isNative":false,"networkSymbol":"CRO","total_supply":0})");

    // Cronos is asked for under the backend's id; the zero WCRO balance is read and left out; the
    // address listed twice is read once.
    EXPECT_EQ(rig.backend.requests()[0].target.find("chainId=25") != std::string::npos ||
                  rig.backend.requests()[1].target.find("chainId=25") != std::string::npos,
              true);
    EXPECT_EQ(rig.cronos.calls("eth_call").size(), 2u);
    auto priceRequests = rig.backend.requests();
    // The ids are sorted rather than in row order, and the comma between them is percent-encoded.
    EXPECT_EQ(priceRequests.back().target, "/api/v3/simple/price?ids=crypto-com-chain%2Cmonad&vs_currencies=usd");
    EXPECT_TRUE(rig.monad.calls("eth_call").empty()); // the failed Monad list leaves only its coin
    EXPECT_EQ(rig.monad.calls("eth_getBalance").size(), 1u); // chain 1 is not one of the extra chains
}

TEST(ExtraChainBalances, KeepsOneResultForFiveMinutes)
{
    Rig rig;
    auto first = rig.balances->tokens(kWallet, false);
    auto reads = rig.cronos.calls().size();
    rig.clock.advance(299s);
    EXPECT_EQ(rig.balances->tokens("0xabcdef0000000000000000000000000000000001", false), first);
    EXPECT_EQ(rig.cronos.calls().size(), reads);

    EXPECT_EQ(rig.balances->tokens(kWallet, true), first); // refresh reads again
    EXPECT_EQ(rig.cronos.calls().size(), 2 * reads);
    // An entry aged 299 s is still served, but one aged exactly 300 s is stale and read again.
    rig.clock.advance(300s);
    rig.balances->tokens(kWallet, false);
    EXPECT_EQ(rig.cronos.calls().size(), 3 * reads);

    // Another wallet is never served the cached list.
    rig.cronos.result("eth_getBalance", word("0"));
    rig.cronos.on("eth_call", [](const nlohmann::json&) { return "\"result\":" + word("0"); });
    rig.monad.result("eth_getBalance", word("0"));
    EXPECT_TRUE(rig.balances->tokens("0x0000000000000000000000000000000000000002", false).empty());

    // The nodes now answer zero for everyone, so an empty list shows that the rows first read for
    // kWallet are gone.
    rig.balances->clearCache();
    EXPECT_TRUE(rig.balances->tokens(kWallet, false).empty());
}

TEST(ExtraChainBalances, NoExtraChainsMeansNoRequests)
{
    Rig rig;
    // Each entry falls out for its own reason: an id outside the extra chains, a negative id, an
    // id with trailing text, and an unusable URL. Filtering comes before the token lists are
    // fetched, hence no backend request either.
    rig.networks = {network(1, "ETH", rig.monad.url(), "{}"), network(-25, "X", rig.cronos.url(), "{}"),
                    Json::parse(R"({"chainId":"25x","rpc":"http://127.0.0.1:1/"})"),
                    network(25, "CRO", "not a url", "{}")};
    EXPECT_TRUE(rig.balances->tokens(kWallet, false).empty());
    EXPECT_TRUE(rig.backend.requests().empty());
    EXPECT_TRUE(rig.monad.calls().empty());
    // A chain id given as text reads too.
    rig.networks = {Json::parse(std::string(R"({"chainId":"+25","symbol":"CRO","rpc":")") + rig.cronos.url() + "\"}")};
    EXPECT_EQ(rig.balances->tokens(kWallet, true).size(), 2u);
}

// The 10-second limit of a read runs on the engine's clock: a chain whose node never answers is
// cut when the manual clock passes 10 s, and the other chains are listed.
TEST(ExtraChainBalances, ANodeThatNeverAnswersIsCutAtTenSeconds)
{
    Rig rig;
    BlackHole hole;
    rig.networks = {network(25, "CRO", hole.url(), "{}"), network(143, "MON", rig.monad.url(), R"({"symbol":"MON"})")};
    rig.rebuild();
    // The clock steps below are worked out from this default, so the test stops here if it
    // changes.
    ASSERT_EQ(rig.limits.read, 10s);
    // tokens() blocks until its reads end, so it runs on another thread while this one moves the
    // clock.
    auto reading = std::async(std::launch::async, [&] { return rig.balances->tokens(kWallet, false); });

    // The Cronos read starts once the backend has named its tokens; it waits on the node once the
    // node has its connection.
    ASSERT_TRUE(hole.accepted());
    rig.clock.advance(9900ms);
    EXPECT_EQ(reading.wait_for(100ms), std::future_status::timeout); // real time does not count
    auto advanced = 9900ms;
    // Small steps let a read that began after the first jump reach its own limit too. The 60 s cap
    // ends the loop if tokens() never returns.
    while (reading.wait_for(5ms) != std::future_status::ready && advanced < 60s) {
        rig.clock.advance(100ms);
        advanced += 100ms;
    }
    ASSERT_EQ(reading.wait_for(0s), std::future_status::ready);
    auto rows = reading.get();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(field(rows[0], "symbol"), "\"MON\"");
}

TEST(ExtraChainBalances, BoundsTheReadsInFlight)
{
    Rig rig;
    std::atomic<int> inFlight{0}, most{0};
    rig.cronos.on("eth_call", [&](const nlohmann::json&) {
        int now = ++inFlight;
        // Raises most to now without losing a concurrent update. With now 3 and seen 1, if another
        // thread stores 2 first, the exchange fails, reloads seen as 2 and tries again; had it
        // stored 3, the loop would end.
        for (int seen = most; now > seen && !most.compare_exchange_weak(seen, now);) {}
        std::this_thread::sleep_for(20ms); // lets overlapping reads pile up, if they may
        --inFlight;
        return "\"result\":" + word("1");
    });
    std::string tokens;
    for (int i = 0; i < 24; ++i) {
        std::string number = std::to_string(100 + i);
        // Pads to 40 digits, so i = 0 gives 37 zeros and "100". The addresses all differ, so none
        // is dropped as a duplicate.
        std::string address = "0x" + std::string(40 - number.size(), '0') + number;
        tokens += std::string(i ? "," : "") + R"({"address":")" + address + R"(","symbol":"T","decimals":0})";
    }
    rig.backend.reply("GET", "/api/v2/wulvar-swap/ulvar_getSupportedTokens", 200,
                      R"({"status":"success","data":{"tokens":[)" + tokens + "]}}");
    rig.limits.reads = 3;
    rig.rebuild();
    auto rows = rig.balances->tokens(kWallet, false);
    // MON and CRO plus 24 Cronos tokens. The list is served for Monad too, but its node has no
    // eth_call reply set, so those tokens add no rows.
    EXPECT_EQ(rows.size(), 2u + 24u);
    EXPECT_LE(most.load(), 3);
    EXPECT_GE(most.load(), 1);
}

TEST(ExtraChainBalances, Prices)
{
    Rig rig;
    // The monad price is text, not a number, and hyperliquid is missing; both give 0 below.
    rig.backend.reply("GET", "/api/v3/simple/price", 200, R"({"ethereum":{"usd":3000},"monad":{"usd":"2"}})");
    // Symbols are upper-cased and merged, so eight inputs give six keys: the two USDC.E spellings
    // become one and UNKNOWN is left out. WETH and ETH share the id ethereum, which is requested
    // once.
    auto prices = rig.balances->prices({"usdc.e", "USDC.E", "weth", "ETH", "HYPE", "MON", "UNKNOWN", "dai"});
    EXPECT_EQ(prices, (std::map<std::string, double>{
                          {"USDC.E", 1}, {"DAI", 1}, {"WETH", 3000}, {"ETH", 3000}, {"HYPE", 0}, {"MON", 0}}));
    EXPECT_EQ(rig.backend.last().target, "/api/v3/simple/price?ids=ethereum%2Chyperliquid%2Cmonad&vs_currencies=usd");

    // A failed reply leaves the stablecoins only; no coin to ask about means no request.
    rig.backend.reply("GET", "/api/v3/simple/price", 500, "[1]");
    // WBTC is absent here rather than 0: a failed reply gives no entry, while a good reply lacking
    // the coin gives 0, as for HYPE above.
    EXPECT_EQ(rig.balances->prices({"USDT", "WBTC"}), (std::map<std::string, double>{{"USDT", 1}}));
    auto count = rig.backend.requests().size();
    EXPECT_EQ(rig.balances->prices({"USDT0", "XYZ"}), (std::map<std::string, double>{{"USDT0", 1}}));
    EXPECT_EQ(rig.backend.requests().size(), count);
}
