/*
 * Checks the route tables and the functions that work on request text: `resolve` turns a request
 * into the path to show, and `basePath` and `hash` cut a path at its fragment. `resolve` gives an
 * alias its target, keeps a known route as it was asked for, and sends the rest to "/vantri".
 */
#include <gtest/gtest.h>

#include <set>

#include "Routing/Routes.hpp"

using namespace kovra;

TEST(Routes, TablesHoldEveryRouteOnce)
{
    EXPECT_EQ(Routes::fixed().size(), 48u);
    // A set drops duplicates, so a route listed twice would make it smaller than 48.
    EXPECT_EQ(std::set(Routes::fixed().begin(), Routes::fixed().end()).size(), 48u);
    EXPECT_EQ(Routes::parameterized().size(), 7u);
    // No alias may take the path of a fixed route, or that route could not be reached.
    for (auto path : Routes::fixed()) EXPECT_EQ(Routes::resolve(path), path);
}

TEST(Routes, ResolveTakesAliasesKnownRoutesAndFallsBackToThePortal)
{
    struct Case {
        const char* request;
        const char* shown;
    };
    // `resolve` checks the shape of an id but does not decode it: "/p2p/payment/%ZZ" is kept, and
    // a failed decode is left to `RouteTable::match`. An empty segment or a second one is refused.
    const Case cases[] = {
        // aliases, which drop any query or fragment
        {"", "/vantri"},
        {"/", "/vantri"},
        {"/settings", "/settings/address-book"},
        {"/settings?tab=1", "/settings/address-book"},
        {"/vantri-support", "/vantri-support/support"},
        {"/vantri/feedback", "/vantri-support/feedback"},
        {"/settings/support", "/vantri-support/support"},
        {"/settings#x", "/settings/address-book"},
        // a fragment or a query stays on a known route
        {"/explorer#pools", "/explorer#pools"},
        {"/swap?x=1", "/swap?x=1"},
        {"/wallet?a=b#c", "/wallet?a=b#c"},
        // one-segment routes
        {"/vantri/position/p1", "/vantri/position/p1"},
        {"/vantri/position/", "/vantri"},
        {"/vantri/position/p1/more", "/vantri"},
        {"/wallet/tx/0xabc", "/wallet/tx/0xabc"},
        {"/wallet/tx/0xabc#top", "/wallet/tx/0xabc#top"},
        {"/settings/networks/edit/56", "/settings/networks/edit/56"},
        {"/p2p/payment/%ZZ", "/p2p/payment/%ZZ"},
        // the segment counts in characters: one non-ASCII character is enough
        {"/p2p/payment/\xC3\xA9", "/p2p/payment/\xC3\xA9"},
        // unknown or malformed
        {"/nowhere", "/vantri"},
        {"/wallet/", "/vantri"},
        {"vantri", "/vantri"},
        {"#pools", "/vantri"},
        {"/#pools", "/vantri"},
        {"?", "/vantri"},
        // a request beginning with "?" continues after it
        {"?/wallet", "?/wallet"},
        {"??", "/vantri"},
    };
    for (const auto& c : cases) EXPECT_EQ(Routes::resolve(c.request), c.shown) << c.request;
}

TEST(Routes, BasePathAndHashSplitAtTheFirstHash)
{
    struct Case {
        const char* path;
        const char* base;
        const char* hash;
    };
    // Base and hash joined give the path back in each row. A lone "#" is therefore kept as the
    // hash, distinct from the empty one of a path without a fragment.
    const Case cases[] = {
        {"/explorer#pools", "/explorer", "#pools"},
        {"/explorer", "/explorer", ""},
        {"/explorer#", "/explorer", "#"},
        {"/a#b#c", "/a", "#b#c"},
        {"/swap?x=1#y", "/swap?x=1", "#y"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Routes::basePath(c.path), c.base) << c.path;
        EXPECT_EQ(Routes::hash(c.path), c.hash) << c.path;
    }
}
