// The token picker and the transfer result over the scripted engines, real storage and the
// stand-in's portfolio route.
#include <gtest/gtest.h>

#include "App/RouteState.hpp"
#include "Backend/PortfolioClient.hpp"
#include "Views/Wallet/SelectTokenModel.hpp"
#include "Views/Wallet/SendTokenModel.hpp"
#include "Views/Wallet/TransferCompleteModel.hpp"
#include "Views/Wallet/WarmTokens.hpp"
#include "WalletLocales.hpp"
#include "WalletSupport.hpp"

using namespace kovra;
using test::until;

namespace {

class SelectTokenModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The portfolio adds a BNB row (another network) and a USDT row with no balance.
        test::services().portfolio(R"([
          {"symbol":"BNB","name":"BNB","network":"BNB","balance":3,"price":600,"isNative":true,"decimals":18},
          {"symbol":"USDT","name":"Tether","network":"ETH","balance":0,"price":1,"decimals":6,
           "tokenAddress":"0xdAC17F958D2ee523a2206206994597C13D831ec7"}])");
        bench.script->setRows("1", R"([
          {"name":"Ether","symbol":"ETH","isNative":true,"tokenAddress":"","balance":1.5,"usdRate":2000,"networkSymbol":"ETH"},
          {"name":"Dust","symbol":"DST","tokenAddress":"0x01","balance":0,"usdRate":1,"networkSymbol":"ETH"},
          {"name":"USD Coin","symbol":"USDC","tokenAddress":"0xA0b86991c6218b36c1d19D4a2e9Eb0cE3606eB48","balance":100,"usdRate":1,"decimals":6}
        ])");
        bench.model->hub().portfolio()->clearCache();
    }

    // The engine on BNB Smart Chain, the picker opened from the home's "All popular networks".
    void openOnBNBFromAllNetworks()
    {
        bench.script->setRows("56", R"([{"name":"BNB","symbol":"BNB","isNative":true,"tokenAddress":"","balance":3,"usdRate":600}])");
        bench.unlock("0x9999999999999999999999999999999999999999", "56");
        bench.model->shell().go(QStringLiteral("/wallet/select-token"), false,
                                {{QLatin1String(SelectTokenModel::networkKey), QStringLiteral("__all__")}});
    }
    std::vector<std::string> symbols(const SelectTokenModel& picker)
    {
        std::vector<std::string> out;
        for (const Json& token : picker.tokens()) out.push_back(*token.find("symbol")->string());
        return out;
    }

    test::GroupingLocale english{"en_US"};
    test::WalletBench bench;
    WarmTokens warm{{&bench.clock, &bench.timers, &bench.pool}};
};

} // namespace

TEST_F(SelectTokenModelTest, LoadsTheSendableTokensOfTheActiveNetwork)
{
    bench.unlock();
    auto gate = bench.script->hold("1");
    SelectTokenModel picker(*bench.host, &warm);
    // Placeholders until both lists are in.
    EXPECT_TRUE(picker.isLoading());
    // The engine's list is asked and held: one list is in at most.
    ASSERT_TRUE(until([&] { return bench.script->calls("1") > 0; }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(picker.isLoading());
    EXPECT_TRUE(picker.tokens().empty());
    bench.script->open(gate);
    ASSERT_TRUE(until([&] { return !picker.isLoading(); }));
    // By value; the other network's coin and the empty balances are left out.
    EXPECT_EQ(symbols(picker), (std::vector<std::string>{"ETH", "USDC"}));

    // Picking opens the send form with exactly that record.
    picker.pick(picker.tokens()[1]);
    EXPECT_EQ(bench.model->shell().path(), "/wallet/send");
    EXPECT_EQ(RouteState::record(bench.model->shell().routeState(), "token")->dump(), picker.tokens()[1].dump());

    // The next visit shows the list at once, without placeholders.
    SelectTokenModel again(*bench.host, &warm);
    EXPECT_FALSE(again.isLoading());
    EXPECT_EQ(symbols(again), (std::vector<std::string>{"ETH", "USDC"}));
}

// Opened from the wallet home on "All popular networks", the picker offers what the home lists:
// every network's sendable tokens, grouped, the engine's network first; on one network, that one.
TEST_F(SelectTokenModelTest, FromAllNetworksItListsEveryNetworkGroupedTheEnginesFirst)
{
    openOnBNBFromAllNetworks();
    SelectTokenModel all(*bench.host, &warm);
    ASSERT_TRUE(until([&] { return all.groups().size() == 2; }));
    EXPECT_EQ(all.groups()[0].network, "BNB Smart Chain");
    EXPECT_EQ(all.groups()[1].network, "Ethereum");
    EXPECT_EQ(symbols(all), (std::vector<std::string>{"BNB", "ETH", "USDC"}));
    // Each token names its network, so the send form sends it with that network's engine.
    for (const Json& token : all.tokens()) EXPECT_FALSE(token.find("networkSymbol")->string()->empty());

    bench.model->shell().go(QStringLiteral("/wallet/select-token"), false,
                            {{QLatin1String(SelectTokenModel::networkKey), QStringLiteral("BNB")}});
    SelectTokenModel one(*bench.host, &warm);
    ASSERT_TRUE(until([&] { return !one.isLoading(); }));
    ASSERT_TRUE(bench.drained()); // nothing else comes to add a network
    ASSERT_EQ(one.groups().size(), 1u);
    EXPECT_EQ(symbols(one), (std::vector<std::string>{"BNB"}));
}

// The form picked from the list names the network it sends on and leads back to the same list;
// opened from the home's token row, back to the home.
TEST_F(SelectTokenModelTest, TheFormNamesItsNetworkAndLeadsBackToThePicker)
{
    openOnBNBFromAllNetworks();
    SelectTokenModel all(*bench.host, &warm);
    ASSERT_TRUE(until([&] { return all.groups().size() == 2; }));
    const JsonArray tokens = all.tokens();
    ASSERT_EQ(*tokens[1].find("symbol"), Json("ETH"));

    // Ether of Ethereum while the engine stands on BNB Smart Chain: the form says which.
    all.pick(tokens[1]);
    {
        SendTokenModel form(*bench.host, &bench.pool);
        EXPECT_EQ(form.formNetworkText(), "Ethereum");
        form.back();
    }
    EXPECT_EQ(bench.model->shell().path(), "/wallet/select-token");
    EXPECT_EQ(bench.model->shell().routeState().value(QLatin1String(SelectTokenModel::networkKey)).toString(), "__all__");

    all.pick(tokens[0]);
    {
        SendTokenModel form(*bench.host, &bench.pool);
        EXPECT_EQ(form.formNetworkText(), "BNB Smart Chain");
    }

    // From a token row of the home: the active network, and back to the home.
    bench.model->shell().go(QStringLiteral("/wallet/send"), false, {{QStringLiteral("token"), RouteState::record(tokens[0])}});
    SendTokenModel fromHome(*bench.host, &bench.pool);
    fromHome.back();
    EXPECT_EQ(bench.model->shell().path(), "/wallet");
}

TEST(SendTokenModel, TheNetworkATokenIsSentOn)
{
    const JsonArray chains = *Json::parse(R"([{"name":"Ethereum","symbol":"ETH"},{"name":"","symbol":"ODD"}])").array();
    const struct {
        const char* token;
        const char* name;
    } cases[] = {
        {R"({"symbol":"USDC","networkSymbol":"eth"})", "Ethereum"},
        {R"({"symbol":"USDC"})", "Active Chain"},
        {R"({"symbol":"USDC","networkSymbol":""})", "Active Chain"},
        {R"({"symbol":"X","networkSymbol":"ODD"})", "ODD"},
        {R"({"symbol":"X","networkSymbol":"NOPE"})", "NOPE"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SendTokenModel::networkName(Json::parse(c.token), chains, "Active Chain"), c.name) << c.token;
}

TEST_F(SelectTokenModelTest, NothingToSendAndNoAccount)
{
    {
        SelectTokenModel picker(*bench.host, &warm);
        ASSERT_TRUE(bench.drained());
        // Without an engine the placeholders stay; no empty card.
        EXPECT_TRUE(picker.isLoading());
        picker.pick(Json::emptyObject());
        EXPECT_NE(bench.model->shell().path(), "/wallet/send"); // locked
    }
    bench.script->setRows("1", "[]");
    test::services().portfolio("[]");
    bench.unlock();
    SelectTokenModel picker(*bench.host, &warm);
    ASSERT_TRUE(until([&] { return !picker.isLoading(); }));
    EXPECT_TRUE(picker.tokens().empty());
    picker.back();
    EXPECT_EQ(bench.model->shell().path(), "/wallet");
}

TEST(TransferCompleteModel, ReadsTheHandOffAndOpensOnlyWebLinks)
{
    test::GroupingLocale english{"en_US"};
    test::WalletBench bench;
    bench.unlock();
    const auto handOff = [&](const QString& explorer, const QString& hash, double rate) {
        Json token = Json::parse(R"({"symbol":"USDC"})");
        token.set("usdRate", rate);
        bench.model->shell().go("/wallet/transfer-complete", true,
                        {{"amount", "0.500000"}, {"recipient", "0x70997970C51812dc3A010C7d01b50e0d17dc79C8"}, {"hash", hash},
                         {"explorerUri", explorer}, {"token", RouteState::record(token)}});
    };
    const QString hash = "0x5c504ed432cb51138bcf09aa5e8a410dd4a1e204ef84bfed1be16dfba1b22060";
    struct Case {
        QString explorer;
        double rate;
        QString approx, button, hashLink;
    };
    const Case cases[] = {
        {"https://etherscan.io/tx/", 0.01, "<$0.01", "https://etherscan.io/tx/" + hash, "https://etherscan.io/tx/" + hash},
        {"https://scan.example", 0, "\u2014", "https://scan.example" + hash, "https://scan.example/tx/" + hash}, // no price
        {"javascript:alert(1)//", 2, "$1.00", "", ""},
        {"file:///etc/", 2, "$1.00", "", ""},
        {"", 2, "$1.00", "", ""},
    };
    for (const auto& c : cases) {
        handOff(c.explorer, hash, c.rate);
        TransferCompleteModel result(*bench.host);
        QStringList opened;
        result.openLink = [&](const QString& link) { opened << link; };
        EXPECT_TRUE(result.isComplete());
        EXPECT_EQ(result.approxValue(), c.approx);
        EXPECT_EQ(result.explorerButtonURL(), c.button) << c.explorer.toStdString();
        EXPECT_EQ(result.showsExplorerButton(), !c.button.isEmpty());
        EXPECT_EQ(result.hashExplorerURL().startsWith("http"), !c.hashLink.isEmpty());
        if (!c.hashLink.isEmpty()) {
            EXPECT_EQ(result.hashExplorerURL(), c.hashLink);
        }
        result.openExplorer();
        EXPECT_EQ(opened, c.button.isEmpty() ? QStringList() : QStringList{c.button});
        EXPECT_EQ(result.hashShort(), "0x5c504ed432...fba1b22060");
        EXPECT_EQ(result.recipientShort(), "0x70997970C5...17dc79C8");
    }
    // An empty hash (an engine that returned none) is no transfer to show.
    handOff("https://etherscan.io/tx/", "", 1);
    EXPECT_FALSE(TransferCompleteModel(*bench.host).isComplete());
    TransferCompleteModel result(*bench.host);
    result.back();
    EXPECT_EQ(bench.model->shell().path(), "/wallet");
}
