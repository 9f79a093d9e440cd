// JS::dateMs of the date texts the portfolio page reads, against node's Date.parse in several
// zones (tests/fixtures/gen/vantri-dates.mjs): in each zone set by hand, and in the zone of the
// process (TZ=UTC here, and a half-hour zone in vantri_zone_test).
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "VantriTestSupport.hpp"

using namespace kovra;

namespace {

const Json& dates()
{
    static const Json fixture = test::vantriFixture("dates.json");
    return fixture;
}

void expectNodeDates(const std::string& zone)
{
    int compared = 0;
    for (const Json& c : *dates().find("cases")->array()) {
        const std::string& text = *c.find("text")->string();
        const Json* expected = c.find("ms")->find(zone);
        ASSERT_NE(expected, nullptr) << "no " << zone << " in the fixture";
        const double ms = JS::dateMs(Json(text));
        if (expected->isNull()) EXPECT_TRUE(std::isnan(ms)) << '"' << text << "\" in " << zone << " gave " << ms;
        else EXPECT_EQ(ms, *expected->number()) << '"' << text << "\" in " << zone;
        ++compared;
    }
    EXPECT_GT(compared, 50);
}

} // namespace

TEST(PortfolioDates, DateParseOfNodeInEveryZone)
{
    for (const Json& zone : *dates().find("zones")->array()) {
        test::ScopedZone scoped(*zone.string());
        expectNodeDates(*zone.string());
    }
}

TEST(PortfolioDates, DateParseOfNodeInTheProcessZone)
{
    std::string zone = JS::timeZone();
    if (zone == "Etc/UTC" || zone == "GMT" || zone == "Etc/GMT") zone = "UTC";
    expectNodeDates(zone);
}
