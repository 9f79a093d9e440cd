// Extra-chain balances over the stored settings the application gives them: the built-in EVM
// networks with the user's RPC overrides, read from a real storage stack in a temporary folder.
#include <gtest/gtest.h>

#include "FakeNode.hpp"
#include "FakeServer.hpp"
#include "Storage/MemorySecretStore.hpp"
#include "StorageSupport.hpp"
#include "Swap/ExtraChainBalances.hpp"
#include "TestSupport.hpp"

using namespace kovra;
using kovra::test::FakeNode;
using kovra::test::FakeServer;
using namespace std::chrono_literals;

namespace {

constexpr const char* kWallet = "0xAbCdEf0000000000000000000000000000000001";
constexpr const char* kUSDC = "0xc21223249ca28397b4b6541dffaecc539bff0c59";

// A node's answer of one word, as JSON text.
std::string word(const std::string& hexValue) { return "\"0x" + test::abiWord(hexValue) + "\""; }

} // namespace

TEST(ExtraChainBalances, ReadsTheChainsAtTheUsersStoredEndpoints)
{
    kovra::test::TempDir dir;
    auto stack = kovra::test::openStack(dir.path(), std::make_shared<MemorySecretStore>());
    FakeServer backend; // the swap backend and the price API
    FakeNode cronos;
    backend.on("GET", "/api/v2/wulvar-swap/ulvar_getSupportedTokens", [](const httplib::Request& request,
                                                                       httplib::Response& response) {
        if (request.get_param_value("chainId") != "25") {
            response.status = 500;
            return;
        }
        response.set_content(std::string(R"({"status":"success","data":{"tokens":[
            {"address":")") + kUSDC + R"(","symbol":"USDC","name":"USD Coin","decimals":6,"logo":"https://l/usdc.png"}]}})",
                             "application/json");
    });
    backend.reply("GET", "/api/v3/simple/price", 200, R"({"crypto-com-chain":{"usd":0.25}})");
    cronos.result("eth_getBalance", word("1bc16d674ec80000")); // 2 CRO
    cronos.on("eth_call", [](const nlohmann::json&) { return "\"result\":" + word("16e360"); }); // 1.5 USDC

    // Every chain the swap backend covers goes to a local address: Cronos to `cronosURL`, the
    // others to a port where nothing listens.
    auto storeOverrides = [&](const std::string& cronosURL) {
        JsonObject overrides;
        for (const auto& [chainId, swapId] : ExtraChainBalances::swapIds()) {
            (void)swapId;
            JsonObject endpoint;
            endpoint.set("rpc", chainId == 25 ? cronosURL : std::string("http://127.0.0.1:9/"));
            overrides.set(std::to_string(chainId), Json(std::move(endpoint)));
        }
        stack.storage->setObject("networkRpcOverrides", Json(std::move(overrides)));
    };
    storeOverrides(cronos.url());

    ManualClock clock{Clock::WallTime{} + 1'000'000s};
    auto swap = std::make_shared<SwapService>(backend.url(""), std::make_shared<URLSession>(), clock);
    ExtraChainBalances balances(swap, stack.storage, std::make_shared<URLSession>(), backend.url(""), clock);

    JsonArray rows = balances.tokens(kWallet, false);
    ASSERT_EQ(rows.size(), 2u) << Json(rows).dump();
    EXPECT_EQ(*rows[0].find("symbol"), Json("CRO"));
    EXPECT_EQ(*rows[0].find("balance"), Json(2.0));
    EXPECT_EQ(*rows[0].find("usdRate"), Json(0.25));
    EXPECT_EQ(*rows[1].find("symbol"), Json("USDC"));
    EXPECT_EQ(*rows[1].find("balance"), Json(1.5));
    EXPECT_EQ(*rows[1].find("usdRate"), Json(1.0));
    for (const auto& call : cronos.calls("eth_getBalance")) EXPECT_EQ(call["params"][0], "0xabcdef0000000000000000000000000000000001");

    // The stored endpoint changed: the next read asks for the network list again and no longer
    // reaches the fake node. The cache holds one wallet's result, never shown for another.
    storeOverrides("http://127.0.0.1:9/");
    cronos.clearCalls();
    EXPECT_EQ(balances.tokens(kWallet, false).size(), 2u); // still the cached result
    EXPECT_TRUE(balances.tokens("0x0000000000000000000000000000000000000002", false).empty());
    EXPECT_TRUE(balances.tokens(kWallet, false).empty());
    EXPECT_TRUE(cronos.calls().empty());
}
