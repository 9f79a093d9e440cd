// The wallet home's rules over a scripted engine, the stand-in's portfolio route and a manual
// clock: the merged list, the filter, the totals and labels, what each trigger loads, which answers
// are dropped, the activity list and its export.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "App/RouteState.hpp"
#include "Encoding/JS.hpp"
#include "Kit/TokenTexts.hpp"
#include "Backend/PortfolioClient.hpp"
#include "Views/Wallet/WalletHomeModel.hpp"
#include "Views/Wallet/WarmTokens.hpp"
#include "Wallet/TransactionStore.hpp"
#include "Wallet/WalletEngine.hpp"
#include "Wallet/WalletTexts.hpp"
#include "Wallet/WalletTokens.hpp"
#include "WalletLocales.hpp"
#include "WalletSupport.hpp"

using namespace kovra;
using namespace std::chrono_literals;
using test::GroupingLocale;
using test::until;
using Tab = WalletHomeModel::Tab;

namespace {

// Ether and two tokens on chain 1, as the engine's table lists them (no network symbol).
constexpr const char* ethereumRows = R"([
  {"name":"Ether","symbol":"ETH","isNative":true,"tokenAddress":"","balance":1.5,"usdRate":2000},
  {"name":"USD Coin","symbol":"USDC","tokenAddress":"0xA0b86991c6218b36c1d19D4a2e9Eb0cE3606eB48","balance":100,"usdRate":1},
  {"name":"Empty","symbol":"EMP","tokenAddress":"0x1111111111111111111111111111111111111111","balance":0,"usdRate":4}
])";
constexpr const char* bnbRows = R"([
  {"name":"BNB","symbol":"BNB","isNative":true,"tokenAddress":"","balance":2,"usdRate":600}
])";
// The portfolio service: the same USD Coin on Ethereum, CAKE on BNB Smart Chain, and a token
// without balance.
constexpr const char* portfolioAssets = R"([
  {"chain":"eth","type":"ERC20","contractAddress":"0xa0b86991c6218b36c1d19d4a2e9eb0ce3606eb48","name":"USD Coin",
   "symbol":"USDC","decimals":6,"balance":"100","tokenPrice":1.001,"logo":""},
  {"chain":"bsc","type":"ERC20","contractAddress":"0x0e09fabb73bd3ade0a17ecc321fd13a19e81ce82","name":"PancakeSwap Token",
   "symbol":"CAKE","decimals":18,"balance":"10","tokenPrice":2.35,"logo":""},
  {"chain":"bsc","type":"ERC20","contractAddress":"0x2222222222222222222222222222222222222222","name":"Dust",
   "symbol":"DST","decimals":18,"balance":"0","tokenPrice":5,"logo":""}
])";

std::vector<std::string> names(const JsonArray& tokens)
{
    std::vector<std::string> out;
    for (const Json& token : tokens) out.push_back(token.find("name") && token.find("name")->string() ? *token.find("name")->string() : "?");
    return out;
}
using Names = std::vector<std::string>;

class WalletHomeModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::services().portfolio(portfolioAssets);
        bench.script->setRows("1", ethereumRows);
        bench.script->setRows("56", bnbRows);
        bench.model->hub().portfolio()->clearCache();
    }

    std::unique_ptr<WalletHomeModel> home()
    {
        auto environment = bench.homeEnvironment(warm);
        environment.isApplicationActive = [this] { return active; };
        return std::make_unique<WalletHomeModel>(*bench.host, environment);
    }
    static bool loaded(const WalletHomeModel& model)
    {
        return until([&] { return !model.isLoading() && !model.isRefreshing(); });
    }

    test::WalletBench bench;
    WarmTokens warm{{&bench.clock, &bench.timers, &bench.pool}};
    bool active = true;
};

} // namespace

TEST_F(WalletHomeModelTest, MergesTheSourcesFiltersAndTotals)
{
    GroupingLocale english("en_US");
    bench.unlock();
    auto model = home();
    EXPECT_TRUE(model->isLoading()); // placeholders from the first frame
    ASSERT_TRUE(loaded(*model));

    // The engine's rows win on the same coin or contract, take a positive portfolio rate, and the
    // portfolio adds what has a balance; all by USD value.
    EXPECT_EQ(names(model->tokens()), (Names{"Ether", "USD Coin", "PancakeSwap Token", "Empty"}));
    EXPECT_EQ(*model->tokens()[1].find("usdRate"), Json(1.001));
    EXPECT_EQ(model->totalText(), "$3,123.60"); // 3000 + 100.1 + 23.5
    EXPECT_EQ(model->networkLabel(), "All popular networks");

    // A filter keeps the network's rows; the engine's own rows count as its network's.
    model->changeNetwork("ETH");
    ASSERT_TRUE(loaded(*model));
    EXPECT_EQ(names(model->filteredTokens()), (Names{"Ether", "USD Coin", "Empty"}));
    EXPECT_EQ(model->networkLabel(), "Ethereum");
    EXPECT_EQ(model->totalText(), "$3,100.10");

    // "All popular networks" changes the filter and the label only.
    const auto engine = bench.model->activeAccount().engine();
    const int calls = bench.script->totalCalls();
    const int requests = test::services().portfolioRequests();
    model->changeNetwork(WalletHomeModel::allNetworks);
    QApplication::processEvents();
    EXPECT_EQ(model->networkLabel(), "All popular networks");
    EXPECT_EQ(model->filteredTokens().size(), 4u);
    EXPECT_EQ(bench.model->activeAccount().engine(), engine);
    EXPECT_EQ(bench.script->totalCalls(), calls);
    EXPECT_EQ(test::services().portfolioRequests(), requests);
    EXPECT_FALSE(model->isLoading());

    EXPECT_EQ(model->networkChoices().size(), 4u);
    EXPECT_EQ(model->networkChoices()[2], (WalletHomeModel::NetworkChoice{"BNB Smart Chain", "BNB"}));
    EXPECT_EQ(model->accountName(), "Main");
}

// The Ulvar network (and a network of the user's own) is in neither service's list: its rows come
// from a copy of the engine, so whichever network the engine is on, "All popular networks" shows
// the same assets and the same total. A network the extra chains read is not copied.
TEST_F(WalletHomeModelTest, TheListAndItsTotalAreTheSameOnEveryNetwork)
{
    GroupingLocale english("en_US");
    bench.chains.push_back(test::network("4242424242", "Ulvar", "Ulvar"));
    bench.chains.push_back(test::network("25", "Cronos", "CRO"));
    bench.chains.push_back(test::network("777", "My chain", "MINE"));
    bench.script->setRows("4242424242", R"([
      {"name":"Ulvar","symbol":"Ulvar","isNative":true,"tokenAddress":"","balance":10,"usdRate":4},
      {"name":"Tolk","symbol":"TOLK","tokenAddress":"0x3333333333333333333333333333333333333333","balance":0,"usdRate":0}
    ])");
    bench.script->setRows("777", R"([{"name":"Mine","symbol":"MINE","isNative":true,"tokenAddress":"","balance":1,"usdRate":5}])");
    // The portfolio service reports the coins of the networks it covers too.
    test::services().portfolio(R"([
      {"chain":"eth","type":"NATIVE","contractAddress":"","name":"Ether","symbol":"ETH","decimals":18,"balance":"1.5","tokenPrice":2000,"logo":""},
      {"chain":"eth","type":"ERC20","contractAddress":"0xa0b86991c6218b36c1d19d4a2e9eb0ce3606eb48","name":"USD Coin",
       "symbol":"USDC","decimals":6,"balance":"100","tokenPrice":1,"logo":""},
      {"chain":"bsc","type":"NATIVE","contractAddress":"","name":"BNB","symbol":"BNB","decimals":18,"balance":"2","tokenPrice":600,"logo":""}
    ])");
    bench.script->setRows("56", R"([{"name":"BNB","symbol":"BNB","isNative":true,"tokenAddress":"","balance":2,"usdRate":600}])");
    bench.unlock();
    auto model = home();
    ASSERT_TRUE(loaded(*model));

    auto allRows = [&] {
        std::set<std::string> names;
        for (const Json& token : model->tokens()) names.insert(*token.find("name")->string());
        return names;
    };
    EXPECT_TRUE(allRows().count("Ulvar") && allRows().count("Tolk") && allRows().count("Mine"));
    const std::string first = model->totalText().toStdString();
    EXPECT_EQ(first, "$4,345.00"); // Ether 3000, USD Coin 100, BNB 1200, Ulvar 40, Mine 5

    for (const char* symbol : {"BNB", "Ulvar", "ETH"}) {
        SCOPED_TRACE(symbol);
        bench.clock.advance(11s); // past the portfolio client's floor
        model->changeNetwork(symbol);
        ASSERT_TRUE(loaded(*model));
        model->changeNetwork(WalletHomeModel::allNetworks);
        EXPECT_EQ(model->totalText().toStdString(), first);
        EXPECT_TRUE(allRows().count("Ulvar") && allRows().count("Tolk") && allRows().count("Mine"));
    }
}

// No service lists the Ulvar network, and its engine prices rows from the price table as it reads
// them, beside the portfolio read that fills the table: the maker's Ulvar price still reaches the
// Ulvar coin and its wrapped token, in the home list and the send picker's list.
TEST_F(WalletHomeModelTest, TheUlvarRowsTakeTheMakersUlvarPrice)
{
    GroupingLocale english("en_US");
    const double ulvarPrice = *test::services().state.price("ULVAR");
    ASSERT_GT(ulvarPrice, 0);
    bench.chains.push_back(test::network("4242424242", "Ulvar", "Ulvar"));
    bench.script->setRows("4242424242", R"([
      {"name":"Ulvar","symbol":"Ulvar","isNative":true,"tokenAddress":"","balance":10000,"usdRate":0},
      {"name":"Wrapped Ulvar","symbol":"WUlvar","tokenAddress":"0x4444444444444444444444444444444444444444","balance":100,"usdRate":0},
      {"name":"Tolk","symbol":"TOLK","tokenAddress":"0x3333333333333333333333333333333333333333","balance":350,"usdRate":0}
    ])");
    bench.unlock(test::demoWallet, "4242424242");
    auto model = home();
    ASSERT_TRUE(loaded(*model));

    std::map<std::string, double> rates;
    for (const Json& token : model->tokens()) rates[*token.find("symbol")->string()] = WalletTokens::toDouble(token.find("usdRate"));
    EXPECT_EQ(rates["Ulvar"], ulvarPrice);
    EXPECT_EQ(rates["WUlvar"], ulvarPrice);
    EXPECT_EQ(rates["TOLK"], 0); // no source prices it
    // USD Coin 100.1 and CAKE 23.5 from the portfolio, Ulvar 421 and Wrapped Ulvar 4.21.
    EXPECT_EQ(model->totalText(), "$548.81");
    EXPECT_EQ(model->totalNote(), "Not included, no price known: TOLK");

    auto sendable = warm.read(test::demoWallet, "4242424242");
    ASSERT_TRUE(sendable);
    for (const Json& token : *sendable) {
        const double expected = *token.find("symbol") == Json("TOLK") ? 0 : ulvarPrice;
        EXPECT_EQ(WalletTokens::toDouble(token.find("usdRate")), expected) << JS::string(token.find("symbol"));
    }
}

// The engine and the networks name one coin differently; the list names it once, as the first
// network whose coin it is does, here on the engine's network and on a copy's.
TEST_F(WalletHomeModelTest, OneCoinReadsOneNameOnEveryNetwork)
{
    auto withCoin = [](Json network, const char* name, const char* symbol) {
        Json coin = Json::emptyObject();
        coin.set("name", name);
        coin.set("symbol", symbol);
        network.set("nativeToken", std::move(coin));
        return network;
    };
    bench.chains[0] = withCoin(bench.chains[0], "Ethereum", "ETH");
    bench.chains.push_back(withCoin(test::network("777", "Rollup", "ROLL"), "Ether", "ETH"));
    bench.script->setRows("777", R"([{"name":"Ether","symbol":"ETH","isNative":true,"tokenAddress":"","balance":0.5,"usdRate":2000}])");
    bench.unlock();
    auto model = home();
    ASSERT_TRUE(loaded(*model));

    std::vector<std::string> coins;
    for (const Json& token : model->tokens())
        if (*token.find("symbol") == Json("ETH")) coins.push_back(*token.find("name")->string() + "@" + *token.find("networkSymbol")->string());
    std::sort(coins.begin(), coins.end());
    EXPECT_EQ(coins, (Names{"Ethereum@ETH", "Ethereum@ROLL"}));
    // The send picker's lists: the engine's network seeded by the load, the other one prefetched.
    EXPECT_EQ(names(warm.read(test::demoWallet, "1").value_or(JsonArray{})).front(), "Ethereum");
    for (int step = 0; step < 5 && !warm.read(test::demoWallet, "777"); ++step) {
        bench.timers.advance(180ms);
        bench.pool.waitForDone();
        QApplication::processEvents();
    }
    ASSERT_TRUE(until([&] { return warm.read(test::demoWallet, "777").has_value(); }));
    EXPECT_EQ(names(*warm.read(test::demoWallet, "777")), (Names{"Ethereum"}));
}

TEST(WalletHome, TheNetworksListedOnCopiesAreThoseNoServiceCovers)
{
    const JsonArray chains{test::network("4242424242", "Ulvar", "Ulvar"), test::network("1", "Ethereum", "ETH"),
                           test::network("56", "BNB Smart Chain", "bnb"), test::network("25", "Cronos", "CRO"),
                           test::network("\"59144\"", "Linea", "ETH"), test::network("777", "My chain", "MINE")};
    auto listed = [&](const std::string& engineChain) {
        std::vector<std::string> ids;
        for (const Json& network : WalletHomeModel::networksListedOnCopies(chains, engineChain))
            ids.push_back(WalletEngine::chainIdText(network.find("chainId")));
        return ids;
    };
    EXPECT_EQ(listed("1"), (std::vector<std::string>{"4242424242", "777"}));
    EXPECT_EQ(listed("4242424242"), (std::vector<std::string>{"777"})); // the engine lists its own
    EXPECT_EQ(listed("777"), (std::vector<std::string>{"4242424242"}));
}

TEST_F(WalletHomeModelTest, TotalsAndLabels)
{
    GroupingLocale english("en_US");
    // SOL and BONK are held without a price: they are not worth $0.00, and the total says it
    // leaves them out.
    // Ulvar's balance could not be read: it is no $0.00 either, and the total names it apart.
    bench.script->setRows("1", R"([{"name":"A","balance":1234.5,"usdRate":1},{"name":"B","balance":"x","usdRate":3},
        {"name":"Solana","symbol":"SOL","balance":12.5,"usdRate":0},{"name":"Bonk","symbol":"BONK","balance":2450000},
        {"name":"Ulvar","symbol":"Ulvar","balance":0,"usdRate":0.04,"balanceUnread":true}])");
    test::services().portfolio("[]");
    bench.chains.push_back(test::network("777", "My chain", "MINE"));
    bench.unlock(test::demoWallet, "1", "");
    auto model = home();
    ASSERT_TRUE(loaded(*model));
    EXPECT_EQ(model->totalText(), "$1,234.50");
    EXPECT_EQ(model->totalNote(), "Not included, balance could not be read: Ulvar\nNot included, no price known: SOL, BONK");
    for (const Json& token : model->tokens()) {
        if (!token.find("symbol") || *token.find("symbol") != Json("Ulvar")) continue;
        const TokenTexts texts = TokenTexts::of(token);
        EXPECT_EQ(texts.balance, "Balance could not be read");
        EXPECT_EQ(texts.usd, QString::fromUtf8("\u2014"));
    }
    EXPECT_EQ(model->accountName(), "Account");

    bench.script->setRows("56", R"([{"name":"Z","balance":0,"usdRate":1}])");
    model->changeNetwork("BNB");
    ASSERT_TRUE(until([&] { return !model->isLoading() && model->tokens().size() == 1; }));
    EXPECT_EQ(model->totalText(), "$0.00");
    EXPECT_EQ(model->totalNote(), "");

    // A network whose only coin has no price: its total is not known, as the coin's row says.
    bench.script->setRows("777", R"([{"name":"Mine","symbol":"MINE","isNative":true,"tokenAddress":"","balance":3,"usdRate":0}])");
    model->changeNetwork("MINE");
    ASSERT_TRUE(until([&] { return !model->isLoading() && model->tokens().size() == 1; }));
    EXPECT_EQ(TokenTexts::of(model->tokens().front()).usd, QString::fromUtf8("\u2014"));
    EXPECT_EQ(model->totalText(), QString::fromUtf8("\u2014"));
    EXPECT_EQ(model->totalNote(), "Not included, no price known: MINE");

    // Unknown symbols change only the filter; the label falls back to "Network".
    const auto engine = bench.model->activeAccount().engine();
    model->changeNetwork("NOPE");
    EXPECT_EQ(model->networkLabel(), "Network");
    EXPECT_EQ(bench.model->activeAccount().engine(), engine);
    EXPECT_TRUE(model->filteredTokens().empty());
    model->changeNetwork("bnb"); // symbols are matched exactly
    EXPECT_EQ(model->networkLabel(), "Network");
    EXPECT_EQ(bench.model->activeAccount().engine(), engine);
}

// A switch the engine refuses leaves it on its network, and the page stays with it rather than
// naming a network whose tokens it does not show.
TEST_F(WalletHomeModelTest, ARefusedNetworkSwitchLeavesThePageOnTheEnginesNetwork)
{
    bench.unlock();
    auto model = home();
    ASSERT_TRUE(loaded(*model));
    const std::string chain = bench.model->activeAccount().engine()->chainId();
    ASSERT_NE(chain, "56");
    const QString label = model->networkLabel();
    const auto tokens = model->filteredTokens().size();
    {
        std::lock_guard lock(bench.script->mutex);
        bench.script->refuseSwitch = true;
    }
    model->changeNetwork("BNB");
    EXPECT_EQ(bench.model->activeAccount().engine()->chainId(), chain);
    EXPECT_EQ(model->networkLabel(), label);
    ASSERT_TRUE(until([&] { return !model->isLoading(); }));
    EXPECT_EQ(model->filteredTokens().size(), tokens);
}

TEST_F(WalletHomeModelTest, ANetworkChangeSwitchesTheEngineAndReloadsFresh)
{
    bench.unlock();
    auto model = home();
    ASSERT_TRUE(loaded(*model));
    const int requests = test::services().portfolioRequests();
    const QString before = model->engineKey();

    // Past the portfolio client's 10-second floor, which even a fresh request respects.
    bench.clock.advance(11s);
    model->changeNetwork("BNB");
    EXPECT_EQ(bench.model->activeAccount().engine()->chainId(), "56");
    EXPECT_NE(model->engineKey(), before);
    EXPECT_TRUE(model->isLoading()); // the new engine's first load
    ASSERT_TRUE(loaded(*model));
    EXPECT_EQ(names(model->filteredTokens()), (Names{"BNB", "PancakeSwap Token"}));
    // Fresh service data, where the timer's loads take the services' caches.
    EXPECT_EQ(test::services().portfolioRequests(), requests + 1);
    // The network is the user's choice: stored through the application model only.
    auto stored = bench.stack.storage->object("activeNetwork");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->find("chainId")->exactInt64(), 56);
}

// The home is built afresh each time it is shown: coming back from a page it opened (a send's
// "Back to Wallet", a transaction's details) shows the tab and network the user left it on.
TEST_F(WalletHomeModelTest, ComingBackShowsTheTabAndNetworkLeft)
{
    bench.unlock();
    {
        auto model = home();
        ASSERT_TRUE(loaded(*model));
        EXPECT_EQ(model->tab(), Tab::tokens);
        EXPECT_EQ(model->selectedNetwork(), "__all__");
        model->changeNetwork("BNB");
        ASSERT_TRUE(loaded(*model));
        model->setTab(Tab::activity);
    }
    {
        auto model = home();
        EXPECT_EQ(model->tab(), Tab::activity);
        EXPECT_EQ(model->selectedNetwork(), "BNB");
        EXPECT_EQ(model->networkLabel(), "BNB Smart Chain");
        ASSERT_TRUE(loaded(*model));
        EXPECT_EQ(names(model->filteredTokens()), (Names{"BNB", "PancakeSwap Token"}));
        model->setTab(Tab::tokens);
    }
    // A filter the engine no longer stands on (the network changed elsewhere) gives way to every
    // network: the page never names a network whose list it is not showing.
    for (const Json& chain : bench.model->activeAccount().engine()->chains())
        if (WalletEngine::chainIdText(chain.find("chainId")) == "1") bench.host->changeActiveNetwork(chain);
    ASSERT_EQ(bench.model->activeAccount().engine()->chainId(), "1");
    auto model = home();
    EXPECT_EQ(model->tab(), Tab::tokens);
    EXPECT_EQ(model->selectedNetwork(), "__all__");
}

TEST_F(WalletHomeModelTest, WithoutAPublicKeyNeitherServiceIsAsked)
{
    const int portfolio = test::services().portfolioRequests();
    const int maker = test::services().makerRequests();
    bench.unlock("");
    auto model = home();
    ASSERT_TRUE(loaded(*model));
    EXPECT_EQ(names(model->tokens()), (Names{"Ether", "USD Coin", "Empty"}));
    EXPECT_EQ(test::services().portfolioRequests(), portfolio);
    EXPECT_EQ(test::services().makerRequests(), maker);
    // Nothing seeded, nothing prefetched.
    bench.timers.advance(2s);
    QApplication::processEvents();
    EXPECT_EQ(bench.script->totalCalls(), 1);
    EXPECT_FALSE(warm.read("", "1"));
}

TEST_F(WalletHomeModelTest, WithoutAnEngineNothingLoadsAndThePlaceholdersStay)
{
    bench.model->shell().setState(AuthSession::State::unlocked);
    auto model = home();
    bench.timers.advance(31s);
    QApplication::processEvents();
    EXPECT_TRUE(model->isLoading());
    EXPECT_EQ(bench.script->totalCalls(), 0);
    EXPECT_EQ(model->totalText(), "$0.00");
    EXPECT_EQ(model->networkLabel(), "All popular networks");
    model->changeNetwork("BNB");
    EXPECT_EQ(model->networkLabel(), "Network");
}

TEST_F(WalletHomeModelTest, TheTimerLoadsOnlyWhileTheApplicationIsActive)
{
    bench.unlock();
    auto model = home();
    ASSERT_TRUE(loaded(*model));
    const int calls = bench.script->calls("1");
    active = false;
    bench.timers.advance(30s);
    bench.timers.advance(30s);
    QApplication::processEvents();
    EXPECT_EQ(bench.script->calls("1"), calls);

    active = true;
    const int requests = test::services().portfolioRequests();
    bench.timers.advance(30s);
    EXPECT_TRUE(until([&] { return bench.script->calls("1") == calls + 1; }));
    EXPECT_TRUE(until([&] { return !model->isRefreshing(); }));
    // From the services' caches: no new portfolio request.
    bench.pool.waitForDone();
    EXPECT_EQ(test::services().portfolioRequests(), requests);
}

TEST_F(WalletHomeModelTest, ASlowAnswerForThePreviousNetworkIsDropped)
{
    bench.unlock();
    auto model = home();
    ASSERT_TRUE(loaded(*model));

    // Ethereum answers late; meanwhile the user moves to BNB Smart Chain, which answers at once.
    bench.script->setRows("1", R"([{"name":"Late Ether","isNative":true,"symbol":"ETH","balance":9,"usdRate":1000}])");
    auto late = bench.script->hold("1");
    bench.timers.advance(30s); // the timer's load, from the services' caches
    ASSERT_TRUE(until([&] { return bench.script->calls("1") == 2; }));
    model->changeNetwork("BNB");
    ASSERT_TRUE(until([&] { return !model->isLoading(); }));
    const Names shown{"BNB", "USD Coin", "PancakeSwap Token"};
    EXPECT_EQ(names(model->tokens()), shown);

    bench.script->open(late);
    ASSERT_TRUE(until([&] { return bench.script->answers("1") == 2; }));
    ASSERT_TRUE(bench.drained()); // the late answer has come, and is dropped
    EXPECT_EQ(names(model->tokens()), shown);
}

TEST_F(WalletHomeModelTest, AnOlderLoadNeverOverwritesANewerOne)
{
    bench.unlock();
    auto model = home();
    ASSERT_TRUE(loaded(*model));

    // A timer tick's load answers late, with what the chain had when it asked.
    bench.script->setRows("1", R"([{"name":"Old","isNative":true,"symbol":"ETH","balance":1,"usdRate":5000}])");
    auto late = bench.script->hold("1");
    bench.timers.advance(30s);
    ASSERT_TRUE(until([&] { return bench.script->calls("1") == 2; }));
    // Another tick while that load runs starts nothing.
    bench.timers.advance(30s);
    QApplication::processEvents();
    EXPECT_EQ(bench.script->calls("1"), 2);

    // A refresh replaces it and answers first; the old answer arriving afterwards is dropped.
    bench.script->letThrough("1");
    bench.script->setRows("1", R"([{"name":"New","isNative":true,"symbol":"ETH","balance":2,"usdRate":5000}])");
    model->refresh();
    ASSERT_TRUE(until([&] { return !model->isRefreshing(); }));
    EXPECT_EQ(names(model->filteredTokens()).front(), "New");
    bench.script->open(late);
    ASSERT_TRUE(until([&] { return bench.script->answers("1") == bench.script->calls("1"); }));
    ASSERT_TRUE(bench.drained()); // the late answer has come, and is dropped
    EXPECT_EQ(names(model->filteredTokens()).front(), "New");
}

TEST_F(WalletHomeModelTest, TheFirstLoadSeedsThePickerAndPrefetchesTheOtherNetworks)
{
    bench.unlock();
    auto model = home();
    ASSERT_TRUE(loaded(*model));
    // The active network's sendable rows, for the picker, at once.
    auto seeded = warm.read(test::demoWallet, "1");
    ASSERT_TRUE(seeded);
    EXPECT_EQ(names(*seeded), (Names{"Ether", "USD Coin"}));

    // After one portfolio read the networks follow 180 ms apart, each on a copy; the active one is
    // found fresh and skipped.
    ASSERT_TRUE(until([&] { return bench.timers.scheduled() == 4; })); // the home's timer and three networks
    bench.timers.advance(179ms);
    bench.pool.waitForDone();
    QApplication::processEvents();
    EXPECT_EQ(bench.script->calls("56"), 0);
    bench.timers.advance(1ms);
    ASSERT_TRUE(until([&] { return warm.read(test::demoWallet, "56").has_value(); }));
    EXPECT_EQ(bench.script->calls("137"), 0);
    bench.timers.advance(180ms);
    ASSERT_TRUE(until([&] { return warm.read(test::demoWallet, "137").has_value(); }));
    EXPECT_EQ(bench.script->calls("1"), 1);
    EXPECT_EQ(bench.script->copies(), (std::vector<std::string>{"56", "137"}));
    EXPECT_EQ(names(*warm.read(test::demoWallet, "56")), (Names{"BNB", "PancakeSwap Token"}));
    EXPECT_TRUE(warm.read(test::demoWallet, "137")->empty());
    // The user's network is untouched.
    EXPECT_FALSE(bench.stack.storage->json("activeNetwork"));
    EXPECT_EQ(bench.model->activeAccount().engine()->chainId(), "1");
}

TEST_F(WalletHomeModelTest, NavigationOnlyWhileUnlocked)
{
    bench.unlock();
    auto model = home();
    const Json token = Json::parse(R"({"name":"USD Coin","tokenAddress":"0xa0b8"})");
    const Json record = Json::parse(R"({"hash":"0xab/c#d","id":"x","type":"transfer-token"})");
    const struct {
        std::function<void()> action;
        const char* path;
    } cases[] = {
        {[&] { model->openAccounts(); }, "/wallet/accounts"},
        {[&] { model->send(); }, "/wallet/select-token"},
        {[&] { model->receive(); }, "/wallet/receive"},
        {[&] { model->swap(); }, "/swap"},
        {[&] { model->importToken(); }, "/wallet/import-token"},
        {[&] { model->openToken(token); }, "/wallet/send"},
        {[&] { model->openTransaction(record); }, "/wallet/tx/0xab%2Fc%23d"},
    };
    for (const auto& c : cases) {
        bench.model->shell().go("/wallet");
        c.action();
        EXPECT_EQ(bench.model->shell().path(), c.path);
    }
    // The hand-offs travel as the records themselves.
    EXPECT_EQ(RouteState::record(bench.model->shell().routeState(), "tx"), record);
    bench.model->shell().go("/wallet");
    model->openToken(token);
    EXPECT_EQ(RouteState::record(bench.model->shell().routeState(), "token"), token);

    EXPECT_EQ(WalletHomeModel::transactionRoute(Json::parse(R"({"hash":"","id":"local-7"})")), "/wallet/tx/local-7");
    // With neither, the record itself is what the page shows: the route must still be one.
    EXPECT_EQ(WalletHomeModel::transactionRoute(Json::parse(R"({"hash":""})")), "/wallet/tx/unnamed");
    EXPECT_EQ(RouteNavigator::resolve(WalletHomeModel::transactionRoute(Json::parse("{}"))), "/wallet/tx/unnamed");

    bench.model->shell().go("/wallet");
    bench.model->shell().setState(AuthSession::State::locked);
    for (const auto& c : cases) {
        c.action();
        EXPECT_EQ(bench.model->shell().path(), "/wallet") << c.path;
    }

    EXPECT_FALSE(WalletHomeModel::hasContract(Json::parse(R"({"isNative":true,"tokenAddress":"0x1"})")));
    EXPECT_FALSE(WalletHomeModel::hasContract(Json::parse(R"({"tokenAddress":""})")));
    EXPECT_TRUE(WalletHomeModel::hasContract(Json::parse(R"({"isNative":"true","tokenAddress":"0x1"})")));
}
