// The stand-in's route matching: the most specific route wins whatever the order routes were
// added in, so a later issue's route is never shadowed by an earlier catch-all.
#include <gtest/gtest.h>

#include "Router.hpp"
#include "StandinServer.hpp"

using namespace kovra::standin;

// Registers handlers that do nothing but write their own name into a shared string, then asks the
// router for each request in a table and runs whatever handler comes back. The catch-all is added
// before the narrower routes under it, so a router that took the first match would fail here. The
// name written and the parameters captured together show which route won.
TEST(StandinRouter, TheMostSpecificRouteWins)
{
    std::string hit;
    // The inner lambda copies the name but refers to hit, so hit must outlive the router holding
    // these handlers.
    auto named = [&hit](std::string name) { return [&hit, name](Exchange&) { hit = name; }; };
    kovra::ManualClock clock;
    State state(kovra::test::standinSeed(), clock);
    Router router;
    router.get("/api/v2/portal/*", named("rest"));
    router.get("/api/v2/portal/positions/:id", named("position"));
    router.get("/api/v2/portal/positions/closed", named("closed"));
    router.post("/api/v2/portal/positions/:id", named("post position"));
    router.get("/", named("root"));

    struct Case {
        const char* method;
        const char* path;
        const char* route; // "" when nothing matches
        const char* id;
    };
    const Case cases[] = {
        {"GET", "/api/v2/portal/positions/closed", "closed", ""},
        {"GET", "/api/v2/portal/positions/42", "position", "42"},
        {"POST", "/api/v2/portal/positions/42", "post position", "42"},
        {"GET", "/api/v2/portal/positions/42/history", "rest", ""},
        {"GET", "/api/v2/portal/me", "rest", ""},
        {"GET", "/api/v2/portal", "rest", ""},
        {"GET", "/", "root", ""},
        {"DELETE", "/api/v2/portal/me", "", ""},
        {"GET", "/api/v2/other", "", ""},
    };
    for (const Case& c : cases) {
        std::map<std::string, std::string, std::less<>> params;
        const Handler* handler = router.match(c.method, c.path, params);
        // Emptied for each case, because a null handler writes nothing and such a case expects "".
        hit.clear();
        if (handler) {
            httplib::Request request;
            httplib::Response response;
            Exchange exchange{request, response, state, "test", params};
            (*handler)(exchange);
        }
        EXPECT_EQ(hit, c.route) << c.path;
        // Looks before indexing, since params["id"] would insert a missing entry.
        EXPECT_EQ(params.count("id") ? params["id"] : std::string(), c.id) << c.path;
    }
}
