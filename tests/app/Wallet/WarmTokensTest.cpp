// The token-list prefetch tables on a manual clock and manual timers: lifetimes, the prefetch guard
// and spacing, and one load per wallet and network shared by every caller.
#include <gtest/gtest.h>

#include "Views/Wallet/WarmTokens.hpp"
#include "WalletSupport.hpp"

using namespace kovra;
using namespace std::chrono_literals;
using test::until;

namespace {

JsonArray rows(const char* json)
{
    return *Json::parse(json).array();
}

class WarmTokensTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::qtApp();
        script->setRows("1", R"([{"name":"Ether","symbol":"ETH","isNative":true,"balance":1,"usdRate":1}])");
        script->setRows("56", R"([{"name":"BNB","symbol":"BNB","isNative":true,"balance":2,"usdRate":1},
                                  {"name":"Nothing","tokenAddress":"0x1","balance":0,"usdRate":0}])");
        pool.setMaxThreadCount(8);
    }
    void TearDown() override
    {
        script->openAll();
        pool.waitForDone();
        QApplication::processEvents();
    }
    std::shared_ptr<WalletEngine> engine(const std::string& wallet = test::demoWallet, const std::string& chainId = "1")
    {
        return std::make_shared<test::ScriptedEngine>(script, "EVM", wallet, test::threeNetworks(), chainId);
    }
    void settle()
    {
        pool.waitForDone();
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
    }

    std::shared_ptr<test::EngineScript> script = std::make_shared<test::EngineScript>();
    ManualClock clock;
    test::ManualTimers timers{clock};
    QThreadPool pool;
    WarmTokens warm{{&clock, &timers, &pool}};
    QObject owner;
};

} // namespace

TEST_F(WarmTokensTest, AListIsFreshForTwoMinutes)
{
    warm.seed("0xABCdef", "56", rows(R"([{"name":"x"}])"));
    // The wallet's letter case does not matter.
    EXPECT_TRUE(warm.read("0xabcDEF", "56"));
    EXPECT_FALSE(warm.read("0xabcdef", "1"));
    clock.advance(119s);
    ASSERT_TRUE(warm.read("0xabcdef", "56"));
    EXPECT_EQ(warm.read("0xabcdef", "56")->size(), 1u);
    clock.advance(2s);
    EXPECT_FALSE(warm.read("0xabcdef", "56"));
    // A new seed starts its own two minutes.
    warm.seed("0xabcdef", "56", {});
    EXPECT_TRUE(warm.read("0xabcdef", "56"));

    // An empty wallet keeps and finds nothing.
    warm.seed("", "56", rows(R"([{"name":"x"}])"));
    EXPECT_FALSE(warm.read("", "56"));
    EXPECT_EQ(WarmTokens::key("0xABC", "56"), "0xabc:56");
}

TEST_F(WarmTokensTest, AtMostOnePrefetchIn45Seconds)
{
    warm.prefetchAll(engine(), test::demoWallet, nullptr);
    ASSERT_TRUE(until([&] { return timers.scheduled() == 3; }));
    timers.advance(360ms);
    ASSERT_TRUE(until([&] { return warm.read(test::demoWallet, "137").has_value(); }));
    settle();
    EXPECT_EQ(script->totalCalls(), 3);

    // Again 30 s later: nothing starts.
    clock.advance(30s);
    warm.prefetchAll(engine(), test::demoWallet, nullptr);
    settle();
    EXPECT_EQ(timers.scheduled(), 0u);

    // 50 s after the first: a new prefetch, whose networks were seeded less than 120 s ago.
    clock.advance(20s);
    warm.prefetchAll(engine(), test::demoWallet, nullptr);
    ASSERT_TRUE(until([&] { return timers.scheduled() == 3; }));
    timers.advance(360ms);
    settle();
    EXPECT_EQ(script->totalCalls(), 3);

    // Another account type of the same wallet has its own guard.
    auto solana = std::make_shared<test::ScriptedEngine>(script, "NON-EVM", test::demoWallet, test::threeNetworks(), "1");
    warm.prefetchAll(solana, test::demoWallet, nullptr);
    EXPECT_TRUE(until([&] { return timers.scheduled() == 3; }));
}

// Balances moved: the wallet's lists are dropped. A prefetch under way is called off (it would warm
// the networks with rows from before), its networks not yet loaded are not, a load under way answers
// its caller but is not kept, and the next prefetch may start at once.
TEST_F(WarmTokensTest, ForgettingAWalletCallsOffItsPrefetchAndKeepsNothingReadBefore)
{
    // Forgotten before the prefetch's portfolio read came back: no network is warmed.
    warm.prefetchAll(engine(), test::demoWallet, nullptr);
    warm.forget(test::demoWallet);
    settle();
    EXPECT_EQ(timers.scheduled(), 0u);

    // Forgotten with its networks spaced out: none of them loads.
    warm.prefetchAll(engine(), test::demoWallet, nullptr);
    ASSERT_TRUE(until([&] { return timers.scheduled() == 3; }));
    warm.forget(test::demoWallet);
    EXPECT_EQ(timers.scheduled(), 0u);
    timers.advance(1s);
    settle();
    EXPECT_EQ(script->totalCalls(), 0);

    // A load under way: its caller gets what it read, the table keeps none of it.
    auto slow = script->hold("56");
    std::optional<JsonArray> received;
    const Json bnb = test::network("56", "BNB Smart Chain", "BNB");
    warm.warm(engine(), test::demoWallet, bnb, std::nullopt, nullptr, &owner, [&](const JsonArray& tokens) { received = tokens; });
    ASSERT_TRUE(until([&] { return script->calls("56") == 1; }));
    warm.forget(test::demoWallet);
    script->open(slow);
    ASSERT_TRUE(until([&] { return received.has_value(); }));
    settle();
    EXPECT_EQ(received->size(), 1u);
    EXPECT_FALSE(warm.read(test::demoWallet, "56"));
    warm.warm(engine(), test::demoWallet, bnb, std::nullopt, nullptr, &owner, {});
    EXPECT_TRUE(until([&] { return script->calls("56") == 2; }));
    settle();
    EXPECT_TRUE(warm.read(test::demoWallet, "56"));
}

TEST_F(WarmTokensTest, NothingForAnEmptyWalletOrAnEngineWithoutNetworks)
{
    warm.prefetchAll(engine(""), "", nullptr);
    auto bare = std::make_shared<test::ScriptedEngine>(script, "EVM", test::demoWallet, JsonArray{Json::emptyObject()}, "");
    settle();
    EXPECT_EQ(timers.scheduled(), 0u);
    // No start was recorded: a prefetch with a wallet runs at once.
    warm.prefetchAll(engine(), test::demoWallet, nullptr);
    EXPECT_TRUE(until([&] { return timers.scheduled() == 3; }));
    (void)bare;
}

TEST_F(WarmTokensTest, ThePickerJoinsARunningLoad)
{
    auto slow = script->hold("56");
    warm.prefetchAll(engine(), test::demoWallet, nullptr);
    ASSERT_TRUE(until([&] { return timers.scheduled() == 3; }));
    timers.advance(180ms);
    ASSERT_TRUE(until([&] { return script->calls("56") == 1; }));
    EXPECT_TRUE(warm.isLoading(test::demoWallet, "56"));

    // The token picker wants the same list while it loads: it gets that load's result.
    std::optional<JsonArray> received;
    warm.warm(engine(), test::demoWallet, test::network("56", "BNB Smart Chain", "BNB"), std::nullopt, nullptr, &owner,
              [&](const JsonArray& tokens) { received = tokens; });
    EXPECT_FALSE(received);
    script->open(slow);
    ASSERT_TRUE(until([&] { return received.has_value(); }));
    settle();
    EXPECT_EQ(script->calls("56"), 1);
    // Only what can be sent: the coin with a balance, tagged with its network.
    ASSERT_EQ(received->size(), 1u);
    EXPECT_EQ(*(*received)[0].find("name"), Json("BNB"));
    EXPECT_EQ(*(*received)[0].find("networkSymbol"), Json("BNB"));
    EXPECT_FALSE(warm.isLoading(test::demoWallet, "56"));

    // Fresh now: the next caller is answered before warm() returns.
    std::optional<JsonArray> cached;
    warm.warm(engine(), test::demoWallet, test::network("56", "BNB Smart Chain", "BNB"), std::nullopt, nullptr, &owner,
              [&](const JsonArray& tokens) { cached = tokens; });
    EXPECT_TRUE(cached);
    EXPECT_EQ(script->calls("56"), 1);
}

TEST_F(WarmTokensTest, AResultReachesOnlyOwnersThatLive)
{
    auto slow = script->hold("56");
    auto gone = std::make_unique<QObject>();
    bool called = false;
    warm.warm(engine(), test::demoWallet, test::network("56", "BNB Smart Chain", "BNB"), rows("[]"), nullptr, gone.get(),
              [&](const JsonArray&) { called = true; });
    ASSERT_TRUE(until([&] { return script->calls("56") == 1; }));
    gone.reset();
    script->open(slow);
    settle();
    EXPECT_FALSE(called);
    // The list is kept all the same, even an empty one.
    ASSERT_TRUE(warm.read(test::demoWallet, "56"));
    script->setRows("137", "[]");
    warm.warm(engine(), test::demoWallet, test::network("\"137\"", "Polygon", "MATIC"), rows("[]"), nullptr, &owner, {});
    ASSERT_TRUE(until([&] { return warm.read(test::demoWallet, "137").has_value(); }));
    EXPECT_TRUE(warm.read(test::demoWallet, "137")->empty());
    clock.advance(121s);
    EXPECT_FALSE(warm.read(test::demoWallet, "137"));
}
