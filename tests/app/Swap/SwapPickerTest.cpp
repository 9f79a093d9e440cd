// The swap form's token picker over an engine of the tests' script: the filter and the sort, the
// other side's token left out, balances in batches of at most twelve, the search fetching again,
// no request without a wallet, and the sheet opening on the engine's first network.
#include <gtest/gtest.h>

#include "SwapRig.hpp"
#include "Views/Swap/SwapPickerModel.hpp"

using namespace kovra;
using namespace kovra::test;

namespace {

class SwapPicker : public SwapRig {
protected:
    void SetUp() override
    {
        SwapRig::SetUp();
        host.networks = {network(1, "Ethereum", "ETH"), network(56, "BNB Chain", "BNB"), network(10, "Optimism", "OP", "")};
    }
    std::unique_ptr<SwapPickerModel> picker(SwapSelection exclude, bool source = true, std::string wallet = "0xabc")
    {
        auto model = std::make_unique<SwapPickerModel>(host, std::move(exclude), source,
                                                       [wallet](int64_t) { return wallet; });
        for (int i = 0; i < 8; ++i) settle();
        return model;
    }
    SwapSelection other(int64_t chain, std::string symbol) const { return {network(chain, "Other", "OTH"), token(std::move(symbol))}; }
    static std::vector<std::string> symbols(const std::vector<SwapToken>& list)
    {
        std::vector<std::string> out;
        for (const auto& t : list) out.push_back(t.symbol);
        return out;
    }
};

TEST_F(SwapPicker, OpensOnTheEnginesFirstNetworkAndOffersTheSourceOnlyReachableOnes)
{
    host.tokens[1] = {token("ETH", 18, "", true)};
    auto source = picker(other(56, "USDT"));
    EXPECT_EQ(source->network().chainId, 1);
    EXPECT_EQ(source->networks().size(), 2u); // Optimism has no RPC address
    EXPECT_FALSE(source->loadingNetworks());
    // The first token list is the built-in first network's, while the networks load.
    EXPECT_EQ(host.tokenRequests.front(), ulvarChain());
    EXPECT_EQ(host.tokenRequests.back(), 1);
    auto dest = picker(other(56, "USDT"), false);
    EXPECT_EQ(dest->networks().size(), 3u);
}

TEST_F(SwapPicker, FiltersBySymbolOrNameAndLeavesOutTheOtherSidesToken)
{
    host.tokens[1] = {token("USDT", 6, "0x01", false, "Tether USD"), token("USDC", 6, "0x02", false, "USD Coin"),
                      token("TUSD", 18, "0x03", false, "True USD"), token("WBTC", 8, "0x04", false, "Wrapped Bitcoin"),
                      token("ABC", 18, "0x05", false, "Tether USD Clone")};
    struct Case {
        int64_t otherChain;
        const char* otherSymbol;
        const char* search;
        std::vector<std::string> shown; // sorted by symbol while no balance is known
    };
    const Case cases[] = {
        {56, "USDT", "", {"ABC", "TUSD", "USDC", "USDT", "WBTC"}},
        {56, "USDT", "usd", {"ABC", "TUSD", "USDC", "USDT"}},
        {56, "USDT", "tether", {"ABC", "USDT"}},
        {56, "USDT", " usd", {"ABC", "TUSD", "USDT"}}, // not trimmed: the blank must be in the name
        {56, "USDT", "0x01", {}},              // the address is not searched
        {1, "usdt", "", {"ABC", "TUSD", "USDC", "WBTC"}}, // the other side's token, any case, on its network only
        {1, "usdc", "usd", {"ABC", "TUSD", "USDT"}},
    };
    for (const Case& c : cases) {
        auto model = picker(other(c.otherChain, c.otherSymbol));
        model->setSearch(QString::fromUtf8(c.search));
        EXPECT_EQ(symbols(model->sorted()), c.shown) << c.search << " / " << c.otherSymbol;
    }
}

TEST_F(SwapPicker, HeldTokensComeFirstThenLargerBalancesThenSymbols)
{
    host.tokens[1] = {token("ZED"), token("Beta"), token("Alpha"), token("MID"), token("LOW"), token("Alpha", 18, "0x09"),
                      token("ODD")};
    host.balances = {{"1:MID", "5.5"}, {"1:LOW", "0.25"}, {"1:ZED", "5.5"}, {"1:ODD", std::nullopt}};
    auto model = picker(other(56, "USDT"));
    // Equal balances by symbol; equal symbols keep their order (the second Alpha has an address).
    EXPECT_EQ(symbols(model->sorted()), (std::vector<std::string>{"MID", "ZED", "LOW", "Alpha", "Alpha", "Beta", "ODD"}));
    EXPECT_EQ(model->sorted()[3].tokenAddress, "");
    const auto& tokens = host.tokens[1];
    EXPECT_EQ(model->balanceText(tokens[3]), "5.5000");
    EXPECT_EQ(model->balanceText(tokens[6]), "unavailable");
    EXPECT_EQ(model->balanceText(tokens[1]), "0.0000");
    EXPECT_EQ(model->balanceKey(tokens[5]), "1:0x09");
    EXPECT_EQ(model->balanceKey(tokens[0]), "1:ZED");
}

TEST_F(SwapPicker, BalancesComeInBatchesOfTwelve)
{
    for (int i = 0; i < 30; ++i) host.tokens[1].push_back(token("T" + std::to_string(100 + i)));
    auto model = picker(other(56, "USDT"));
    EXPECT_EQ(host.balanceCalls, 30);
    EXPECT_LE(host.mostInFlight, 12);
    EXPECT_EQ(model->balances().size(), 30u);

    // One batch held: nothing of it is stored until the whole batch ends.
    host.balanceCalls = 0;
    host.mostInFlight = 0;
    host.balances["1:T105"] = "2";
    host.balanceGate.close();
    model->setSearch(QStringLiteral("T1"));
    ASSERT_TRUE(eventually([&] { return host.inFlight == 12; }));
    EXPECT_TRUE(model->balances().empty()); // a search empties the balances and fetches again
    host.balanceGate.open();
    ASSERT_TRUE(eventually([&] { return model->balances().size() == 30; }));
    settle();
    EXPECT_EQ(host.balanceCalls, 30);
    EXPECT_EQ(host.mostInFlight, 12);
    EXPECT_EQ(model->sorted().front().symbol, "T105");
}

TEST_F(SwapPicker, ASearchThatMatchesNothingKeepsTheBalances)
{
    host.tokens[1] = {token("ETH", 18, "", true), token("USDT", 6, "0x01")};
    host.balances = {{"1:ETH", "1.5"}};
    auto model = picker(other(56, "USDT"));
    ASSERT_EQ(model->balances().size(), 2u);
    const int calls = host.balanceCalls;
    model->setSearch(QStringLiteral("zzz"));
    settle();
    EXPECT_EQ(host.balanceCalls, calls);
    EXPECT_EQ(model->balances().size(), 2u);
}

TEST_F(SwapPicker, NoRequestWithoutAWallet)
{
    host.tokens[1] = {token("ETH", 18, "", true), token("USDT", 6, "0x01")};
    auto model = picker(other(56, "USDT"), true, "");
    model->setSearch(QStringLiteral("e"));
    settle();
    EXPECT_EQ(host.balanceCalls, 0);
    EXPECT_EQ(model->balanceText(host.tokens[1][0]), "0.0000");
}

TEST_F(SwapPicker, ATokenListForAnEarlierNetworkIsDropped)
{
    host.tokens[1] = {token("ETH", 18, "", true)};
    host.tokens[56] = {token("BNB", 18, "", true), token("CAKE")};
    auto model = picker(other(10, "USDT"));
    host.tokenGate.close();
    model->selectNetwork(host.networks[1]);
    EXPECT_TRUE(model->loadingTokens());
    model->selectNetwork(host.networks[0]);
    host.tokenGate.open();
    settle();
    settle();
    EXPECT_FALSE(model->loadingTokens());
    EXPECT_EQ(model->network().chainId, 1);
    EXPECT_EQ(symbols(model->sorted()), std::vector<std::string>{"ETH"});
}

} // namespace
