// The date texts of the wallet screens against node's Intl (a committed fixture), the day groups of
// the activity list ("Today" on the user's day in the user's zone, the epoch's local day) and the
// ISO times of the export.
#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <string>

#include "Encoding/JS.hpp"
#include "Encoding/Json.hpp"
#include "Fixtures.hpp"
#include "Wallet/WalletDates.hpp"
#include "WalletLocales.hpp"

using namespace kovra;
using namespace std::chrono_literals;
using kovra::test::DateSettings;

namespace {

Json record(const char* name, std::optional<double> timestamp)
{
    Json out = Json::emptyObject();
    out.set("id", name);
    if (timestamp) out.set("timestamp", *timestamp);
    return out;
}

std::chrono::system_clock::time_point at(int64_t milliseconds)
{
    return std::chrono::system_clock::time_point(std::chrono::milliseconds(milliseconds));
}

std::vector<std::string> names(const JsonArray& records, const WalletDates::DayGroup& group)
{
    std::vector<std::string> out;
    for (std::size_t item : group.items) out.push_back(*records.at(item).find("id")->string());
    return out;
}

} // namespace

TEST(WalletDates, TextsMatchIntlInEveryLocaleAndZone)
{
    auto fixture = test::fixture("wallet/wallet-dates.json");
    ASSERT_GT(fixture["cases"].size(), 1000u);
    for (const auto& c : fixture["cases"]) {
        DateSettings settings(c["locale"], c["zone"]);
        const Json timestamp(c["timestamp"].get<double>());
        const std::string where = c["locale"].get<std::string>() + " " + c["zone"].get<std::string>() + " " + timestamp.dump();
        EXPECT_EQ(WalletDates::day(&timestamp), c["day"].get<std::string>()) << where;
        EXPECT_EQ(WalletDates::time(&timestamp), c["time"].get<std::string>()) << where;
        EXPECT_EQ(WalletDates::dateTime(&timestamp), c["dateTime"].get<std::string>()) << where;
    }
}

TEST(WalletDates, OnlyNumbersAreTimes)
{
    const double huge = 8.64e15 + 1;
    const struct {
        Json value;
        int64_t milliseconds;
    } cases[] = {
        {Json(1'765'581'402'123.0), 1'765'581'402'123},
        {Json(1'765'581'402'123.9), 1'765'581'402'123}, // whole milliseconds
        {Json(-1.5), -1},
        {Json(8.64e15), 8'640'000'000'000'000},
        {Json(huge), 0},
        {Json(std::numeric_limits<double>::infinity()), 0},
        {Json("1765581402123"), 0},
        {Json(true), 0},
        {Json(), 0},
        {Json::emptyObject(), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WalletDates::date(&c.value).time_since_epoch().count(), c.milliseconds) << c.value.dump();
    EXPECT_EQ(WalletDates::date(nullptr).time_since_epoch().count(), 0);
}

TEST(WalletDates, IsoTimesInUTCWithMilliseconds)
{
    const struct {
        Json value;
        const char* text;
    } cases[] = {
        {Json(1'797'117'402'123.0), "2026-12-12T23:16:42.123Z"},
        {Json(0), "1970-01-01T00:00:00.000Z"},
        {Json(-1), "1969-12-31T23:59:59.999Z"},
        {Json("soon"), "1970-01-01T00:00:00.000Z"},
        {Json(), "1970-01-01T00:00:00.000Z"},
        {Json(8.64e15), "+275760-09-13T00:00:00.000Z"},
        {Json(-8.64e15), "-271821-04-20T00:00:00.000Z"},
        {Json(253'402'300'800'000.0), "+010000-01-01T00:00:00.000Z"},
    };
    // Whatever the user's zone and locale.
    DateSettings settings("ar_EG", "Asia/Kathmandu");
    for (const auto& c : cases) EXPECT_EQ(WalletDates::iso(&c.value), c.text) << c.value.dump();
}

TEST(WalletDates, GroupsByDayWithTodayAndTheEpochInTheLocalZone)
{
    // 2026-12-12 23:16:42 UTC is 18:16:42 on the same day in New York.
    const int64_t now = 1'797'117'402'123;
    {
        DateSettings settings("en_US", "America/New_York");
        const JsonArray records{
            record("newer", now + 1000),         record("now", now),
            record("this morning", now - 18 * 3600'000 + 60'000), // 00:17 local, still today
            record("no time", std::nullopt),     record("yesterday", now - 24 * 3600'000),
            record("also now", now),             record("text time", std::nullopt),
        };
        auto groups = WalletDates::grouped(records, at(now));
        ASSERT_EQ(groups.size(), 3u);
        EXPECT_EQ(groups[0].label, "Today");
        EXPECT_EQ(names(records, groups[0]), (std::vector<std::string>{"newer", "now", "this morning", "also now"}));
        // The epoch west of UTC is the last day of 1969; labels come in order of first use.
        EXPECT_EQ(groups[1].label, "Dec 31, 1969");
        EXPECT_EQ(names(records, groups[1]), (std::vector<std::string>{"no time", "text time"}));
        EXPECT_EQ(groups[2].label, "Dec 11, 2026");
    }
    {
        // East of UTC the epoch is 1 January 1970, and "today" follows the local date: 23:16 UTC is
        // already the 13th in Berlin.
        DateSettings settings("en_GB", "Europe/Berlin");
        const JsonArray records{record("now", now), record("earlier", now - 3600'000), record("epoch", 0)};
        auto groups = WalletDates::grouped(records, at(now));
        ASSERT_EQ(groups.size(), 3u);
        EXPECT_EQ(groups[0].label, "Today");
        EXPECT_EQ(names(records, groups[0]), (std::vector<std::string>{"now"}));
        EXPECT_EQ(groups[1].label, "12 Dec 2026");
        EXPECT_EQ(groups[2].label, "1 Jan 1970");
    }
    EXPECT_TRUE(WalletDates::grouped({}, at(now)).empty());
}
