#include <gtest/gtest.h>

#include "Encoding/DateText.hpp"

using namespace kovra;

TEST(DateText, AbbreviatedDateAndShortTimeInTheLocale)
{
    auto time = std::chrono::system_clock::time_point(std::chrono::seconds(1'796'119'200)); // 2026-12-01 10:00 UTC
    struct Case {
        const char* locale;
        const char* zone;
        const char* text;
    };
    for (const Case& c : {Case{"en_US", "UTC", "Dec 1, 2026, 10:00\u202fAM"}, Case{"de_DE", "UTC", "01.12.2026, 10:00"},
                          Case{"en_GB", "Europe/London", "1 Dec 2026, 10:00"},
                          Case{"en_US", "America/New_York", "Dec 1, 2026, 5:00\u202fAM"}}) {
        EXPECT_EQ(DateText::abbreviated(time, c.locale, c.zone), c.text) << c.locale << " " << c.zone;
    }
}
