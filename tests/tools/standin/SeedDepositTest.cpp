// kovra-seed-wallet --deposit beside a running kovra-standin and its local chains, in a private
// keyring of its own: before the application starts, the demo wallet deposits 120 USDC on the
// Brisel hub through the deposit run. The treasury holds exactly that much more, the stand-in's
// portal recorded the chain's transfer, and the data folder holds the completion marker the
// portfolio page opens settling on.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>

#include <httplib.h>

#include "Encoding/BigUInt.hpp"
#include "Encoding/TextCase.hpp"
#include "Network/JSONRPCClient.hpp"
#include "Network/URLSession.hpp"
#include "StandinProgram.hpp"
#include "StandinServer.hpp"
#include "Storage/SystemKeychain.hpp"
#include "StorageSupport.hpp"
#include "TestSupport.hpp"
#include "Vantri/VantriNewPositionEncoding.hpp"
#include "Vantri/VantriPortfolioLoad.hpp"

using namespace kovra;

namespace {

using LocalStandin = test::StandinEnvironment;
[[maybe_unused]] ::testing::Environment* const localStandin = ::testing::AddGlobalTestEnvironment(new LocalStandin);

std::string run(const std::string& command, int& status)
{
    std::string output;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return output;
    char buffer[512];
    while (std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, got);
    const int ended = ::pclose(pipe);
    status = WIFEXITED(ended) ? WEXITSTATUS(ended) : -1;
    return output;
}

BigUInt balanceOf(const std::string& rpc, const std::string& token, const std::string& holder)
{
    const Json result = JSONRPCClient(rpc, std::make_shared<URLSession>())
                            .call("eth_call", Json(JsonArray{Json::objectOf({{"to", token},
                                                                             {"data", VantriNewPosition::encodeCall(
                                                                                          "balanceOf(address)", {Json(holder)})}}),
                                                             Json("latest")}));
    return *BigUInt::fromHex(result.string()->substr(2));
}

} // namespace

TEST(SeedDeposit, TheDemoWalletDepositsIntoBriselBeforeTheApplicationStarts)
{
    const auto seed = test::standinSeed();
    const std::string usdc = "0xaf88d065e77c8cC2239327C5EDb3A432268e5831";
    const std::string hub = LocalStandin::chainURL(42161);
    ASSERT_FALSE(hub.empty());
    const BigUInt before = balanceOf(hub, usdc, seed.portal.brisel.treasury);

    test::TempDir dir;
    const auto data = dir / "data";
    int status = -1;
    const std::string output = run(std::string("'") + KOVRA_SEED_WALLET_PROGRAM + "' --data '" + data.string() + "' --deposit", status);
    ASSERT_EQ(status, 0) << output;
    EXPECT_NE(output.find("seed wallet: Deposit received on Arbitrum — your Brisel shares mint on Ulvar shortly.\n"),
              std::string::npos)
        << output;
    EXPECT_EQ(output.find(seed.demoWallet.phrase.reveal()), std::string::npos);
    EXPECT_EQ(output.find(seed.demoWallet.password.reveal()), std::string::npos);

    EXPECT_EQ(before + BigUInt(120'000'000), balanceOf(hub, usdc, seed.portal.brisel.treasury));

    // The portal recorded the transfer the chain holds.
    httplib::Client control(*LocalStandin::ready.find("services")->find("control")->string());
    auto answer = control.Get("/_standin/deposit-requests");
    ASSERT_TRUE(answer);
    const Json kept = *Json::parse(answer->body).find("data");
    std::string hash;
    for (const Json& request : *kept.array())
        if (*request.find("route")->string() == "brisel/record-direct-deposit")
            hash = *request.find("body")->find("tx_hash")->string();
    ASSERT_FALSE(hash.empty()) << answer->body;
    const Json receipt = JSONRPCClient(hub, std::make_shared<URLSession>())
                             .call("eth_getTransactionReceipt", Json(JsonArray{Json(hash)}));
    EXPECT_EQ(Json("0x1"), *receipt.find("status"));
    EXPECT_EQ(TextCase::lower(usdc), *receipt.find("to")->string());

    // The completion marker waits in the data folder for the portfolio page.
    auto stack = test::openStack(data, std::make_shared<SystemKeychain>());
    const auto marker = stack.app->object(VantriPortfolio::depositPendingKey);
    ASSERT_TRUE(marker);
    EXPECT_EQ(Json(120), *marker->find("amount"));
    EXPECT_EQ(Json("USDC"), *marker->find("asset"));
}

// The same before the application starts, through the intake router: 120 USDT on BNB Chain, half
// into Ultra Safe and half into Brisel. The router holds both halves, the stand-in took the Brisel
// record for the chain's deposit, and the completion marker waits in the data folder. It runs in a
// keyring of its own (the test program's second CTest entry).
TEST(SeedDeposit, TheDemoWalletDepositsHalfIntoUltraSafeAndHalfIntoBriselThroughTheRouter)
{
    const auto seed = test::standinSeed();
    const std::string usdt = "0x55d398326f99059fF775485246999027B3197955";
    const std::string bsc = LocalStandin::chainURL(56);
    ASSERT_FALSE(bsc.empty());
    std::string router;
    for (const auto& chain : seed.portal.intake.chains)
        if (chain.chainId == 56) router = chain.intakeRouter;
    const BigUInt before = balanceOf(bsc, usdt, router);

    test::TempDir dir;
    const auto data = dir / "data";
    int status = -1;
    const std::string output =
        run(std::string("'") + KOVRA_SEED_WALLET_PROGRAM + "' --data '" + data.string() + "' --router-deposit", status);
    ASSERT_EQ(status, 0) << output;
    EXPECT_NE(output.find("seed wallet: Deposit complete — redirecting…\n"), std::string::npos) << output;
    // The review names the wallet that signs: the portal session's, here the demo wallet.
    EXPECT_NE(output.find("Review 4 transactions on BNB Chain (chain 56) before signing:\nSigning wallet: " +
                          seed.demoWallet.address + "\n1. Approve: 60 USDT\n"),
              std::string::npos)
        << output;
    EXPECT_EQ(output.find(seed.demoWallet.phrase.reveal()), std::string::npos);
    EXPECT_EQ(before + *BigUInt::jsInteger("120000000000000000000"), balanceOf(bsc, usdt, router));

    httplib::Client control(*LocalStandin::ready.find("services")->find("control")->string());
    auto answer = control.Get("/_standin/deposit-requests");
    ASSERT_TRUE(answer);
    std::vector<std::string> routes;
    const Json kept = Json::parse(answer->body);
    for (const Json& request : *kept.find("data")->array()) routes.push_back(*request.find("route")->string());
    EXPECT_EQ(2, std::count(routes.begin(), routes.end(), "deposit-route-quote")) << answer->body;
    EXPECT_EQ(1, std::count(routes.begin(), routes.end(), "brisel/record-deposit")) << answer->body;

    auto stack = test::openStack(data, std::make_shared<SystemKeychain>());
    const auto marker = stack.app->object(VantriPortfolio::depositPendingKey);
    ASSERT_TRUE(marker);
    EXPECT_EQ(Json("USDT"), *marker->find("asset"));
    EXPECT_FALSE(stack.app->contains("vantri_deposit_records:" + TextCase::lower(seed.demoWallet.address)));
}
