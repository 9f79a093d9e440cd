// The swap screens' money, duration and date texts; the short date against node's Intl (a
// committed fixture).
#include <gtest/gtest.h>

#include "Encoding/ISO8601.hpp"
#include "Fixtures.hpp"
#include "Swap/SwapFormat.hpp"
#include "WalletLocales.hpp"

using namespace kovra;
using namespace std::chrono;

namespace {

const auto kNow = system_clock::time_point(seconds(1'800'000'000)); // 2027-01-15T08:00:00Z

std::string back(milliseconds amount)
{
    // Counts whole milliseconds since the epoch, so the text carries a fraction. A negative amount
    // gives a moment after kNow, which the future rows below use.
    const auto ms = duration_cast<milliseconds>((kNow - amount).time_since_epoch()).count();
    return ISO8601::fractional(ms);
}

} // namespace

TEST(SwapFormat, Usd)
{
    // Zero and NaN read $0.00, while anything else below a cent, negatives included, reads "<
    // $0.01". The double nearest 1.005 lies just under it and rounds down; 0.125 is exact, and its
    // tie goes up to $0.13.
    const std::pair<double, const char*> cases[] = {
        {0, "$0.00"},     {std::nan(""), "$0.00"}, {0.005, "< $0.01"}, {-3, "< $0.01"},
        {0.01, "$0.01"},  {1234.5, "$1234.50"},   {1.005, "$1.00"},    {0.125, "$0.13"},
        {1e6, "$1000000.00"},
    };
    for (const auto& [amount, text] : cases) EXPECT_EQ(SwapFormat::usd(amount), text) << amount;
}

TEST(SwapFormat, AmountsDropTrailingZerosAndStayExact)
{
    // The work is done on the text: the 24-digit row would lose digits as a double. Zeros are cut
    // behind the point alone, so 100.000000 keeps those of 100, and the point goes when nothing is
    // left after it. Text that is not plain digits with one point, a signed number included, comes
    // back unchanged.
    const std::pair<const char*, const char*> cases[] = {
        {"18437.900000", "18437.9"}, {"100.000000", "100"}, {"0.05000000", "0.05"}, {"1.5", "1.5"},
        {"0.000001", "0.000001"},    {"123456789012345678901234.100000", "123456789012345678901234.1"},
        {"0.000000", "0"},           {"", ""},          {"1e5", "1e5"},         {"-1.50", "-1.50"},
        {"1.2.3", "1.2.3"},          {".", "."},        {"12 ", "12 "},
    };
    for (const auto& [text, shown] : cases) EXPECT_EQ(SwapFormat::amount(text), shown) << text;
}

TEST(SwapFormat, Time)
{
    // Values that are not positive and finite give no text. Below 60 the seconds keep their
    // fraction, and from 60 on minutes are rounded up, so 61 seconds read ~2min. There is no step
    // to hours.
    const std::pair<double, const char*> cases[] = {
        {0, ""},         {-5, ""},         {std::nan(""), ""}, {HUGE_VAL, ""}, {45, "~45s"},
        {4.5, "~4.5s"}, {59.9, "~59.9s"}, {60, "~1min"},      {61, "~2min"},  {3600, "~60min"},
    };
    for (const auto& [seconds, text] : cases) EXPECT_EQ(SwapFormat::time(seconds), text) << seconds;
}

TEST(SwapFormat, DateGroupCountsWholeDaysBack)
{
    // The age is cut down to whole days and then divided: 29 days are 29 / 7 = 4 weeks, 30 days
    // start the months, and 365 / 30 gives 12. The unit stays plural for one.
    const std::pair<milliseconds, const char*> cases[] = {
        {0ms, "Today"},
        {hours(23), "Today"}, // before the last midnight in UTC, still within 24 hours
        {hours(24), "Yesterday"},
        {hours(47), "Yesterday"},
        {hours(24 * 6), "6 days ago"},
        {hours(24 * 7), "1 weeks ago"},
        {hours(24 * 29), "4 weeks ago"},
        {hours(24 * 30), "1 months ago"},
        {hours(24 * 365), "12 months ago"},
        {-1ms, "Today"},          // a clock a moment ahead of ours
        {-hours(48), "Today"},    // a date in the future
    };
    for (const auto& [amount, text] : cases) EXPECT_EQ(SwapFormat::dateGroup(back(amount), kNow), text) << back(amount);
    EXPECT_EQ(SwapFormat::dateGroup("2027-01-14T08:00:00Z", kNow), "Yesterday"); // without a fraction
    // Text that is no date gives an empty label and no error.
    EXPECT_EQ(SwapFormat::dateGroup("yesterday", kNow), "");
}

TEST(SwapFormat, RelativeUpToAWeekThenTheShortDate)
{
    // The last row falls back to a date written by locale and zone, so both are pinned here and
    // the result does not depend on the machine.
    test::DateSettings settings("en-US", "UTC");
    // Units are cut down, so 59 seconds are still "Just now". At exactly seven days the date takes
    // over: 15 January less 7 days is 1/8/2027.
    const std::pair<milliseconds, const char*> cases[] = {
        {0ms, "Just now"},     {59s, "Just now"},       {60s, "1m ago"},        {minutes(59), "59m ago"},
        {minutes(60), "1h ago"}, {hours(23), "23h ago"}, {hours(24), "1d ago"}, {hours(24 * 6), "6d ago"},
        {hours(24 * 7), "1/8/2027"},
    };
    for (const auto& [amount, text] : cases) EXPECT_EQ(SwapFormat::relative(back(amount), kNow), text) << back(amount);
    EXPECT_EQ(SwapFormat::relative("", kNow), "");
}

TEST(SwapFormat, ShortDatesMatchIntl)
{
    auto fixture = test::fixture("swap/swap-dates.json");
    // Guards against an empty or shortened fixture, with which the loop below would pass without
    // checking much.
    ASSERT_GT(fixture["cases"].size(), 100u);
    for (const auto& c : fixture["cases"]) {
        // Made inside the loop, so each case formats under its own locale and time zone.
        test::DateSettings settings(c["locale"], c["zone"]);
        const std::string date = c["date"];
        // Far enough back from now for the date itself to show.
        EXPECT_EQ(SwapFormat::relative(date, system_clock::time_point(seconds(2'000'000'000))), c["text"].get<std::string>())
            << c["locale"] << " " << c["zone"] << " " << date;
    }
}
