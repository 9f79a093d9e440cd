// The shared UTC date-time texts: written with milliseconds over the whole range of dates, and read
// back with and without a fraction.
#include <chrono>
#include <cmath>
#include <optional>

#include <gtest/gtest.h>

#include "Encoding/ISO8601.hpp"

using namespace kovra;

TEST(ISO8601, WritesUTCWithMilliseconds)
{
    const struct {
        int64_t milliseconds;
        const char* text;
    } cases[] = {
        {0, "1970-01-01T00:00:00.000Z"},
        {-1, "1969-12-31T23:59:59.999Z"},
        {-86'400'000, "1969-12-31T00:00:00.000Z"},
        {-86'400'001, "1969-12-30T23:59:59.999Z"},
        {1'797'117'402'123, "2026-12-12T23:16:42.123Z"},
        {951'782'400'000, "2000-02-29T00:00:00.000Z"},   // a leap day of a year divisible by 400
        {4'107'542'399'999, "2100-02-28T23:59:59.999Z"}, // no leap day in 2100
        {253'402'300'799'999, "9999-12-31T23:59:59.999Z"},
        {253'402'300'800'000, "+010000-01-01T00:00:00.000Z"},
        {-62'167'219'200'000, "0000-01-01T00:00:00.000Z"},
        {-62'167'219'200'001, "-000001-12-31T23:59:59.999Z"},
        {8'640'000'000'000'000, "+275760-09-13T00:00:00.000Z"},
        {-8'640'000'000'000'000, "-271821-04-20T00:00:00.000Z"},
    };
    for (const auto& c : cases) EXPECT_EQ(ISO8601::fractional(c.milliseconds), c.text) << c.milliseconds;
    // A time point is cut to whole milliseconds, also before 1970.
    using namespace std::chrono;
    EXPECT_EQ(ISO8601::fractional(system_clock::time_point(microseconds(1'500))), "1970-01-01T00:00:00.001Z");
    EXPECT_EQ(ISO8601::fractional(system_clock::time_point(microseconds(-1'500))), "1969-12-31T23:59:59.998Z");
}

TEST(ISO8601, ReadsInternetDateTimes)
{
    const struct {
        const char* text;
        bool withFraction;
        std::optional<double> seconds;
    } cases[] = {
        {"2026-12-12T23:16:42.123Z", true, 1'797'117'402.123},
        {"2026-12-12T23:16:42.1Z", true, 1'797'117'402.1},
        {"2026-12-12T23:16:42.123456789Z", true, 1'797'117'402.123456789},
        {"2026-12-12T23:16:42Z", false, 1'797'117'402},
        {"2026-12-12t23:16:42z", false, 1'797'117'402},
        {"2026-12-13T01:16:42+02:00", false, 1'797'117'402},
        {"2026-12-12T20:46:42-02:30", false, 1'797'117'402},
        {"1969-12-31T23:59:59.500Z", true, -0.5},
        {"2024-02-29T00:00:00Z", false, 1'709'164'800},
        // Each form only where it is asked for.
        {"2026-12-12T23:16:42Z", true, std::nullopt},
        {"2026-12-12T23:16:42.123Z", false, std::nullopt},
        {"2026-12-12T23:16:42.Z", true, std::nullopt},
        {"2026-12-12T23:16:42.1234567890Z", true, std::nullopt},
        // Impossible dates and times, missing zones, stray text.
        {"2023-02-29T00:00:00Z", false, std::nullopt},
        {"2026-13-01T00:00:00Z", false, std::nullopt},
        {"2026-04-31T00:00:00Z", false, std::nullopt},
        {"2026-12-12T24:00:00Z", false, std::nullopt},
        {"2026-12-12T23:60:00Z", false, std::nullopt},
        {"2026-12-12T23:16:60Z", false, std::nullopt},
        {"2026-12-12T23:16:42", false, std::nullopt},
        {"2026-12-12 23:16:42Z", false, std::nullopt},
        {"2026-12-12T23:16:42+0200", false, std::nullopt},
        {"2026-12-12T23:16:42Z ", false, std::nullopt},
        {"+2026-12-12T23:16:42Z", false, std::nullopt},
        {"", false, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto read = ISO8601::seconds(c.text, c.withFraction);
        ASSERT_EQ(read.has_value(), c.seconds.has_value()) << c.text;
        if (read) {
            EXPECT_NEAR(*read, *c.seconds, 1e-6) << c.text;
        }
    }
    // What the writer writes reads back to the same instant.
    for (int64_t ms : {int64_t(0), int64_t(-1), int64_t(1'797'117'402'123), int64_t(253'402'300'799'999)}) {
        const auto read = ISO8601::seconds(ISO8601::fractional(ms), true);
        ASSERT_TRUE(read) << ms;
        EXPECT_EQ(std::llround(*read * 1000), ms);
    }
}
