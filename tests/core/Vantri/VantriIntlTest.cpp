// The dollar and day texts against node's Intl (tests/fixtures/gen/vantri-intl.mjs). The day tests
// have "Zone" in their names: CTest runs them once more with TZ set to another zone.
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cstdint>
#include <string>

#include "Encoding/Units.hpp"
#include "VantriTestSupport.hpp"

using namespace kovra;

namespace {

const Json& intl()
{
    static const Json fixture = test::vantriFixture("intl.json");
    return fixture;
}

double fromBits(const std::string& hex)
{
    uint64_t bits = 0;
    std::from_chars(hex.data(), hex.data() + hex.size(), bits, 16);
    return std::bit_cast<double>(bits);
}

std::string text(const Json* value) { return value ? JS::string(value) : std::string("<missing>"); }

// Each moment of the fixture as an item, grouped by day in the current zone; the day of each item
// against node's day in that zone.
void expectDaysOf(const std::string& zone)
{
    JsonArray items;
    const JsonArray& moments = *intl().find("days")->array();
    for (std::size_t i = 0; i < moments.size(); ++i) {
        Json item = Json::emptyObject();
        item.set("timestamp", *moments[i].find("timestamp"));
        item.set("index", static_cast<uint64_t>(i));
        items.push_back(std::move(item));
    }
    std::size_t seen = 0;
    for (const auto& [day, members] : VantriData::groupByDay(items)) {
        for (const Json& item : members) {
            const Json& moment = moments[*item.find("index")->exactUInt64()];
            EXPECT_EQ(day, text(moment.find("days")->find(zone))) << zone << " " << moment.find("timestamp")->dump();
            ++seen;
        }
    }
    EXPECT_EQ(seen, moments.size());
}

} // namespace

TEST(VantriIntl, DollarTextsMatchNode)
{
    std::size_t compared = 0;
    for (const Json& entry : *intl().find("dollars")->array()) {
        double amount = fromBits(*entry.find("bits")->string());
        SCOPED_TRACE(Units::jsString(amount));
        for (const Json& c : *entry.find("currency")->array()) {
            EXPECT_EQ(VantriData::currency(amount, static_cast<int>(*c.find("digits")->number())), text(c.find("text")))
                << "digits " << c.find("digits")->dump();
            ++compared;
        }
        if (const Json* usd = entry.find("usd")) {
            EXPECT_EQ(VantriData::usd(amount), text(usd));
        }
        if (const Json* compact = entry.find("compactUsd")) {
            EXPECT_EQ(VantriData::compactUsd(amount), text(compact));
        }
    }
    EXPECT_GT(compared, 800u);
}

TEST(VantriIntl, DayTextsMatchNodeInEveryZone)
{
    for (const Json& zone : *intl().find("zones")->array()) {
        test::ScopedZone scoped(*zone.string());
        expectDaysOf(*zone.string());
    }
}

TEST(VantriIntl, DayTextsFollowTheProcessZone)
{
    const std::string zone = JS::timeZone();
    bool known = false;
    for (const Json& listed : *intl().find("zones")->array()) known = known || *listed.string() == zone;
    ASSERT_TRUE(known) << "run under TZ set to one of the fixture's zones, not " << zone;
    expectDaysOf(zone);
}
