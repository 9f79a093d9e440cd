// The wallet home over the real engines and local chains of a kovra-standin (its anvils, its
// portal, maker and price services): the engine's coin and seeded tokens with the chain's balances,
// the portfolio rows and the extra-chain rows, ordered by value; and a prefetch of every network
// that leaves the user's stored network alone.
#include <gtest/gtest.h>

#include <signal.h>

#include <QApplication>
#include <QThreadPool>

#include "Accounts/AccountStore.hpp"
#include "App/AppModel.hpp"
#include "Views/Wallet/AppWalletHost.hpp"
#include "Encoding/TextCase.hpp"
#include "Encoding/Units.hpp"
#include "JsonFile.hpp"
#include "ManualTimers.hpp"
#include "Network/EVMClient.hpp"
#include "ChainSupport.hpp"
#include "QtTestApp.hpp"
#include "Seed.hpp"
#include "Session/AuthSession.hpp"
#include "StandinServer.hpp"
#include "Storage/MemorySecretStore.hpp"
#include "StorageSupport.hpp"
#include "Views/Wallet/WalletHomeModel.hpp"
#include "Views/Wallet/WarmTokens.hpp"
#include "Wallet/WalletEngine.hpp"
#include "Wallet/WalletTokens.hpp"

using namespace kovra;
using namespace std::chrono_literals;

namespace {

using test::LocalStandin;
using test::text;
[[maybe_unused]] ::testing::Environment* const localStandin = ::testing::AddGlobalTestEnvironment(new LocalStandin);

bool until(const std::function<bool()>& condition) { return test::untilOnChain(condition); }

class WalletHomeChain : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::qtApp();
        stack = test::openStack(dir.path(), std::make_shared<MemorySecretStore>());
        model = std::make_unique<AppModel>(stack.storage);
        host = std::make_unique<AppWalletHost>(model->parts());
        account = test::signUpSeedWallet(*model, "");
        ASSERT_FALSE(account.publicKey.empty());
        pool.setMaxThreadCount(8);
    }
    // The wallet home on the pool, manual timers and tables of the test, once its first load is in.
    bool openHome()
    {
        WalletHomeModel::Environment environment;
        environment.pool = &pool;
        environment.timers = &timers;
        environment.clock = &clock;
        environment.warmTokens = &warm;
        home = std::make_unique<WalletHomeModel>(*host, environment);
        return until([&] { return !home->isLoading(); });
    }
    void TearDown() override
    {
        home.reset();
        pool.waitForDone();
        QApplication::processEvents();
    }

    test::TempDir dir;
    test::Stack stack;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<AppWalletHost> host;
    WalletAccount account;
    QThreadPool pool;
    ManualClock clock;
    test::ManualTimers timers{clock};
    WarmTokens warm{{&clock, &timers, &pool}};
    std::unique_ptr<WalletHomeModel> home;
};

} // namespace

TEST_F(WalletHomeChain, ListsTheEnginesPortfolioAndExtraChainRowsByValue)
{
    ASSERT_TRUE(model->activeAccount().engine());
    const uint64_t ulvarChain = *standin::readJsonFile(*LocalStandin::ready.find("settings")->string()).find("ulvarChainId")->exactUInt64();
    ASSERT_EQ(model->activeAccount().engine()->chainId(), std::to_string(ulvarChain)); // the first EVM network

    ASSERT_TRUE(openHome());
    const JsonArray& tokens = home->tokens();

    // Each row as the chain holds it: the engine's (the Ulvar network), the portfolio's (chains 1
    // and 56) and the extra chains' (Linea, Arbitrum), every balance read back from its node.
    std::map<std::string, const Json*> rows; // network:symbol
    for (const Json& row : tokens) rows[text(row, "networkSymbol") + ":" + text(row, "symbol")] = &row;
    const standin::Seed seed = test::standinSeed();
    for (const standin::SeedChain& chain : seed.chains) {
        // A chain the settings leave out shows nothing until the user adds it.
        if (chain.unlisted) {
            for (const Json& row : tokens) EXPECT_NE(text(row, "symbol"), chain.native.symbol);
            continue;
        }
        const std::string network = chain.chainId == 1 ? "ETH" : chain.chainId == 56 ? "BNB" : chain.chainId == 59144 ? "LINEA" : chain.chainId == 42161 ? "ARB" : "Ulvar";
        EVMClient client(LocalStandin::chainURL(chain.chainId), chain.chainId, std::make_shared<URLSession>());
        const std::string coin = network + ":" + chain.native.symbol;
        ASSERT_TRUE(rows.count(coin)) << coin;
        EXPECT_EQ(WalletTokens::toDouble(rows[coin]->find("balance")),
                  Units::toDouble(Units::format(client.balance(account.publicKey).description(), 18)))
            << coin;
        for (const standin::SeedToken& token : chain.tokens) {
            const std::string key = network + ":" + token.symbol;
            ASSERT_TRUE(rows.count(key)) << key;
            const std::string address = text(*rows[key], "tokenAddress");
            const auto held = client.tokenBalance(address, account.publicKey);
            EXPECT_EQ(WalletTokens::toDouble(rows[key]->find("balance")),
                      Units::toDouble(Units::format(held.description(), token.decimals)))
                << key;
        }
    }
    // Nothing twice, and by USD value, highest first.
    EXPECT_EQ(rows.size(), tokens.size());
    for (std::size_t i = 1; i < tokens.size(); ++i) {
        auto value = [](const Json& row) {
            return WalletTokens::toDouble(row.find("balance")) * WalletTokens::toDouble(row.find("usdRate"));
        };
        EXPECT_GE(value(tokens[i - 1]), value(tokens[i])) << i;
    }
    EXPECT_GT(home->totalUSD(), 0);

    // The Ulvar network's coin and wrapped coin carry the maker's Ulvar price from the first load:
    // no service lists that network, so only the price route prices them.
    for (const char* key : {"Ulvar:Ulvar", "Ulvar:WUlvar"}) {
        ASSERT_TRUE(rows.count(key)) << key;
        EXPECT_EQ(WalletTokens::toDouble(rows[key]->find("usdRate")), seed.prices.at("ULVAR")) << key;
    }
}

TEST_F(WalletHomeChain, APrefetchOfEveryNetworkLeavesTheStoredNetworkAlone)
{
    // The user chose BNB Smart Chain.
    JsonArray chains = model->activeAccount().engine()->chains();
    const Json* bnb = nullptr;
    for (const Json& network : chains)
        if (WalletEngine::chainIdText(network.find("chainId")) == "56") bnb = &network;
    ASSERT_TRUE(bnb);
    model->activeAccount().changeActiveNetwork(*bnb);
    const auto stored = stack.storage->object("activeNetwork");
    ASSERT_TRUE(stored);
    const auto environment = stack.storage->object("activeEnvironment");

    ASSERT_TRUE(openHome());

    // Every network, 180 ms apart on the manual timers, each loaded on a copy.
    ASSERT_TRUE(until([&] { return timers.scheduled() == chains.size() + 1; }));
    for (std::size_t i = 0; i < chains.size(); ++i) timers.advance(180ms);
    for (const Json& network : chains) {
        const std::string id = WalletEngine::chainIdText(network.find("chainId"));
        ASSERT_TRUE(until([&] { return warm.read(account.publicKey, id).has_value(); })) << id;
    }
    // The seeded chains' lists hold what can be sent there.
    auto ethereum = warm.read(account.publicKey, "1");
    ASSERT_TRUE(ethereum);
    EXPECT_GE(ethereum->size(), 5u);
    for (const Json& row : *ethereum) EXPECT_EQ(text(row, "networkSymbol"), "ETH");

    EXPECT_EQ(stack.storage->object("activeNetwork"), stored);
    EXPECT_EQ(stack.storage->object("activeEnvironment"), environment);
    EXPECT_EQ(model->activeAccount().engine()->chainId(), "56");
}
