// The date texts of every screen, one form per kind: the same moment written as each kind in
// several locales and zones, so that a kind never changes its form from page to page and only the
// local kind follows the user's settings.
#include <gtest/gtest.h>

#include <QLocale>

#include "Kit/DateTexts.hpp"
#include "WalletLocales.hpp"

using namespace kovra;

TEST(DateTexts, EachKindHasOneFormWhateverThePage)
{
    // 2026-12-17 08:02:56.800 UTC.
    const Clock::WallTime moment{std::chrono::milliseconds(1'797'494'576'800)};
    const Json milliseconds(1'797'494'576'800.0);
    const std::string iso = "2026-12-17T08:02:56.800Z";
    struct Case {
        const char* locale;
        const char* zone;
        const char* local;
        const char* localTime;
    };
    for (const Case& c : {Case{"en_US", "UTC", "12/17/2026, 8:02:56 AM", "8:02:56 AM"},
                          Case{"en_GB", "UTC", "17/12/2026, 08:02:56", "08:02:56"},
                          Case{"en_US", "Asia/Tokyo", "12/17/2026, 5:02:56 PM", "5:02:56 PM"},
                          Case{"de_DE", "Europe/Berlin", "17.12.2026, 09:02:56", "09:02:56"}}) {
        test::DateSettings settings(c.locale, c.zone);
        const std::string where = std::string(c.locale) + " " + c.zone;
        // The wallet's own records follow the user's locale and zone.
        EXPECT_EQ(DateTexts::local(&milliseconds), c.local) << where;
        EXPECT_EQ(DateTexts::localTime(&milliseconds), c.localTime) << where;
        // When figures were fetched: UTC on a 24-hour clock, fractions dropped, whatever the settings.
        EXPECT_EQ(DateTexts::clock(moment), "08:02:56") << where;
        // A portal record in the explorer: its moment in UTC, named so.
        EXPECT_EQ(DateTexts::ledger(iso), "Dec 17, 2026 08:02:56 UTC") << where;
        EXPECT_EQ(DateTexts::ledger("2026-12-17T10:02:56+02:00"), "Dec 17, 2026 08:02:56 UTC") << where;
    }
    // The clock's edges: midnight, the last second of a day, a time before 1970; Qt's own locale
    // (a 12-hour clock) takes no part.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(DateTexts::clock(Clock::WallTime(std::chrono::hours(24 * 20'000))), "00:00:00");
    EXPECT_EQ(DateTexts::clock(Clock::WallTime(std::chrono::hours(24 * 20'000 + 21))), "21:00:00");
    EXPECT_EQ(DateTexts::clock(Clock::WallTime(std::chrono::milliseconds(86'399'999))), "23:59:59");
    EXPECT_EQ(DateTexts::clock(Clock::WallTime(std::chrono::seconds(-1))), "23:59:59");
    QLocale::setDefault(before);
    // What does not read as a date: the epoch for a record, "—" for the explorer.
    const Json text("yesterday");
    {
        test::DateSettings settings("en_US", "UTC");
        EXPECT_EQ(DateTexts::local(&text), "1/1/1970, 12:00:00 AM");
    }
    EXPECT_EQ(DateTexts::ledger("yesterday"), "—");
    EXPECT_EQ(DateTexts::ledger(""), "—");
}
