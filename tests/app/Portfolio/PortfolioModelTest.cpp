// The portfolio page's model over the application model and the stand-in's portal, on manual
// timers: the portal session's wallet, the welcome redirect, the first load and its two loops, the deposit
// marker and settling, failures in the foreground, the background and of the profile, and answers
// of an earlier wallet or start that come back late.
#include <algorithm>
#include <atomic>
#include <mutex>

#include <QThreadPool>

#include <gtest/gtest.h>

#include "PortfolioApp.hpp"
#include "PortfolioRecords.hpp"
#include "Encoding/JS.hpp"
#include "Kit/DateTexts.hpp"
#include "Vantri/AppStoreDepositStore.hpp"
#include "Vantri/VantriDepositRecords.hpp"
#include "Vantri/VantriNewPositionRoute.hpp"
#include "Vantri/VantriPortfolioRecords.hpp"
#include "Vantri/VantriSessionStore.hpp"

using namespace kovra;
using namespace std::chrono_literals;

namespace {

const std::string p = test::portalPath;

using test::portal;
using test::until;

class PortfolioModelTest : public test::PortfolioApp {};

} // namespace

// The page shows the portal session's wallet, whatever the account lists look like: where a rule
// of the page's own (the active key compared exactly, accounts without a key accepted) would pick
// another wallet, the page still loads the one the session chose.
TEST_F(PortfolioModelTest, LoadsTheWalletThePortalSessionChose)
{
    signIn(key0);
    signIn(key1);
    WalletAccount keyless = test::evmAccount(key0, "Main");
    keyless.privateKey = SecretString();
    struct Case {
        const char* name;
        std::vector<WalletAccount> evm;
        int active;                // the stored active account
        std::string publicKey;     // the application's active key
        std::string chosen;
    };
    const Case cases[] = {
        {"the active key in another letter case", {test::evmAccount(key0, "Main"), test::evmAccount(key1, "Second")}, 0,
         TextCase::lower(key1.address), key1.address},
        {"an active account without a key", {keyless, test::evmAccount(key1, "Second")}, 0, key0.address, key1.address},
        // Each case activates another account: the session chooses once per active account.
        {"the active account", {test::evmAccount(key0, "Main"), test::evmAccount(key1, "Second")}, 1, key1.address,
         key1.address},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store(c.evm, c.active);
        AccountInfo active = c.evm[static_cast<size_t>(c.active)].info();
        active.publicKey = c.publicKey;
        app->activeAccount().activateAccount(active, "");
        auto& m = started();
        ASSERT_TRUE(m.ready());
        EXPECT_EQ(m.wallet().toStdString(), c.chosen);
        EXPECT_EQ(portalHost->portal()->wallet(), std::optional<std::string>(c.chosen));
        EXPECT_EQ(app->shell().path(), "/vantri");
    }
}

TEST(PortfolioMarker, DecodesOnlyAnObjectWithANumericTime)
{
    EXPECT_EQ(PortfolioModel::Marker::fromJson(Json::parse(R"({"at":1.5e12,"amount":"5"})")).at, 1.5e12);
    EXPECT_EQ(PortfolioModel::Marker::fromJson(Json::parse(R"({"at":null})")).at, std::nullopt);
    EXPECT_EQ(PortfolioModel::Marker::fromJson(Json::parse(R"({})")).at, std::nullopt);
    for (const char* bad : {R"({"at":"1500"})", "[1]", "1500", "null"})
        EXPECT_THROW(PortfolioModel::Marker::fromJson(Json::parse(bad, JsonParseOptions{true})), JsonError) << bad;
}

TEST_F(PortfolioModelTest, FirstLoadPublishesTheSnapshotThenRefreshesEverySixtySeconds)
{
    signIn(key0);
    auto& m = make();
    int changes = 0;
    QObject::connect(&m, &PortfolioModel::changed, [&] { ++changes; });
    EXPECT_TRUE(m.loading());
    m.start(*portalHost);
    ASSERT_TRUE(until([&] { return !m.loading() && !m.inFlight(); }));
    EXPECT_GT(changes, 0);
    EXPECT_TRUE(m.ready());
    EXPECT_EQ(m.wallet().toStdString(), key0.address);
    EXPECT_EQ(m.agentName(), "Kestrel");
    EXPECT_FALSE(m.error());
    EXPECT_FALSE(m.refreshing());
    EXPECT_EQ(m.lastUpdated(), clock.now());
    ASSERT_TRUE(m.summary());
    EXPECT_EQ(gross(), 4500);
    EXPECT_FALSE(m.positions().empty());
    EXPECT_FALSE(m.settling());
    EXPECT_EQ(app->shell().path(), "/vantri");
    const int first = summaries();
    EXPECT_EQ(first, 1);

    advance(59s);
    EXPECT_EQ(summaries(), first);
    bool sawRefreshing = false;
    QObject::connect(&m, &PortfolioModel::changed, [&] { sawRefreshing |= m.refreshing(); });
    advance(1s);
    EXPECT_EQ(summaries(), first + 1);
    EXPECT_TRUE(sawRefreshing);
    EXPECT_FALSE(m.refreshing());
    EXPECT_EQ(m.lastUpdated(), clock.now());
    advance(60s);
    EXPECT_EQ(summaries(), first + 2);
    // No 6 s loop without a deposit to follow.
    advance(30s);
    EXPECT_EQ(summaries(), first + 2);
    // Only the Refresh action asks for live fee figures.
    const auto log = portal().portal.requests();
    for (auto request = log.begin() + static_cast<std::ptrdiff_t>(logStart); request != log.end(); ++request)
        if (request->path == p + "portfolio/summary") {
            EXPECT_EQ(request->target.find("recompute"), std::string::npos);
        }
    m.refresh();
    ASSERT_TRUE(until([&] { return !m.inFlight(); }));
    EXPECT_NE(portal().portal.requests().back().target.find("live_fee_source=recompute"), std::string::npos);
}

TEST_F(PortfolioModelTest, WelcomeRedirectOnlyWhileUnlockedAndOnlyForAMissingOrRefusedSession)
{
    // No stored session.
    make().start(*portalHost);
    ASSERT_TRUE(until([&] { return app->shell().path() == "/vantri/welcome"; }));
    EXPECT_TRUE(model->loading());
    EXPECT_TRUE(model->wallet().isEmpty());

    // A token the portal refuses.
    app->shell().go("/vantri");
    signIn(key0);
    portal().portal.reply("GET", p + "me", 401, R"({"ok":false,"error":"Session expired"})");
    model->start(*portalHost);
    ASSERT_TRUE(until([&] { return app->shell().path() == "/vantri/welcome"; }));
    EXPECT_FALSE(app->hub().vantri()->forWallet(key0.address)->isAuthenticated());

    // Locked: nothing further happens.
    app->shell().go("/vantri");
    app->shell().setState(AuthSession::State::locked);
    model->start(*portalHost);
    ASSERT_TRUE(until([&] { return requests("me") == 2 || !model->loading(); }));
    ASSERT_TRUE(test::poolDrained()); // whatever it started has ended
    EXPECT_EQ(app->shell().path(), "/vantri");
    EXPECT_TRUE(model->loading());

    // No EVM account at all.
    app->shell().setState(AuthSession::State::unlocked);
    store({}, -1);
    model->start(*portalHost);
    ASSERT_TRUE(until([&] { return app->shell().path() == "/vantri/welcome"; }));
}

TEST_F(PortfolioModelTest, SavedSessionsThatCannotBeReadAreNamedAndNeverSendToWelcome)
{
    // The welcome page would sign in and write a new token over them.
    stack.app->setJSON(AppStoreVantriSessions::key, asBytes(R"({"0xab":{"token":)"));
    const std::string stored = test::readFile(dir / "kovra-desktop-store.json");
    auto& m = started();
    EXPECT_EQ(m.error(), QString::fromStdString(std::string(VantriSessionError::unreadable)));
    EXPECT_FALSE(m.ready());
    EXPECT_EQ(app->shell().path(), "/vantri");
    EXPECT_EQ(requests("me"), 0);
    EXPECT_EQ(test::readFile(dir / "kovra-desktop-store.json"), stored);
}

TEST_F(PortfolioModelTest, ACancelledBootstrapNavigatesNowhereAndPublishesNothing)
{
    for (bool byStop : {true, false}) {
        SCOPED_TRACE(byStop ? "stop" : "a new start");
        signIn(key0);
        test::Gate gate;
        auto calls = std::make_shared<std::atomic<int>>(0);
        portal().portal.on("GET", p + "me", [calls, wait = gate.waiter()](const httplib::Request& request, httplib::Response& response) {
            // The first profile request is held, then refused; later ones are answered.
            if ((*calls)++ > 0) return standin::answer(standin::RouteSet::standard(), portal().state, "portal", request, response);
            wait();
            response.status = 401;
            response.set_content(R"({"ok":false,"error":"Session expired"})", "application/json");
        });
        auto& m = make();
        m.start(*portalHost);
        ASSERT_TRUE(gate.held(1));
        if (byStop) {
            m.stop();
        } else {
            m.start(*portalHost);
            ASSERT_TRUE(until([&] { return m.ready() && !m.loading(); }));
        }
        gate.open();
        // The held bootstrap's late answer has come back and been dropped: its refusal also signed
        // the wallet out on the worker, which must be over before the next round signs in again.
        ASSERT_TRUE(test::poolDrained());
        EXPECT_EQ(app->shell().path(), "/vantri");
        EXPECT_EQ(m.ready(), !byStop);
        EXPECT_EQ(m.wallet().toStdString(), byStop ? "" : key0.address);
        portal().portal.clearRoutes();
    }
}

TEST_F(PortfolioModelTest, RefreshDoesNothingBeforeReadyOrDuringTheFirstLoad)
{
    signIn(key0);
    test::Gate profile, summary;
    portal().hold("GET", p + "me", profile);
    portal().hold("GET", p + "portfolio/summary", summary);
    auto& m = make();
    m.start(*portalHost);
    ASSERT_TRUE(profile.held(1));
    m.refresh();
    EXPECT_FALSE(m.inFlight());
    EXPECT_FALSE(m.refreshing());
    profile.open();
    ASSERT_TRUE(until([&] { return m.inFlight(); }));
    ASSERT_TRUE(summary.held(1));
    EXPECT_TRUE(m.inFlight());
    m.refresh();
    EXPECT_FALSE(m.refreshing());
    summary.open();
    ASSERT_TRUE(until([&] { return !m.loading() && !m.inFlight(); }));
    ASSERT_TRUE(test::poolDrained()); // a load either refresh might have started has ended
    EXPECT_EQ(summaries(), 1);
    EXPECT_EQ(requests("me"), 1);
}

TEST_F(PortfolioModelTest, AMarker100SecondsOldSettlesUntilItsWindowEnds)
{
    signIn(key0);
    mark(100'000);
    auto& m = started();
    EXPECT_TRUE(m.settling());
    EXPECT_EQ(summaries(), 1);
    // Every 6 s while the window lasts (50 s more), then the marker goes.
    for (int tick = 1; tick <= 8; ++tick) {
        advance(6s);
        EXPECT_EQ(summaries(), 1 + tick) << tick;
        EXPECT_TRUE(m.settling()) << tick;
    }
    advance(6s); // 154 s after the deposit
    EXPECT_FALSE(m.settling());
    EXPECT_FALSE(marked());
    EXPECT_EQ(summaries(), 9);
    advance(5s); // the 60 s refresh is next
    EXPECT_EQ(summaries(), 9);
}

// The deposit run's completion marker, written as the run writes it through its store, is the one
// the page settles on: same key, same shape.
TEST_F(PortfolioModelTest, TheDepositRunsMarkerStartsSettling)
{
    signIn(key0);
    VantriNewPosition::AppStoreDepositStore store(stack.app);
    const int64_t at = clock.nowMilliseconds() - 10'000;
    store.setString(VantriNewPosition::depositPendingKey,
                    Json::objectOf({{"amount", "250"}, {"asset", "USDT"}, {"at", at}}).dump());
    ASSERT_TRUE(marked());
    auto& m = started();
    EXPECT_TRUE(m.settling());
    advance(6s);
    EXPECT_TRUE(m.settling());
    EXPECT_EQ(summaries(), 2);
}

TEST_F(PortfolioModelTest, MarkersAtTheEdgeOfTheirAge)
{
    signIn(key0);
    // 299 s: settling starts, and the first tick finds the window gone.
    mark(299'000);
    auto& m = started();
    EXPECT_TRUE(m.settling());
    EXPECT_TRUE(marked());
    advance(6s);
    EXPECT_FALSE(m.settling());
    EXPECT_FALSE(marked());
    EXPECT_EQ(summaries(), 1);

    // 300 s: dropped at the start.
    mark(300'000);
    m.start(*portalHost);
    ASSERT_TRUE(until([&] { return summaries() == 2 && !m.inFlight(); }));
    EXPECT_FALSE(m.settling());
    EXPECT_FALSE(marked());

    // Unreadable or without a time: dropped too.
    for (const char* text : {R"({"amount":"5"})", R"("soon")", R"({"at":"yesterday"})"}) {
        stack.app->setObject(VantriPortfolio::depositPendingKey, Json::parse(text, JsonParseOptions{true}));
        m.start(*portalHost);
        ASSERT_TRUE(until([&] { return !marked(); })) << text;
        EXPECT_FALSE(m.settling()) << text;
    }
}

TEST_F(PortfolioModelTest, SettlingEndsOnlyWhenGrossDepositsRiseByMoreThanOneCent)
{
    signIn(key0);
    setGross(1000);
    mark(10'000);
    auto& m = started();
    EXPECT_TRUE(m.settling());
    // The first load only recorded the baseline: one cent more is not enough.
    setGross(1000.01);
    advance(6s);
    EXPECT_TRUE(m.settling());
    EXPECT_EQ(gross(), 1000.01);
    advance(6s);
    EXPECT_TRUE(m.settling());
    setGross(1000.02);
    advance(6s);
    EXPECT_FALSE(m.settling());
    EXPECT_FALSE(marked());
    const int loads = summaries();
    advance(6s);
    EXPECT_EQ(summaries(), loads);
}

TEST_F(PortfolioModelTest, ABackgroundFailureKeepsTheDataAndAForegroundFailureSaysWhich)
{
    signIn(key0);
    auto& m = started();
    const Json summary = *m.summary();
    const auto positions = m.positions().size();
    const auto updated = m.lastUpdated();
    for (const auto& answer : test::hostileAnswers()) {
        // Garbled successes too: a summary nobody can read never turns the figures into zeros.
        test::answerWith(portal().portal, "GET", p + "portfolio/summary", answer);
        advance(60s);
        EXPECT_FALSE(m.refreshing()) << answer.name;
        EXPECT_FALSE(m.error()) << answer.name;
        EXPECT_EQ(*m.summary(), summary) << answer.name;
        EXPECT_EQ(m.positions().size(), positions) << answer.name;
        EXPECT_EQ(m.lastUpdated(), updated) << answer.name;
    }

    // A first load that fails: the summary's own failure, or no answer at all.
    portal().portal.reply("GET", p + "portfolio/summary", 500, R"({"ok":false,"error":"Internal failure"})");
    auto& fresh = started();
    EXPECT_EQ(fresh.error(), QString("Failed to load portfolio summary."));
    EXPECT_FALSE(fresh.summary());
    // A refusal the client throws instead of answering.
    portal().portal.reply("GET", p + "positions", 403,
                          R"({"ok":false,"error":"Wallet is not on the whitelist","message":"Wallet is not on the whitelist"})");
    portal().restore("GET", p + "portfolio/summary");
    auto& third = started();
    EXPECT_EQ(third.error(), QString("Network error loading portfolio."));

    // The loop's next good load clears the error.
    portal().restore("GET", p + "positions");
    advance(60s);
    EXPECT_FALSE(third.error());
    EXPECT_TRUE(third.summary());
}

// A Refresh whose summary or positions fail (a slow 503) never shows figures made from what
// arrived: the last good snapshot stays with its own time, and the page says that the refresh
// failed, when, why and since when the figures stand. The next good load clears the notice.
TEST_F(PortfolioModelTest, AFailedRefreshKeepsTheLastGoodSnapshotAndSaysSince)
{
    signIn(key0);
    auto& m = started();
    const Json summary = *m.summary();
    const std::size_t positions = m.positions().size();
    const QString apr = m.aprText();
    const auto counts = m.tabCounts();
    const auto updated = m.lastUpdated();
    ASSERT_GT(positions, 1u);
    EXPECT_EQ(m.refreshFailedText(), std::nullopt);
    struct Case {
        const char* path;
        const char* reason;
    };
    const Case cases[] = {{"positions", "Failed to load portfolio positions."},
                          {"portfolio/summary", "Failed to load portfolio summary."}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        test::answerWith(portal().portal, "GET", p + c.path, {"slow 503", 503, "", "application/json", 150ms});
        clock.advance(2min);
        m.refresh();
        ASSERT_TRUE(until([&] { return !m.inFlight(); }));
        EXPECT_FALSE(m.refreshing());
        EXPECT_FALSE(m.error());
        EXPECT_TRUE(m.showsContent());
        EXPECT_EQ(*m.summary(), summary);
        EXPECT_EQ(m.positions().size(), positions);
        EXPECT_EQ(m.aprText(), apr);
        EXPECT_EQ(m.tabCounts(), counts);
        EXPECT_EQ(m.lastUpdated(), updated);
        EXPECT_EQ(m.lastUpdatedText(), PortfolioTexts::lastUpdatedLine(updated));
        ASSERT_TRUE(m.refreshFailure());
        EXPECT_EQ(m.refreshFailure()->at, clock.now());
        EXPECT_EQ(m.refreshFailedText(), QString("Refresh failed at ") + DateTexts::clock(clock.now()) +
                                             " UTC: " + c.reason + " Figures as of " +
                                             DateTexts::clock(*updated) + " UTC.");
        // The background loop fails the same way.
        advance(60s);
        EXPECT_EQ(m.refreshFailure()->at, clock.now());
        EXPECT_EQ(m.lastUpdated(), updated);
        portal().restore("GET", p + c.path);
    }
    advance(60s);
    EXPECT_EQ(m.lastUpdated(), clock.now());
    EXPECT_FALSE(m.refreshFailure());
    EXPECT_EQ(m.refreshFailedText(), std::nullopt);

    // A start again for the same wallet whose load fails keeps the figures too, with the notice.
    const auto good = m.lastUpdated();
    test::answerWith(portal().portal, "GET", p + "positions", {"503", 503, ""});
    m.start(*portalHost);
    ASSERT_TRUE(until([&] { return m.refreshFailure().has_value() && !m.inFlight(); }));
    EXPECT_FALSE(m.error());
    EXPECT_EQ(m.positions().size(), positions);
    EXPECT_EQ(m.lastUpdated(), good);
    portal().restore("GET", p + "positions");
}

TEST_F(PortfolioModelTest, AnAccountSwitchDuringARefreshDropsTheOldAnswerAndLoadsTheNewWallet)
{
    signIn(key1);
    signIn(key0);
    auto& m = started();
    EXPECT_EQ(gross(), 4500);

    test::Gate gate;
    auto held = std::make_shared<std::atomic<int>>(0);
    portal().portal.on("GET", p + "portfolio/summary", [held, wait = gate.waiter()](const httplib::Request& request, httplib::Response& response) {
        if ((*held)++ == 0) wait();
        standin::answer(standin::RouteSet::standard(), portal().state, "portal", request, response);
    });
    timers.advance(60s);
    ASSERT_TRUE(gate.held(1));
    ASSERT_TRUE(m.refreshing());

    store({test::evmAccount(key0, "Main"), test::evmAccount(key1, "Second")}, 1);
    ASSERT_EQ(app->activeAccount().publicKey(), key1.address);
    bool sawOldUnderNew = false;
    QObject::connect(&m, &PortfolioModel::changed, [&] {
        if (m.wallet().toStdString() == key1.address && m.summary() && gross() == 4500) sawOldUnderNew = true;
    });
    m.start(*portalHost);
    EXPECT_FALSE(m.refreshing());
    ASSERT_TRUE(until([&] { return m.wallet().toStdString() == key1.address && !m.loading(); }));
    EXPECT_FALSE(sawOldUnderNew);
    EXPECT_TRUE(m.positions().empty());
    EXPECT_EQ(gross(), 0);
    gate.open();
    ASSERT_TRUE(test::poolDrained()); // the former wallet's answer has come, and is dropped
    EXPECT_EQ(m.wallet().toStdString(), key1.address);
    EXPECT_EQ(gross(), 0);
    EXPECT_TRUE(m.positions().empty());
    EXPECT_FALSE(m.inFlight());
}

TEST_F(PortfolioModelTest, AProfileRequestThatFailsForTheNetworkKeepsTheSession)
{
    signIn(key0);
    for (int status : {500, 503}) {
        portal().portal.reply("GET", p + "me", status, "");
        auto& m = started();
        EXPECT_EQ(app->shell().path(), "/vantri") << status;
        EXPECT_EQ(m.error(), QString("Network error loading portfolio.")) << status;
        EXPECT_FALSE(m.ready());
        EXPECT_TRUE(app->hub().vantri()->forWallet(key0.address)->isAuthenticated());
        EXPECT_EQ(m.wallet().toStdString(), key0.address);

        // The loop asks again and loads.
        portal().restore("GET", p + "me");
        advance(60s);
        ASSERT_TRUE(until([&] { return m.ready() && !m.inFlight() && m.summary(); })) << status;
        EXPECT_FALSE(m.error());
        EXPECT_EQ(m.agentName(), "Kestrel");
    }
}

TEST_F(PortfolioModelTest, StopAndTheModelsEndLeaveNoTimerAndNoLoad)
{
    signIn(key0);
    mark(10'000);
    auto& m = started();
    EXPECT_EQ(timers.repeating(), 2u);
    m.stop();
    EXPECT_EQ(timers.scheduled(), 0u);
    m.start(*portalHost);
    // The start's own first load must have come back: while it is in flight the 6 s tick starts
    // no load, and the held route would wait for a request that never comes.
    ASSERT_TRUE(until([&] { return timers.repeating() == 2 && !m.inFlight(); }));
    test::Gate gate;
    portal().hold("GET", p + "portfolio/summary", gate);
    timers.advance(6s);
    ASSERT_TRUE(gate.held(1));
    model.reset();
    EXPECT_EQ(timers.scheduled(), 0u);
    gate.open();
    ASSERT_TRUE(test::poolDrained()); // a late answer reaches no released model
}

namespace {

VantriPortfolio::BriselSummary brisel(double value, double returnsPct)
{
    VantriPortfolio::BriselSummary summary;
    summary.currentValueUsd = value;
    summary.returnsPct = returnsPct;
    return summary;
}

} // namespace

// What the page shows comes ready from the model: the hero's total and APR, the stat grid's
// figures, the pending banner, the tabs' positions and counts.
TEST_F(PortfolioModelTest, ThePageFiguresAreReadyValuesOfTheSnapshot)
{
    using Fees = std::vector<PortfolioTexts::FeeLine>;
    const std::vector<VantriPortfolio::Position> three{test::position("ultra-safe", 600, 10),
                                                       test::position("capital-safe", 400, 20),
                                                       test::position("brisel-seeker", 100, 5)};
    const char* booster = R"({"total_deployed_live_usdt":1000,"displayed_fees_usdt":0.5,"booster_apr":12.5,
                              "total_deposit_input_usdt":1500,"total_withdrawn_usdt":300})";
    const char* withBrisel = R"({"total_deployed_live_usdt":1000,"booster_apr":10,"brisel_apr":6.63})";
    struct Case {
        const char* name;
        const char* summary;
        std::vector<VantriPortfolio::Position> positions;
        double buffer;
        VantriPortfolio::BriselSummary brisel;
        bool preview;
        const char* holdings;
        const char* apr;
        std::array<const char*, PortfolioTexts::statTiles> values;
        std::optional<const char*> bufferAmount;
        Fees fees;
        PortfolioTexts::TabCounts counts;
    };
    const Case cases[] = {
        {"nothing yet", "{}", {}, 0, {}, false, "$0.00", "0.00%", {"$0.00", "$0.00", "$0.00", "$0.00", "$0.000000"}, std::nullopt,
         {}, {0, 0}},
        {"the booster's rate, the vault's position left out of the tabs", booster, three, 25, {}, false, "$1,000.50", "12.50%",
         {"$1,200.00", "$975.00", "$25.00", "$0.00", "$0.5000"}, "$25.00", Fees{{"Ultra Capital Safe", "12.50%"}}, {2, 2}},
        {"a holding worth more than the rest weighs in", withBrisel, {}, 0, brisel(4478.62, 6.63), false, "$1,000.00", "6.63%",
         {"$0.00", "$1,000.00", "$0.00", "$0.00", "$0.000000"}, std::nullopt,
         Fees{{"Ultra Capital Safe", "10.00%"}, {"Brisel", "6.63%"}}, {0, 0}},
        {"the preview holding is not the user's", withBrisel, {}, 0, brisel(4478.62, 6.63), true, "$1,000.00", "10.00%",
         {"$0.00", "$1,000.00", "$0.00", "$0.00", "$0.000000"}, std::nullopt,
         Fees{{"Ultra Capital Safe", "10.00%"}, {"Brisel", "6.63%"}}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto& m = make();
        EXPECT_FALSE(m.showsContent());
        EXPECT_EQ(m.lastUpdatedText(), std::nullopt);
        VantriPortfolio::Snapshot snapshot;
        snapshot.summary = Json::parse(c.summary);
        snapshot.positions = c.positions;
        snapshot.repositionBufferUsd = c.buffer;
        snapshot.briselSummary = c.brisel;
        snapshot.briselPreview = c.preview;
        m.show(snapshot);
        EXPECT_TRUE(m.showsContent());
        EXPECT_EQ(m.lastUpdatedText(), QString("Last Updated: 08:01:40 UTC"));
        EXPECT_EQ(m.holdingsText(), c.holdings);
        EXPECT_EQ(m.aprText(), c.apr);
        const auto stats = m.statTexts();
        for (int i = 0; i < PortfolioTexts::statTiles; ++i) EXPECT_EQ(stats.values[i], c.values[i]) << "tile " << i;
        EXPECT_EQ(stats.bufferAmount, c.bufferAmount ? std::optional<QString>(*c.bufferAmount) : std::nullopt);
        EXPECT_EQ(stats.fees, c.fees);
        EXPECT_EQ(m.tabCounts(), c.counts);
        EXPECT_EQ(m.ultraPositions().size(), c.counts.positions);
        EXPECT_EQ(m.pendingTexts(), PortfolioTexts::PendingTexts{});
    }

    // The banner counts every request and lists the first five, in the portal's order.
    auto& m = make();
    VantriPortfolio::Snapshot snapshot;
    const char* chains[] = {"bsc", "arbitrum", "base", "bsc", "ethereum", "arbitrum"};
    for (int i = 0; i < 6; ++i)
        snapshot.pendingRequests.push_back(
            Json::objectOf({{"source_chain", chains[i]}, {"amount_usdt", 125.5 * (i + 1)}, {"status", "pending"}}));
    m.show(snapshot);
    const auto pending = m.pendingTexts();
    EXPECT_EQ(pending.header, "6 pending withdrawal requests");
    ASSERT_EQ(pending.lines.size(), 5u);
    EXPECT_EQ(pending.lines[0], (PortfolioTexts::PendingLine{"•  bsc · $125.50 ", "(pending)"}));
    EXPECT_EQ(pending.lines[4], (PortfolioTexts::PendingLine{"•  ethereum · $627.50 ", "(pending)"}));
}

// The maturity card reads the snapshot in the view the tabs chose, at the model's clock.
TEST_F(PortfolioModelTest, TheMaturityCardFollowsTheChosenView)
{
    auto& m = make();
    int changes = 0;
    QObject::connect(&m, &PortfolioModel::changed, [&] { ++changes; });
    EXPECT_EQ(m.view(), VantriPortfolio::View::ultraSafe);
    EXPECT_FALSE(m.maturity().show); // still loading

    // Ten days before the test's clock.
    VantriPortfolio::Snapshot snapshot;
    snapshot.summary = Json::objectOf({{"first_deposit_at", "2027-01-05T08:01:40Z"}, {"booster_apr", 9}});
    snapshot.positions = {test::position("ultra-safe", 100, 20), test::position("capital-safe", 50, 4)};
    snapshot.briselSummary = brisel(50, 3);
    snapshot.briselSummary.ageDays = 3;
    snapshot.briselSummary.boosterAprPct = 7;
    m.show(snapshot);
    struct Expected {
        double ageDays, avgApr, topApr;
    };
    auto expect = [&](const char* name, Expected e) {
        const auto inputs = m.maturity();
        EXPECT_TRUE(inputs.show) << name;
        EXPECT_FALSE(inputs.pending) << name;
        EXPECT_EQ(inputs.positionCount, 2) << name;
        EXPECT_DOUBLE_EQ(inputs.ageDays, e.ageDays) << name;
        EXPECT_DOUBLE_EQ(inputs.avgApr, e.avgApr) << name;
        EXPECT_DOUBLE_EQ(inputs.topApr, e.topApr) << name;
    };
    expect("ultra-safe", {10, 9, 20});

    changes = 0;
    m.setView(VantriPortfolio::View::brisel);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(m.view(), VantriPortfolio::View::brisel);
    expect("brisel", {3, 7, 0});
    // The preview holding's rate and age are not the user's.
    snapshot.briselPreview = true;
    m.show(snapshot);
    expect("brisel preview", {10, 0, 0});
    m.setView(VantriPortfolio::View::ultraSafe);
    expect("ultra-safe again", {10, 9, 20});
    // A day later the card is a day older.
    clock.advance(std::chrono::hours(24));
    expect("a day later", {11, 9, 20});
}

// The error box stands alone, with no card over it; a failed load after good ones keeps the
// figures, and the card with them, under the failed-refresh notice.
TEST_F(PortfolioModelTest, TheMaturityCardHidesWhileAnErrorShows)
{
    signIn(key0);
    portal().portal.reply("GET", p + "portfolio/summary", 500, R"({"ok":false,"error":"Internal failure"})");
    auto& failed = started();
    EXPECT_TRUE(failed.error());
    EXPECT_FALSE(failed.showsContent());
    EXPECT_FALSE(failed.maturity().show);
    portal().restore("GET", p + "portfolio/summary");
    auto& m = started();
    ASSERT_TRUE(m.maturity().show);
    portal().portal.reply("GET", p + "portfolio/summary", 500, R"({"ok":false,"error":"Internal failure"})");
    m.load(false, false);
    ASSERT_TRUE(until([&] { return !m.inFlight(); }));
    EXPECT_TRUE(m.summary());
    EXPECT_TRUE(m.refreshFailure());
    EXPECT_TRUE(m.showsContent());
    EXPECT_TRUE(m.maturity().show);
    portal().restore("GET", p + "portfolio/summary");
    m.load(false, false);
    ASSERT_TRUE(until([&] { return !m.inFlight(); }));
    EXPECT_FALSE(m.refreshFailure());
    EXPECT_TRUE(m.showsContent());
    EXPECT_TRUE(m.maturity().show);
}

// Records that deposit runs could not hand over are sent after a good load, not only at the next
// deposit: one the portal takes leaves the store, one it refuses stays for the next load. A load
// that fails sends nothing.
TEST_F(PortfolioModelTest, KeptDepositRecordsAreSentAfterAGoodLoadAndStayOnlyWhileRefused)
{
    namespace N = VantriNewPosition;
    signIn(key0);
    N::AppStoreDepositStore store(stack.app);
    const std::string hash = "0x" + std::string(64, 'a');
    const PortalRequest taken = VantriDepositRequests::createDeposit(Json::objectOf(
        {{"amount_usdt", 120}, {"approval_tx_hash", Json()}, {"strategy_name", "ultra_safe"}, {"tx_hash", hash},
         {"source_chain", "bsc"}}));
    const PortalRequest refused = VantriDepositRequests::briselDepositRecord(Json::objectOf(
        {{"amount_raw", "40"}, {"deposit_id", "7"}, {"source_chain", "bsc"}, {"tx_hash", "0x" + std::string(64, 'b')}}));
    N::keepRecord(store, key0.address, taken);
    N::keepRecord(store, key0.address, refused);
    auto keptPaths = [&] {
        std::vector<std::string> paths;
        const auto text = store.string(N::keptRecordsKey(key0.address));
        if (!text) return paths;
        const Json entry = Json::parse(*text);
        for (const Json& record : *entry.find("records")->array()) paths.push_back(JS::string(record.find("path")));
        return paths;
    };
    auto posts = [&](const std::string& path) { return portal().count("POST", p + path); };
    // The refusals noted beside the first kept record: a round is over once its refusal is noted.
    auto refusals = [&] {
        const auto text = store.string(N::keptRecordsKey(key0.address));
        if (!text) return int64_t(0);
        const Json entry = Json::parse(*text);
        const Json* noted = entry.find("records")->array()->at(0).find("refusals");
        return noted ? noted->exactInt64().value_or(0) : 0;
    };
    const int deposits = posts("deposits"), brisel = posts("brisel/record-deposit");
    portal().portal.reply("POST", p + "brisel/record-deposit", 503, R"({"ok":false,"error":{"message":"Try later"}})");

    portal().portal.reply("GET", p + "portfolio/summary", 500, R"({"ok":false,"error":"Internal failure"})");
    auto& m = started();
    ASSERT_TRUE(m.error());
    QCoreApplication::processEvents();
    EXPECT_EQ(posts("deposits"), deposits);
    EXPECT_EQ(posts("brisel/record-deposit"), brisel);

    portal().restore("GET", p + "portfolio/summary");
    advance(60s);
    ASSERT_FALSE(m.error());
    ASSERT_TRUE(until([&] { return posts("brisel/record-deposit") == brisel + 1 && keptPaths().size() == 1 && refusals() == 1; }));
    EXPECT_EQ(posts("deposits"), deposits + 1);
    EXPECT_EQ(keptPaths(), std::vector<std::string>{"brisel/record-deposit"});
    const Json book = portal().state.book().read(TextCase::lower(key0.address));
    bool booked = false;
    for (const Json& deposit : *book.find("deposits")->array()) booked |= JS::string(deposit.find("tx_hash")) == hash;
    EXPECT_TRUE(booked);

    // The refused one goes again after the next good load, and leaves once taken (refused twice,
    // it waits two loads).
    advance(60s);
    ASSERT_TRUE(until([&] { return posts("brisel/record-deposit") == brisel + 2 && refusals() == 2; }));
    EXPECT_EQ(posts("deposits"), deposits + 1) << "a taken record is never sent again";
    portal().portal.reply("POST", p + "brisel/record-deposit", 200, R"({"ok":true,"data":{"status":"recorded"}})");
    advance(60s);
    advance(60s);
    ASSERT_TRUE(until([&] { return keptPaths().empty(); }));
    EXPECT_EQ(posts("brisel/record-deposit"), brisel + 3);
}

// A record the portal keeps refusing is sent after the loads only once its wait is over, each wait
// twice the last from the 60 s load interval on. The wait is kept beside the record, so a page
// opened anew keeps it. A refusal for good ends the sending; the record stays for the next deposit.
TEST_F(PortfolioModelTest, AKeptRecordThePortalRefusesIsSentLessOftenAndNotAtAllOnceRefusedForGood)
{
    namespace N = VantriNewPosition;
    signIn(key0);
    N::AppStoreDepositStore store(stack.app);
    const PortalRequest record = VantriDepositRequests::briselDepositRecord(Json::objectOf(
        {{"amount_raw", "40"}, {"deposit_id", "7"}, {"source_chain", "bsc"}, {"tx_hash", "0x" + std::string(64, 'b')}}));
    N::keepRecord(store, key0.address, record);
    const int64_t start = clock.nowMilliseconds();
    std::mutex mutex;
    std::vector<int64_t> postedAt; // seconds after the start, on the manual clock
    int status = 503;
    std::string said = R"({"ok":false,"error":{"message":"Try later"}})";
    portal().portal.on("POST", p + "brisel/record-deposit", [&](const httplib::Request&, httplib::Response& response) {
        std::lock_guard lock(mutex);
        postedAt.push_back((clock.nowMilliseconds() - start) / 1000);
        response.status = status;
        response.set_content(said, "application/json");
    });
    auto posts = [&] {
        std::lock_guard lock(mutex);
        return postedAt.size();
    };
    auto entry = [&] {
        const Json kept = Json::parse(*store.string(N::keptRecordsKey(key0.address)));
        return kept.find("records")->array()->at(0);
    };
    // A post is over once its refusal is noted beside the record.
    auto posted = [&](std::size_t count) {
        return until([&] {
            const Json noted = entry();
            const Json* refusals = noted.find("refusals");
            return posts() == count && refusals && refusals->exactInt64() == static_cast<int64_t>(count);
        });
    };
    // Runs the 60 s loads up to `seconds`, waiting at each time a post is due for it to be over.
    int64_t at = 0;
    std::size_t expected = 1;
    auto runUntil = [&](int64_t seconds, const std::vector<int64_t>& due) {
        while (at < seconds) {
            advance(60s);
            at += 60;
            if (std::find(due.begin(), due.end(), at) != due.end()) {
                EXPECT_TRUE(posted(++expected)) << "no post at " << at << " s";
            }
        }
    };

    started();
    ASSERT_TRUE(posted(1));
    runUntil(60, {60});
    // Opened anew, the page still waits until 180 s.
    started();
    runUntil(900, {180, 420, 900});
    EXPECT_EQ((std::vector<int64_t>{0, 60, 180, 420, 900}), postedAt);
    EXPECT_EQ(Json(5), *entry().find("refusals"));
    EXPECT_EQ(Json(start + 1'860'000), *entry().find("retryAt"));
    EXPECT_EQ(Json(record.path), *entry().find("path"));
    EXPECT_EQ(*record.body, *entry().find("body"));

    {
        std::lock_guard lock(mutex);
        status = 400;
        said = R"({"ok":false,"error":{"message":"The deposit on chain is not the one recorded"}})";
    }
    runUntil(1860, {1860});
    EXPECT_EQ(Json(true), *entry().find("refusedForGood"));
    // Past the time its wait would have ended: nothing more is sent, and the record stays.
    runUntil(1860 + 1920 + 120, {});
    EXPECT_EQ(6u, posts());
    EXPECT_EQ(Json(record.path), *entry().find("path"));
}
