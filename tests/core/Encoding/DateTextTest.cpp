#include <gtest/gtest.h>

#include "Encoding/DateText.hpp"
#include "WalletLocales.hpp"

using namespace kovra;

namespace {

const auto december1 = std::chrono::system_clock::time_point(std::chrono::seconds(1'796'119'200)); // 2026-12-01 10:00 UTC

} // namespace

// The narrow no-break space of newer locale data before "AM" is written as a plain space.
TEST(DateText, AbbreviatedDateAndShortTimeInTheLocale)
{
    struct Case {
        const char* locale;
        const char* zone;
        const char* text;
    };
    for (const Case& c : {Case{"en_US", "UTC", "Dec 1, 2026, 10:00 AM"}, Case{"de_DE", "UTC", "01.12.2026, 10:00"},
                          Case{"en_GB", "Europe/London", "1 Dec 2026, 10:00"},
                          Case{"en_US", "America/New_York", "Dec 1, 2026, 5:00 AM"}}) {
        EXPECT_EQ(DateText::abbreviated(december1, c.locale, c.zone), c.text) << c.locale << " " << c.zone;
        // Without a locale and zone of its own: the user's date locale and zone.
        test::DateSettings scope(c.locale, c.zone);
        EXPECT_EQ(DateText::abbreviated(december1), c.text) << c.locale << " " << c.zone;
    }
}

TEST(DateText, SkeletonsFollowTheDateLocaleAndZone)
{
    const auto time = std::chrono::floor<std::chrono::milliseconds>(december1);
    {
        test::DateSettings scope("en_US", "UTC");
        EXPECT_EQ(DateText::skeleton("jms", time), "10:00:00 AM");
        EXPECT_EQ(DateText::skeleton("dMMMy", time), "Dec 1, 2026");
        EXPECT_EQ(DateText::skeleton("", time), "");
        // Days since 1970 of the local dates: 1 December, then midnight on 2 December.
        EXPECT_EQ(DateText::localDays({time, time + std::chrono::hours(14)}), (std::vector<int64_t>{20788, 20789}));
    }
    test::DateSettings scope("de_DE", "America/New_York");
    EXPECT_EQ(DateText::skeleton("jms", time), "05:00:00");
    EXPECT_EQ(DateText::skeleton("yMd", time), "1.12.2026");
    // Midnight in UTC is still 1 December in New York.
    EXPECT_EQ(DateText::localDays({time, time + std::chrono::hours(14)}), (std::vector<int64_t>{20788, 20788}));
}
