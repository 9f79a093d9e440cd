// The position pages' models over the application and the stand-in's portal: the active list (a
// failure apart from an empty list), the exit (what is sent, its errors, no client), the position
// page (canonical id, the active row first, the tabs' rows, the chart), the strategy page (tiers,
// colours, title, details in order) and the IL scan (addresses, cached and streamed scans, the
// ticker, the e-mail).
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "Encoding/JS.hpp"
#include "EventuallyTrue.hpp"
#include "Encoding/TextCase.hpp"
#include "FakePortalHost.hpp"
#include "PortfolioApp.hpp"
#include "Vantri/VantriPositions.hpp"
#include "Vantri/VantriService.hpp"
#include "Views/Positions/ExitPositionModel.hpp"
#include "Views/Positions/ILScanModel.hpp"
#include "Views/Positions/PositionDetailModel.hpp"
#include "Views/Positions/PositionTexts.hpp"
#include "Views/Positions/PositionsActiveModel.hpp"
#include "Views/Positions/StrategyDetailModel.hpp"
#include "Views/Explorer/ExplorerPanels.hpp"
#include "Vantri/VantriClient.hpp"
#include "Vantri/VantriPortfolioGroups.hpp"

using namespace kovra;
using namespace std::chrono_literals;

namespace {

using test::portal;
using test::portalPath;
using test::until;

// Quiet NaN plays the part of a figure that did not read. It compares false in every ordering, so
// a rule written with plain thresholds would put it in whichever branch comes last; the tables
// below therefore give NaN a result of its own.
const double nan = std::numeric_limits<double>::quiet_NaN();

// Shared base for the page models' tests: it adds request counters to the running application.
// Where an exact number of requests matters, a test reads the counter before the action and
// compares the difference, so reads made by signing in do not disturb it.
class PositionPagesTest : public test::PortfolioApp {
protected:
    int gets(const std::string& path) const { return portal().count("GET", portalPath + path); }
    int posts(const std::string& path) const { return portal().count("POST", portalPath + path); }
    // Takes the whole path without portalPath in front, for endpoints outside that prefix such as
    // /api/save-scan.
    int plainPosts(const std::string& path) const { return portal().count("POST", path); }
};

// Two decimals with the sign written out: 3.456 gives "+3.46%". Zero counts as a gain, both in its
// plus sign and in its colour, while NaN gives a bare "0%" and is not positive, so the text and
// the flag must treat it apart from a real 0.
TEST(PositionTexts, SignedPercentAndColour)
{
    struct Case {
        double value;
        const char* text;
        bool positive;
    } cases[] = {{3.456, "+3.46%", true}, {-1.2, "-1.20%", false}, {0, "+0.00%", true}, {nan, "0%", false},
                 {12.345, "+12.35%", true}, {-3, "-3.00%", false}};
    for (const auto& c : cases) {
        EXPECT_EQ(PositionTexts::signedPercent(c.value).toStdString(), c.text) << c.value;
        EXPECT_EQ(PositionTexts::positive(c.value), c.positive) << c.value;
    }
}

// An id from the address bar is read as a number and written back, so "042", "4.50" and " 7 "
// become "42", "4.5" and "7". Text that is no number, and Infinity, give nullopt, which the pages
// below turn into a failure without a request. Routes take the number itself, and a whole one
// carries no decimal point.
TEST(PositionTexts, CanonicalIdsAndRoutes)
{
    EXPECT_EQ(PositionTexts::canonicalId("042"), "42");
    EXPECT_EQ(PositionTexts::canonicalId("4.50"), "4.5");
    EXPECT_EQ(PositionTexts::canonicalId(" 7 "), "7");
    EXPECT_EQ(PositionTexts::canonicalId("abc"), std::nullopt);
    EXPECT_EQ(PositionTexts::canonicalId("Infinity"), std::nullopt);
    EXPECT_EQ(PositionTexts::positionRoute(42).toStdString(), "/vantri/position/42");
    EXPECT_EQ(PositionTexts::positionRoute(7.5).toStdString(), "/vantri/position/7.5");
}

TEST_F(PositionPagesTest, ActivePageListsTheActivePositionsAndOpensOne)
{
    signIn(key0);
    PositionsActiveModel m(*portalHost, clock);
    m.load();
    ASSERT_TRUE(until([&] { return !m.loading(); }));
    EXPECT_TRUE(m.error().isEmpty());
    // The seed's three active positions come two to a page: the second page is read too.
    ASSERT_GE(m.positions().size(), 3u);
    EXPECT_EQ(m.positions()[0].id, 101);
    EXPECT_EQ(m.positions()[1].id, 102);
    // At least two rather than exactly two, as the count runs from the start of the test and
    // includes whatever signing in has read.
    EXPECT_GE(gets("positions"), 2);
    const auto cards = m.cards();
    EXPECT_EQ(cards[0].value.toStdString(), "$2,061.35");
    EXPECT_EQ(cards[0].pnl.toStdString(), "+3.07%");

    // open() takes a row index, not an id: row 1 is position 102. While the session is locked the
    // press lands on /vantri instead of the position; the same call after unlocking reaches it, so
    // the lock is looked at on each press and not when the list loads.
    app->shell().setState(AuthSession::State::locked);
    m.open(1);
    EXPECT_EQ(app->shell().path().toStdString(), "/vantri");
    app->shell().setState(AuthSession::State::unlocked);
    m.open(1);
    EXPECT_EQ(app->shell().path().toStdString(), "/vantri/position/102");
}

// Both answers leave positions() empty, so error() is what tells a failed read from an account
// without positions.
TEST_F(PositionPagesTest, ActivePageTellsAFailureFromNoPositionsAndRetries)
{
    signIn(key0);
    portal().portal.reply("GET", portalPath + "positions", 500, R"({"ok":false,"error":"Internal failure"})");
    PositionsActiveModel m(*portalHost, clock);
    m.load();
    ASSERT_TRUE(until([&] { return !m.loading(); }));
    // The page shows its own sentence here, not the portal's "Internal failure".
    EXPECT_EQ(m.error().toStdString(), "Failed to load positions.");
    EXPECT_TRUE(m.positions().empty());

    // A second reply for the same route takes the place of the 500, and loading the same model
    // again must also clear the error left by the first try.
    portal().portal.reply("GET", portalPath + "positions", 200,
                          R"({"ok":true,"data":[],"meta":{"page":1,"per_page":20,"total":0,"total_pages":1}})");
    m.load();
    ASSERT_TRUE(until([&] { return !m.loading(); }));
    EXPECT_TRUE(m.error().isEmpty());
    EXPECT_TRUE(m.positions().empty());
}

TEST_F(PositionPagesTest, ExitSendsTheNumericIdAndShowsTheListAfterward)
{
    signIn(key0);
    // The list is read (and kept by the service) before the exit.
    auto service = app->hub().vantriService();
    // Reads the active ids through the application's shared service. The first call leaves a kept
    // list behind, so the second, made after the exit, proves that the exit made the service drop
    // that list; without the first call a stale list could not show up.
    auto ids = [&] {
        std::vector<double> out;
        for (const auto& p : VantriPositionsLoad::vantriPositions(service.get(), key0.address, "active").mapped) out.push_back(p.id);
        return out;
    };
    const auto listed = ids();
    ASSERT_NE(std::find(listed.begin(), listed.end(), 101), listed.end());
    // The page is opened as "0101", yet the request counted is for 101: the title keeps the id as
    // it was typed and the portal gets the canonical number.
    const int sent = posts("positions/101/exit");
    // The shell has to stand on the exit route first, since a finished exit moves on to the list
    // from there; an exit whose page was left does not navigate, as a later test shows.
    app->shell().go("/vantri/exit-position/0101");
    ExitPositionModel m(*portalHost, "0101");
    EXPECT_EQ(m.title().toStdString(), "Close Position #0101");
    m.exit();
    // Submitting is set inside exit() itself, before any answer, which is what lets the second
    // call see that one is under way.
    EXPECT_TRUE(m.submitting());
    m.exit(); // a second press while the first runs sends nothing
    ASSERT_TRUE(until([&] { return !m.submitting(); }));
    EXPECT_EQ(posts("positions/101/exit"), sent + 1);
    EXPECT_TRUE(m.error().isEmpty());
    EXPECT_EQ(app->shell().path().toStdString(), "/vantri/positions");
    // The list the page then shows no longer holds the position.
    const auto after = ids();
    // One row fewer and 101 gone: together these rule out a list that came back short or empty for
    // another reason.
    EXPECT_EQ(after.size(), listed.size() - 1);
    EXPECT_EQ(std::find(after.begin(), after.end(), 101), after.end());
}

// A refusal that carries a sentence is shown in the portal's words; one with an empty body gets a
// sentence built from the status, as 503 gives "Vantri API error: 503". In both cases the page
// stays where it was so that the user can press again.
TEST_F(PositionPagesTest, ExitFailuresStayOnThePage)
{
    signIn(key0);
    struct Case {
        const char* name;
        int status;
        const char* body;
        const char* error;
    } cases[] = {
        {"refused by the portal", 409, R"({"ok":false,"error":"Position is not active"})", "Position is not active"},
        {"refused without a sentence", 503, "", "Vantri API error: 503"},
    };
    for (const auto& c : cases) {
        // The canned reply stands for both presses below, so the second one fails in the same way
        // as the first.
        portal().portal.reply("POST", portalPath + "positions/42/exit", c.status, c.body);
        app->shell().go("/vantri/exit-position/042");
        ExitPositionModel m(*portalHost, "042");
        EXPECT_EQ(m.title().toStdString(), "Close Position #042");
        m.exit();
        ASSERT_TRUE(until([&] { return !m.submitting(); })) << c.name;
        EXPECT_EQ(m.error().toStdString(), c.error) << c.name;
        EXPECT_EQ(app->shell().path().toStdString(), "/vantri/exit-position/042") << c.name;
        // Pressing again clears the error first and sends again.
        const int sent = posts("positions/42/exit");
        m.exit();
        // Read before the event loop runs again, so the second answer cannot have been delivered
        // yet: the empty error comes from exit() clearing it at the start.
        EXPECT_TRUE(m.error().isEmpty());
        ASSERT_TRUE(until([&] { return !m.submitting(); }));
        // Exactly one request per press, even after a 503: an exit is not repeated by itself,
        // unlike the reads, which the client may try again.
        EXPECT_EQ(posts("positions/42/exit"), sent + 1) << c.name;
    }
}

TEST_F(PositionPagesTest, ExitWithoutAClientOrANumberSendsNothing)
{
    // This host offers no client, so exit() must end within the call: submitting is already false
    // on the next line with no wait, and no page was visited.
    test::FakePortalHost host;
    ExitPositionModel none(host, "42");
    none.exit();
    EXPECT_FALSE(none.submitting());
    EXPECT_EQ(none.error().toStdString(), "Failed to exit position.");
    EXPECT_TRUE(host.visited.empty());

    signIn(key0);
    // Counts requests of every kind rather than those to one path, so a request sent to an odd
    // address such as positions/abc/exit would show as well.
    const int sent = static_cast<int>(portal().portal.requests().size());
    ExitPositionModel word(*portalHost, "abc");
    word.exit();
    EXPECT_EQ(word.error().toStdString(), "Failed to exit position.");
    EXPECT_EQ(static_cast<int>(portal().portal.requests().size()), sent);
}

// The model outlives its page here, so its destruction cannot be what stops the move to the list:
// when the answer arrives, the result must be weighed against where the shell is now.
TEST_F(PositionPagesTest, AnExitThatEndsAfterThePageWasLeftGoesNowhere)
{
    signIn(key0);
    test::Gate gate;
    portal().hold("POST", portalPath + "positions/101/exit", gate);
    app->shell().go("/vantri/exit-position/101");
    ExitPositionModel m(*portalHost, "101");
    m.exit();
    // Waits until the request has reached the portal. Leaving the page earlier could let the test
    // pass without an exit ever being in flight.
    ASSERT_TRUE(gate.held(1));
    app->shell().go("/wallet");
    gate.open();
    ASSERT_TRUE(until([&] { return !m.submitting(); }));
    EXPECT_EQ(app->shell().path().toStdString(), "/wallet");
}

// Builds by hand what a load would have gathered, so the page's rules can be tried on exact JSON
// without the portal. The arguments are the detail, the active rows, the exited rows and the
// snapshots; the last member stays empty.
PositionDetailModel::Loaded loadedOf(const char* detail, const char* active, const char* exited, const char* snapshots)
{
    // Turns a JSON array of rows into a list whose raw and mapped vectors run in step: index i in
    // both is the same row. The text must be an array, as the result of array() is dereferenced
    // without a check.
    auto list = [](const char* rows) {
        VantriPositionsList out;
        const Json parsed = Json::parse(rows);
        for (const Json& row : *parsed.array()) {
            out.raw.push_back(row);
            out.mapped.push_back(VantriData::position(&row));
        }
        return out;
    };
    // Only the snapshots are parsed with fragments allowed, because a caller passes a bare null
    // for them, which is not an object or array at the top level.
    return {Json::parse(detail), list(active), list(exited), Json::parse(snapshots, JsonParseOptions{.allowFragments = true}), {}};
}

TEST_F(PositionPagesTest, PositionPageRulesOverLoadedData)
{
    PositionDetailModel m(*portalHost, "042", clock);
    const auto now = clock.now();
    // The active row wins over the exited one; closed_pools null gives no rows.
    PositionDetailModel::apply(
        m,
        loadedOf(R"({"pools":[{"pair":"USDT/USDC","network":"","dex":"pancakeswap","deployed_usdt":10,"current_apr":4}],
                    "closed_pools":null,"activity":[{"type":"deposit","timestamp":""},5,{"event_data":{"strategy_name":"","tx_hash":"0xab"}}]})",
                 R"([{"id":42,"status":"active","pnl_usdt":-5,"deposit_amount_usdt":0,"current_value_usdt":95}])",
                 R"([{"id":42,"status":"exited"}])", "null"),
        42, now);
    ASSERT_TRUE(m.position());
    EXPECT_EQ(m.position()->status, "active");
    EXPECT_TRUE(m.closedPools().empty());
    ASSERT_EQ(m.poolRows(false).size(), 1u);
    // With an empty network the place is the exchange alone, with no separator left hanging.
    EXPECT_EQ(m.poolRows(false)[0].place.toStdString(), "pancakeswap");
    EXPECT_EQ(m.poolRows(false)[0].apr.toStdString(), "4.00% APR");
    const auto s = m.summary();
    EXPECT_TRUE(s.active);
    // The two colour flags are separate: a loss of 5 on a deposit of 0 is negative as an amount,
    // but its percentage has nothing to divide by and falls back to +0.00%, which counts as
    // positive.
    EXPECT_FALSE(s.pnlPositive);
    EXPECT_EQ(s.pnlPercent.toStdString(), "+0.00%"); // nothing invested
    EXPECT_TRUE(s.pnlPercentPositive);
    // The page was opened as "042"; its sentence uses the canonical 42.
    EXPECT_EQ(s.subtitle.toStdString(), "Current value, pools, and activity for position #42.");
    EXPECT_TRUE(m.snapshots().empty());

    // An entry that is not an object, the 5, still takes up a row and is named by its place
    // counted from one, "Activity 2". A strategy name that is present but empty is kept as the
    // title, and an empty or absent time reads "Pending".
    const auto rows = m.activityRows();
    ASSERT_EQ(rows.size(), 3u);
    struct Row {
        const char* title;
        const char* time;
        const char* reference;
    } expected[] = {{"deposit", "Pending", "Recorded"}, {"Activity 2", "Pending", "Recorded"}, {"", "Pending", "0xab"}};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].title.toStdString(), expected[i].title) << i;
        EXPECT_EQ(rows[i].time.toStdString(), expected[i].time) << i;
        EXPECT_EQ(rows[i].reference.toStdString(), expected[i].reference) << i;
    }

    // The activity log's list comes first; a log that is not an object is passed over.
    PositionDetailModel::apply(m, loadedOf(R"({"activity_log":{"activities":[{"type":"a"}]},"activity":[{"type":"b"}]})", "[]", "[]", "[]"), 42, now);
    // Both lists are empty this time, so the position set by the first call must be gone: apply()
    // replaces the model's state and does not merge into it.
    EXPECT_FALSE(m.position());
    ASSERT_EQ(m.activityRows().size(), 1u);
    EXPECT_EQ(m.activityRows()[0].title.toStdString(), "a");
    PositionDetailModel::apply(m, loadedOf(R"({"activity_log":[1],"activity":[{"type":"b"}]})", "[]", "[]", "[]"), 42, now);
    EXPECT_EQ(m.activityRows()[0].title.toStdString(), "b");
    PositionDetailModel::apply(m, loadedOf(R"({"activity_log":{},"activity":[{"type":"c"}]})", "[]", "[]", "[]"), 42, now);
    // A log that is an object but has no activities also gives way to the plain activity list.
    EXPECT_EQ(m.activityRows()[0].title.toStdString(), "c");
}

TEST(PositionChart, TheValueAxisSpansTheDaysValuesSoTheChangeShows)
{
    // The time zone is a setting of the whole process and the labels depend on it. It is set to
    // UTC so the expected texts hold on any machine, and put back on the last line for the tests
    // that follow.
    const std::string zone = JS::timeZone();
    JS::setTimeZone("UTC");
    // Makes one snapshot per array element, all at the same time of day. A null becomes a snapshot
    // without the value field, while "x" stays in as a value that does not read as a number.
    auto chart = [](const char* values) {
        std::vector<Json> snapshots;
        const Json parsed = Json::parse(values);
        for (const Json& v : *parsed.array()) {
            Json point = Json::emptyObject();
            if (!v.isNull()) point.set("current_value_usdt", v);
            point.set("timestamp", "2026-12-16T15:05:00Z");
            snapshots.push_back(point);
        }
        return PositionDetailModel::valueChart(snapshots);
    };
    struct Row {
        const char* values;
        double lowest, highest; // of the values that read
        const char* firstLabel;
    };
    // Each row lists its lowest and highest readable value and the label of the first tick. The
    // null and the "x" count for neither bound: [null, -3, 4] starts its axis at "-$4", just under
    // -3, with the minus before the dollar sign.
    for (const Row& row : {Row{"[2061.35, 2064.1, 2070.9]", 2061.35, 2070.9, "$2,060"},
                           Row{"[0.2, 0.5]", 0.2, 0.5, "$0.20"},
                           Row{"[null, -3, 4]", -3, 4, "-$4"},
                           Row{R"(["x", 2, 2])", 2, 2, "$1.98"}}) {
        const auto c = chart(row.values);
        ASSERT_GE(c.ticks.size(), 2u) << row.values;
        EXPECT_EQ(c.tickLabels.size(), static_cast<qsizetype>(c.ticks.size())) << row.values;
        EXPECT_EQ(c.tickLabels.front().toStdString(), row.firstLabel) << row.values;
        // The axis holds every value and is not much wider than they are: the day's change takes
        // a good part of the plot's height, instead of bars all near their full height.
        EXPECT_LE(c.ticks.front(), row.lowest) << row.values;
        EXPECT_GE(c.ticks.back(), row.highest) << row.values;
        // For the first row the values span 2070.9 - 2061.35 = 9.55, so a share of 0.4 allows an
        // axis of at most about 23.9. An axis drawn from 0 would give the same change less than
        // one hundredth of the height. Equal values have no span to measure, so they are checked
        // for sitting in the middle instead.
        if (row.highest > row.lowest)
            EXPECT_GE(c.fraction(row.highest) - c.fraction(row.lowest), 0.4) << row.values;
        else
            EXPECT_NEAR(c.fraction(row.lowest), 0.5, 0.01) << "a flat day sits inside the axis";
    }
    // A value that does not read leaves a gap in the line, not a point at 0.
    const auto gaps = chart("[null, -3, 4]");
    // The unread value keeps its point, so the later values stay at their own index and under
    // their own time label.
    EXPECT_TRUE(std::isnan(gaps.points[0].value));
    EXPECT_EQ(gaps.points[1].value, -3);
    EXPECT_EQ(gaps.points[0].label.toStdString(), "03:05 PM");

    const Json stamp("2026-12-16T15:05:00Z");
    EXPECT_EQ(PositionDetailModel::timeLabel(&stamp).toStdString(), "03:05 PM");
    // Half past midnight is the edge of the twelve-hour clock: the hour 0 must be written as 12.
    const Json morning("2026-12-16T00:30:00Z");
    EXPECT_EQ(PositionDetailModel::timeLabel(&morning).toStdString(), "12:30 AM");
    const Json bad("yesterday");
    EXPECT_EQ(PositionDetailModel::timeLabel(&bad).toStdString(), "Invalid Date");
    // A missing timestamp arrives as a null pointer and must give the same text as one that cannot
    // be parsed.
    EXPECT_EQ(PositionDetailModel::timeLabel(nullptr).toStdString(), "Invalid Date");
    JS::setTimeZone(zone);
}

// Opened as "0101", the page asks for 101. One load makes one detail read and one snapshots read;
// the detail counter rises by exactly one although both paths begin alike, so the counter matches
// whole paths.
TEST_F(PositionPagesTest, PositionPageLoadsByItsNumericId)
{
    signIn(key0);
    const int details = gets("positions/101"), snapshots = gets("positions/101/snapshots");
    PositionDetailModel m(*portalHost, "0101", clock);
    m.load();
    ASSERT_TRUE(until([&] { return !m.loading(); }));
    EXPECT_TRUE(m.error().isEmpty());
    ASSERT_TRUE(m.position());
    EXPECT_EQ(m.position()->id, 101);
    EXPECT_EQ(gets("positions/101"), details + 1);
    EXPECT_EQ(gets("positions/101/snapshots"), snapshots + 1);
    EXPECT_EQ(m.pools().size(), 4u); // the seeded four; the idle cash is no pool
    EXPECT_EQ(m.snapshots().size(), 24u);
    EXPECT_FALSE(m.activityRows().empty());
    EXPECT_EQ(m.tab(), PositionDetailModel::Tab::performance);

    app->shell().setState(AuthSession::State::locked);
    // The same lock rule as on the list: locked lands on /vantri, unlocked reaches the exit page,
    // under the canonical id and not the typed "0101".
    m.exitPosition();
    EXPECT_EQ(app->shell().path().toStdString(), "/vantri");
    app->shell().setState(AuthSession::State::unlocked);
    m.exitPosition();
    EXPECT_EQ(app->shell().path().toStdString(), "/vantri/exit-position/101");
}

TEST_F(PositionPagesTest, PositionPageEndsInAFailureItCanRetry)
{
    signIn(key0);
    {
        // Not a number: nothing is asked.
        const auto sent = portal().portal.requests().size();
        PositionDetailModel m(*portalHost, "abc", clock);
        m.load();
        // No wait is needed: without a canonical id the load fails inside the call, before any
        // work is started.
        EXPECT_FALSE(m.loading());
        EXPECT_EQ(m.error().toStdString(), "Failed to load position details.");
        EXPECT_EQ(portal().portal.requests().size(), sent);
    }
    {
        // On neither list.
        PositionDetailModel m(*portalHost, "103", clock);
        // The detail of 999 is made to answer well, so the failure can come only from the id being
        // on neither list. That case has a sentence of its own, apart from the one for a read that
        // failed.
        portal().portal.reply("GET", portalPath + "positions/999", 200, R"({"ok":true,"data":{"pools":[]}})");
        PositionDetailModel missing(*portalHost, "999", clock);
        missing.load();
        ASSERT_TRUE(until([&] { return !missing.loading(); }));
        EXPECT_EQ(missing.error().toStdString(), "Position not found.");
        // An exited position is found on the exited list.
        m.load();
        ASSERT_TRUE(until([&] { return !m.loading(); }));
        ASSERT_TRUE(m.position());
        EXPECT_EQ(m.position()->status, "exited");
        EXPECT_FALSE(m.summary().active);
    }
    {
        portal().portal.reply("GET", portalPath + "positions/102", 500, R"({"ok":false,"error":"Internal failure"})");
        PositionDetailModel m(*portalHost, "102", clock);
        m.load();
        ASSERT_TRUE(until([&] { return !m.loading(); }));
        EXPECT_EQ(m.error().toStdString(), "Failed to load position details.");
        EXPECT_FALSE(m.position());
        // Drops the canned replies, after which the portal answers from its seeded data again. The
        // same model is then loaded once more, so a failure is shown not to stick to it.
        portal().portal.clearRoutes();
        m.load();
        ASSERT_TRUE(until([&] { return !m.loading(); }));
        EXPECT_TRUE(m.error().isEmpty());
        ASSERT_TRUE(m.position());
        EXPECT_EQ(m.position()->id, 102);
    }
}

// Both ends of the medium tier belong to it: 5 and 10 are medium, 10.01 is high and 4.99 is low. A
// negative rate is still low, while NaN has no tier, so such a pool cannot be filed under a wrong
// heading.
TEST(StrategyRules, TiersColoursTitlesAndCounts)
{
    using T = StrategyDetailModel::Tier;
    struct TierCase {
        double apr;
        std::optional<T> tier;
    } tiers[] = {{10, T::medium}, {5, T::medium}, {10.01, T::high}, {4.99, T::low}, {nan, std::nullopt}, {-1, T::low}};
    for (const auto& c : tiers) EXPECT_EQ(StrategyDetailModel::tierOf(c.apr), c.tier) << c.apr;

    struct ColourCase {
        const char* strategy;
        uint32_t colour;
    } colours[] = {{"capital-safe", 0xF26B1F}, {"balance-yield", 0x4F86FF}, {"brisel-seeker", 0xA56BFF},
                   {"ultra-safe", 0x22C55E}, {"growth-max", 0x22C55E}};
    // A strategy outside the table, such as growth-max, gets the same green as ultra-safe.
    for (const auto& c : colours) EXPECT_EQ(StrategyDetailModel::colorOf(c.strategy), c.colour) << c.strategy;

    // The title is tried in order: the name if there is one, then the key turned into words,
    // "balance-yield" to "Balance Yield", then the plain word "Strategy".
    EXPECT_EQ(StrategyDetailModel::titleOf("Capital Safe", std::nullopt).toStdString(), "Capital Safe");
    EXPECT_EQ(StrategyDetailModel::titleOf("", std::nullopt).toStdString(), "Strategy");
    EXPECT_EQ(StrategyDetailModel::titleOf("", std::string("balance-yield")).toStdString(), "Balance Yield");
    EXPECT_EQ(StrategyDetailModel::countText(0).toStdString(), "0 pools");
    EXPECT_EQ(StrategyDetailModel::countText(1).toStdString(), "1 pool");
    EXPECT_EQ(StrategyDetailModel::countText(2).toStdString(), "2 pools");

    // The pool has no exchange set, and here the gap is filled with "unknown".
    VantriData::Pool pool;
    pool.apr = 12.4;
    pool.network = "bsc";
    EXPECT_EQ(StrategyDetailModel::aprText(pool).toStdString(), "APR 12.40%");
    EXPECT_EQ(StrategyDetailModel::placeText(pool).toStdString(), "unknown / bsc");
}

TEST_F(PositionPagesTest, EachStrategyHasOneValueOnEveryPage)
{
    // A strategy's value is the same on the portfolio's strategy card, on its strategy page, as
    // the sum of its positions on the positions page and on the explorer's vault card; so is the
    // Brisel vault holding's in the portfolio and on the explorer; the wallet's holdings are the
    // same in the portfolio and the explorer.
    signIn(key0);
    PortfolioModel& portfolio = started();
    ASSERT_TRUE(portfolio.ready());
    // The cards are the reference for all that follows. The other maps use normalizeStrategy for
    // their keys so that names spelled differently on different pages meet under one id.
    std::map<std::string, double> cards;
    for (const auto& card : VantriPortfolio::strategyCards(VantriPortfolio::ultraPositions(portfolio.positions())))
        cards[card.id] = card.value;
    EXPECT_EQ(cards.size(), 3u);

    PositionsActiveModel list(*portalHost, clock);
    list.load();
    ASSERT_TRUE(until([&] { return !list.loading(); }));
    std::map<std::string, double> positions;
    for (const auto& position : list.positions()) {
        const Json name(position.strategyName);
        // The map starts a new key at 0, so the sum needs no first step, and a strategy missing
        // from the list would later compare as 0 and fail.
        positions[VantriPortfolio::normalizeStrategy(&name)] += position.currentValueUsd;
    }

    const Json vaults = portalHost->vantri()->explorerVaults(key0.address);
    std::map<std::string, QString> vaultValues;
    for (const Json& vault : *vaults.find("vaults")->array())
        vaultValues[VantriPortfolio::normalizeStrategy(vault.find("strategy_name"))] = ExplorerPanels::vaultCard(vault).value;

    for (const auto& [strategy, value] : cards) {
        StrategyDetailModel page(*portalHost, QString::fromStdString(strategy), clock);
        page.load();
        ASSERT_TRUE(until([&] { return !page.loading(); })) << strategy;
        // The strategy page keeps fees apart from the current value, so the two are added before
        // comparing. The tolerance is half a cent, which forgives rounding in floating-point sums
        // but not a difference a user would see.
        EXPECT_NEAR(page.current() + page.fees(), value, 0.005) << strategy;
        EXPECT_NEAR(positions[strategy], value, 0.005) << strategy;
        // The explorer's card holds finished text, so the number is formatted the same way and the
        // strings are compared.
        EXPECT_EQ(vaultValues[strategy].toStdString(), VantriData::usd(value)) << strategy;
    }
    // Ties the comparison to a known amount, the $2,061.35 seen on the active page; otherwise the
    // pages could agree with each other on a wrong value.
    EXPECT_NEAR(cards["ultra-safe"], 2061.35, 0.005);
    // The Brisel vault holding: the portfolio's vault summary and the explorer's card of that vault.
    ASSERT_FALSE(portfolio.briselPreview());
    // A holding of zero on both sides would make the next comparison pass without proving
    // anything.
    EXPECT_GT(portfolio.briselSummary().currentValueUsd, 0);
    EXPECT_EQ(vaultValues["brisel-seeker"].toStdString(), VantriData::usd(portfolio.briselSummary().currentValueUsd));
    EXPECT_NEAR(JS::number(vaults.find("wallet_summary")->find("total_holdings_usdt")), portfolio.holdingsUsd(), 0.005);
}

TEST_F(PositionPagesTest, StrategyDetailsAreAskedOncePerPositionInOrder)
{
    signIn(key0);
    auto service = app->hub().vantriService();
    // Three active positions: one without an id (its row's own pools stand in), one whose detail
    // fails (the same), and one of another strategy (asked, then filtered out).
    const Json rows = Json::parse(R"([
        {"id":0,"status":"active","strategy_name":"ultra_safe","pools":[{"pair":"AAA/USDT","network":"bsc","dex":"x","deployed_usdt":100,"current_value_usdt":100,"current_apr":12}]},
        {"id":101,"status":"active","strategy_name":"ultra_safe","pools":[{"pair":"BBB/USDT","network":"bsc","dex":"x","deployed_usdt":50,"current_value_usdt":50,"current_apr":6}]},
        {"id":102,"status":"active","strategy_name":"balance_yield"}])");
    // The list is built by hand and given straight to build(), raw and mapped in step, so the
    // order and the ids are known exactly.
    VantriPositionsList list;
    for (const Json& row : *rows.array()) {
        list.raw.push_back(row);
        list.mapped.push_back(VantriData::position(&row));
    }
    portal().portal.reply("GET", portalPath + "positions/101", 500, R"({"ok":false,"error":"Internal failure"})");
    const int zero = gets("positions/0"), first = gets("positions/101"), second = gets("positions/102");
    // build() does its reads within the call and returns the result, so the counters can be
    // compared right after it without waiting. The rows say "ultra_safe" and the page
    // "ultra-safe"; they match because names are normalized.
    const auto loaded = StrategyDetailModel::build(*service, key0.address, list, nullptr, "", "ultra-safe", clock.now());
    EXPECT_EQ(loaded.key, "ultra-safe");
    EXPECT_EQ(gets("positions/0"), zero);
    EXPECT_GE(gets("positions/101"), first + 1); // a failed read may be tried again by the client
    // Position 102 is asked although its strategy is another one: the filter works after the
    // details are in, and it is what leaves two of the three rows below.
    EXPECT_EQ(gets("positions/102"), second + 1);
    ASSERT_EQ(loaded.active.size(), 2u);
    std::vector<std::string> pairs;
    for (const auto& pool : loaded.pools) pairs.push_back(pool.pair);
    // Compared as a vector, since order matters: the pools follow the order of the positions, even
    // where a failed detail was replaced by the row's own pools.
    EXPECT_EQ(pairs, (std::vector<std::string>{"AAA/USDT", "BBB/USDT"}));
}

TEST_F(PositionPagesTest, StrategyPageLoadsItsPoolsThenItsClosedPositions)
{
    signIn(key0);
    StrategyDetailModel m(*portalHost, "ultra-safe", clock);
    m.load();
    // Open pools and closed positions finish loading separately, so both flags must be down before
    // either list is read.
    ASSERT_TRUE(until([&] { return !m.loading() && !m.closedLoading(); }));
    EXPECT_TRUE(m.error().isEmpty());
    ASSERT_EQ(m.active().size(), 1u);
    EXPECT_EQ(m.active()[0].id, 101);
    EXPECT_FALSE(m.pools().empty());
    ASSERT_EQ(m.closed().size(), 1u);
    EXPECT_EQ(m.closed()[0].id, 103);
    EXPECT_EQ(m.title().toStdString(), "Ultra Safe");
    // Position 101's four pools at 11.9, 13.2, 7.4 and 3.8 %, one tier each by its APR.
    using Tier = StrategyDetailModel::Tier;
    // Collects a tier's pairs into a set, so the test fixes which pools belong to the tier without
    // fixing their order.
    auto pairs = [&](Tier tier) {
        std::set<std::string> out;
        for (const auto& pool : m.pools(tier)) out.insert(pool.pair);
        return out;
    };
    EXPECT_EQ(pairs(Tier::high), (std::set<std::string>{"USDT/USDC", "USDT/FDUSD"}));
    EXPECT_EQ(pairs(Tier::medium), (std::set<std::string>{"USDT/DAI"}));
    EXPECT_EQ(pairs(Tier::low), (std::set<std::string>{"USDT/TUSD"}));
    // Takes the index in the closed list, not an id: row 0 is position 103.
    m.openClosed(0);
    EXPECT_EQ(app->shell().path().toStdString(), "/vantri/position/103");

    m.toggle(StrategyDetailModel::Tier::high);
    EXPECT_TRUE(m.collapsed(StrategyDetailModel::Tier::high));
    m.toggle(StrategyDetailModel::Tier::high);
    EXPECT_FALSE(m.collapsed(StrategyDetailModel::Tier::high));
}

TEST_F(PositionPagesTest, AStrategyPageLeftMidLoadWritesNothing)
{
    signIn(key0);
    test::Gate gate;
    portal().hold("GET", portalPath + "positions", gate);
    auto m = std::make_unique<StrategyDetailModel>(*portalHost, "ultra-safe", clock);
    int changes = 0;
    // The callback refers to a local counter, which is destroyed before the model would be at the
    // end of the test. The model is therefore reset by hand further down, while the counter still
    // exists.
    QObject::connect(m.get(), &StrategyDetailModel::changed, [&] { ++changes; });
    m->load();
    ASSERT_TRUE(gate.held(1));
    const int seen = changes;
    // Another account: the load under way is dropped and a new one starts.
    app->activeAccount().activateAccount(test::evmAccount(key1, "Second").info(), "");
    // Opened only after the account has changed, so the answer to the first load arrives when it
    // is already out of date.
    gate.open();
    ASSERT_TRUE(until([&] { return !m->loading(); }));
    EXPECT_GT(changes, seen);
    m.reset();
    // Delivers whatever was still queued when the model went away; none of it may touch the
    // destroyed model.
    QCoreApplication::processEvents();
}

TEST(ILScanRules, AddressesTheScanTakes)
{
    struct Case {
        std::string address;
        std::optional<std::string> type;
    } cases[] = {
        {"  0xf39fd6e51aad88f6f4ce6ab8827279cfffb92266\n", "evm"},
        {"0xf39Fd6e51aad88F6F4ce6aB8827279cffFb92266", "evm"},
        {"0xF39FD6E51AAD88F6F4CE6AB8827279CFFFB92266", "evm"},
        {"0xf39Fd6e51aad88F6F4ce6aB8827279cffFb92267", std::nullopt},
        {"0xf39FD6e51aad88F6F4ce6aB8827279cffFb92266", std::nullopt}, // mixed case, not EIP-55
        {"9WzDXwBbmkg8ZTbNMqUxvQRAyrZzDsGYdLVL9zYtAWW", "solana"},
        {std::string(31, 'A'), std::nullopt},
        {std::string(32, 'A'), "solana"},
        {std::string(44, 'A'), "solana"},
        {std::string(45, 'A'), std::nullopt},
        {"0WzDXwBbmkg8ZTbNMqUxvQRAyrZzDsGYdLVL9zYtAWW", std::nullopt},
        {"OWzDXwBbmkg8ZTbNMqUxvQRAyrZzDsGYdLVL9zYtAWW", std::nullopt},
        {"IWzDXwBbmkg8ZTbNMqUxvQRAyrZzDsGYdLVL9zYtAWW", std::nullopt},
        {"lWzDXwBbmkg8ZTbNMqUxvQRAyrZzDsGYdLVL9zYtAWW", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ILScanModel::walletType(QString::fromStdString(c.address)), c.type) << c.address;
}

class ILScanTest : public PositionPagesTest {
protected:
    // Makes a scan page on the test's own timers, so the ticker moves only when a test advances
    // them, and fills the address from the active account as a page does on opening.
    std::unique_ptr<ILScanModel> open()
    {
        auto m = std::make_unique<ILScanModel>(*portalHost, timers);
        m->seed();
        return m;
    }
    // Adds an outcome to the portal's scan script and must be called before the scan starts.
    // Without a message the entry lacks that field altogether, which is how a test gets an error
    // event with no sentence.
    void script(const std::string& outcome, std::optional<std::string> message = std::nullopt)
    {
        Json entry = Json::emptyObject();
        entry.set("outcome", outcome);
        if (message) entry.set("message", *message);
        portal().state.desk().edit([&](Json& desk, uint64_t&) { desk.find("scanScript")->push(entry); });
    }
    // Looks in the portal's own data, not in the model. Saved scans are filed under the lower-case
    // address, so the checksummed spelling has to be folded first.
    bool saved(const std::string& wallet) const
    {
        const Json desk = portal().state.desk().read();
        return desk.find("scans")->find(TextCase::lower(wallet)) != nullptr;
    }
};

TEST_F(ILScanTest, TheActiveAccountFillsTheFieldAndABadAddressIsRefused)
{
    auto m = open();
    EXPECT_EQ(m->address().toStdString(), key0.address);
    m->setAddress("not an address");
    m->startScan();
    // The address is checked within startScan(), so the refusal is there at once and no scanning
    // state comes before it.
    EXPECT_EQ(m->status(), ILScanModel::Status::invalid);
    EXPECT_EQ(m->error().toStdString(), "Invalid address format. Enter a valid EVM or Solana address.");
    m->seed(); // once only
    EXPECT_EQ(m->address().toStdString(), "not an address");
}

TEST_F(ILScanTest, ACachedEstimateOpensNoStreamAndSavesNothing)
{
    auto m = open();
    // Both counters are read first, since the test is about requests that must not happen.
    const int streams = portal().count("GET", "/api/il-estimate-stream");
    const int saves = plainPosts("/api/save-scan");
    m->startScan();
    EXPECT_EQ(m->status(), ILScanModel::Status::scanning);
    // A scan begins at 8, not at 0, and the answer sets it straight to 100; the test's timers are
    // not advanced here, so no tick comes between.
    EXPECT_EQ(m->progress(), 8);
    ASSERT_TRUE(until([&] { return m->status() != ILScanModel::Status::scanning; }));
    EXPECT_EQ(m->status(), ILScanModel::Status::complete);
    EXPECT_EQ(m->progress(), 100);
    EXPECT_EQ(m->lossText().toStdString(), "$29.80");
    EXPECT_EQ(m->positionsText().toStdString(), "3");
    ASSERT_TRUE(test::poolDrained()); // whatever the answer started has ended
    EXPECT_EQ(portal().count("GET", "/api/il-estimate-stream"), streams);
    EXPECT_EQ(plainPosts("/api/save-scan"), saves);
}

TEST_F(ILScanTest, AStreamedResultCompletesAndIsSaved)
{
    auto m = open();
    m->setAddress(QString::fromStdString("  " + key1.address + " "));
    // Makes sure the scan is not there beforehand, so that finding it later proves this run saved
    // it.
    EXPECT_FALSE(saved(key1.address));
    m->startScan();
    ASSERT_TRUE(until([&] { return m->status() != ILScanModel::Status::scanning; }));
    EXPECT_EQ(m->status(), ILScanModel::Status::complete);
    EXPECT_EQ(m->lossText().toStdString(), "$37.42");
    EXPECT_EQ(m->positionsText().toStdString(), "4");
    // Completion and saving are separate steps, and the status can be complete before the save has
    // arrived; hence a wait of its own.
    ASSERT_TRUE(until([&] { return saved(key1.address); }));
}

// An error event shows its own message, or a general sentence when it has none. A stream that ends
// without a result and a 500 share a third sentence. All of them go back to idle with progress 0
// and no results, so the form can be used again.
TEST_F(ILScanTest, StreamFailuresReturnToIdleWithTheirSentence)
{
    struct Case {
        const char* outcome;
        std::optional<std::string> message;
        const char* error;
    } cases[] = {
        {"error_event", "Wallet has no positions", "Wallet has no positions"},
        {"error_event", std::nullopt, "Something went wrong while scanning."},
        {"end", std::nullopt, "Failed to fetch IL estimate. Please try again later."},
        {"status_500", std::nullopt, "Failed to fetch IL estimate. Please try again later."},
    };
    for (const auto& c : cases) {
        auto m = open();
        m->setAddress(QString::fromStdString(key1.address));
        script(c.outcome, c.message);
        m->startScan();
        ASSERT_TRUE(until([&] { return m->status() != ILScanModel::Status::scanning; })) << c.outcome;
        EXPECT_EQ(m->status(), ILScanModel::Status::idle) << c.outcome;
        EXPECT_EQ(m->error().toStdString(), c.error) << c.outcome;
        EXPECT_EQ(m->progress(), 0);
        EXPECT_FALSE(m->results());
    }
}

TEST_F(ILScanTest, TheTickerClimbsBy4UpTo96)
{
    auto m = open();
    test::Gate gate;
    // Holds the estimate's answer so the scan stays under way while the test moves the clock by
    // hand.
    portal().hold("POST", "/api/il-estimate", gate);
    m->startScan();
    std::vector<double> seen{m->progress()};
    // One step per 250 ms, and the first reading is taken before any step, which gives 25 readings
    // in all. From 8, step 22 reaches 8 + 4 * 22 = 96; steps 23 and 24 check that it stays there.
    for (int i = 0; i < 24; ++i) {
        timers.advance(250ms);
        seen.push_back(m->progress());
    }
    std::vector<double> expected;
    for (int i = 0; i <= 24; ++i) expected.push_back(std::min(8.0 + 4 * i, 96.0));
    EXPECT_EQ(seen, expected);
    gate.open();
    ASSERT_TRUE(until([&] { return m->status() == ILScanModel::Status::complete; }));
    // The ticker stops at 96, so 100 can come only from the finished answer.
    EXPECT_EQ(m->progress(), 100);
}

TEST_F(ILScanTest, WithoutAClientTheScanFailsAtOnce)
{
    test::FakePortalHost host;
    // The host has an address but no client, so the scan gets past the address check and fails for
    // want of a client, with no wait needed.
    host.setPublicKey(key0.address);
    ILScanModel m(host, timers);
    m.seed();
    m.startScan();
    EXPECT_EQ(m.status(), ILScanModel::Status::idle);
    EXPECT_EQ(m.error().toStdString(), "Failed to scan.");
}

TEST_F(ILScanTest, LeavingThePageEndsTheStream)
{
    auto m = open();
    m->setAddress(QString::fromStdString(key1.address));
    test::Gate gate;
    portal().hold("GET", "/api/il-estimate-stream", gate);
    m->startScan();
    ASSERT_TRUE(gate.held(1));
    // Destroys the model while its stream is held open, and the gate is opened only afterwards, so
    // the result comes in with no page left to take it.
    m.reset();
    gate.open();
    ASSERT_TRUE(test::poolDrained()); // the stream has ended, unseen
    // The same address is saved in AStreamedResultCompletesAndIsSaved, so the missing save here is
    // due to the page being gone.
    EXPECT_FALSE(saved(key1.address));
}

TEST_F(ILScanTest, AFailedEmailCanBeRetried)
{
    auto m = open();
    m->startScan();
    ASSERT_TRUE(until([&] { return m->status() == ILScanModel::Status::complete; }));
    m->setEmail("not-an-email");
    m->submitEmail();
    // Even a malformed address is sent: the refusal comes as an answer, and until then the form
    // counts as submitting.
    EXPECT_TRUE(m->emailSubmitting());
    ASSERT_TRUE(until([&] { return !m->emailSubmitting(); }));
    EXPECT_FALSE(m->emailSubmitted());
    // After a refusal the form opens again on the same model; after a success canSubmitEmail()
    // turns false, so one scan takes one accepted address. Blanks around the address do not stop
    // it from being accepted.
    EXPECT_TRUE(m->canSubmitEmail());
    m->setEmail(" me@example.com ");
    m->submitEmail();
    ASSERT_TRUE(until([&] { return !m->emailSubmitting(); }));
    EXPECT_TRUE(m->emailSubmitted());
    EXPECT_FALSE(m->canSubmitEmail());
}

} // namespace
