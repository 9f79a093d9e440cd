/*
 * Checks how RouteNavigator moves between paths. go() resolves the request, records the path being
 * left together with its state unless told to replace, and emits pathChanged; back() takes the
 * newest entry off the history and restores both. A new navigator shows /vantri, so that is the
 * first path to be recorded.
 */
#include <gtest/gtest.h>

#include "App/RouteNavigator.hpp"

using namespace kovra;

TEST(RouteNavigator, StartsOnThePortalWithAnEmptyHistory)
{
    RouteNavigator navigator;
    EXPECT_EQ(navigator.path(), "/vantri");
    EXPECT_TRUE(navigator.history().isEmpty());
    EXPECT_TRUE(navigator.routeState().isEmpty());
}

TEST(RouteNavigator, GoPublishesTheResolvedPathAndRecordsTheOldOne)
{
    struct Case {
        const char* request;
        const char* path;
        const char* base;
        const char* hash;
    };
    // A request can lead to another page, as /settings does, or fall back to /vantri, where a lone
    // #pools also loses its hash. Only the hash is split from the base path; the query in
    // /swap?x=1 stays in it.
    const Case cases[] = {
        {"/settings", "/settings/address-book", "/settings/address-book", ""},
        {"/vantri/feedback", "/vantri-support/feedback", "/vantri-support/feedback", ""},
        {"/explorer#pools", "/explorer#pools", "/explorer", "#pools"},
        {"/swap?x=1", "/swap?x=1", "/swap?x=1", ""},
        {"/vantri/position/p1/x", "/vantri", "/vantri", ""},
        {"#pools", "/vantri", "/vantri", ""},
    };
    for (const auto& c : cases) {
        RouteNavigator navigator;
        int published = 0;
        QObject::connect(&navigator, &RouteNavigator::pathChanged, [&] { ++published; });
        navigator.go(c.request, false, {{"k", 1}});
        EXPECT_EQ(navigator.path(), c.path) << c.request;
        EXPECT_EQ(navigator.basePath(), c.base) << c.request;
        EXPECT_EQ(navigator.hash(), c.hash) << c.request;
        EXPECT_EQ(navigator.routeState().value("k").toInt(), 1);
        // ASSERT stops the test here, because first() below needs a non-empty list.
        ASSERT_EQ(navigator.history().size(), 1);
        EXPECT_EQ(navigator.history().first().path, "/vantri");
        EXPECT_EQ(published, 1);
    }
}

TEST(RouteNavigator, GoingToTheShownPathIsRecordedAndPublishedAgain)
{
    RouteNavigator navigator;
    int published = 0;
    QObject::connect(&navigator, &RouteNavigator::pathChanged, [&] { ++published; });
    // There is no shortcut for the path already shown, so pathChanged does not prove that the path
    // differs.
    navigator.go("/vantri");
    navigator.go("/vantri");
    EXPECT_EQ(navigator.history().size(), 2);
    EXPECT_EQ(published, 2);
}

TEST(RouteNavigator, HistoryKeepsTheNewestHundredEntries)
{
    RouteNavigator navigator;
    for (int i = 0; i < 120; ++i) navigator.go(QStringLiteral("/wallet/tx/h%1").arg(i));
    ASSERT_EQ(navigator.history().size(), 100);
    // Entries 0..119 were recorded as: /vantri, h0 .. h118; the oldest 20 are gone.
    EXPECT_EQ(navigator.history().first().path, "/wallet/tx/h19");
    // h119 is the path being shown, so it is not in the history yet.
    EXPECT_EQ(navigator.history().last().path, "/wallet/tx/h118");
}

TEST(RouteNavigator, ReplaceLeavesTheHistoryAlone)
{
    RouteNavigator navigator;
    navigator.go("/wallet");
    // /wallet is overwritten without being recorded, so going back from /swap would lead to
    // /vantri.
    navigator.go("/swap", true, {{"a", "b"}});
    EXPECT_EQ(navigator.path(), "/swap");
    ASSERT_EQ(navigator.history().size(), 1);
    EXPECT_EQ(navigator.history().first().path, "/vantri");
    EXPECT_EQ(navigator.routeState().value("a").toString(), "b");
}

TEST(RouteNavigator, BackRestoresThePreviousPathAndItsState)
{
    RouteNavigator navigator;
    navigator.back(); // empty history: nothing happens
    EXPECT_EQ(navigator.path(), "/vantri");

    navigator.go("/explorer#pools", false, {{"tab", "pools"}});
    navigator.go("/wallet", false, {{"token", "ETH"}});
    navigator.back();
    EXPECT_EQ(navigator.path(), "/explorer#pools");
    EXPECT_EQ(navigator.routeState().value("tab").toString(), "pools");
    navigator.back();
    EXPECT_EQ(navigator.path(), "/vantri");
    EXPECT_TRUE(navigator.routeState().isEmpty());
    // back() does not record the path it leaves, so two moves forward and two back end with an
    // empty history.
    EXPECT_TRUE(navigator.history().isEmpty());
}
