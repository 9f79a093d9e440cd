/*
 * Turns milliseconds since 1970 into UTC date-time text and reads such text back into seconds,
 * with plain integer calendar arithmetic. Writing splits the count into a day number and the time
 * within that day, and civil() gives the date. Reading moves one position through the text, checks
 * each part as it comes, and daysFrom() turns the date back into a day number.
 */
#include "Encoding/ISO8601.hpp"

#include <cstdio>

namespace kovra::ISO8601 {
namespace {

constexpr int64_t dayMilliseconds = 86'400'000;

struct Civil {
    int64_t year;
    int64_t month;
    int64_t day;
};

// H. Hinnant's civil-from-days and days-from-civil, for the whole range of dates
// (std::chrono::year stops at 32767).
Civil civil(int64_t days)
{
    // Counts days from 0000-03-01, so that a year starts in March and its leap day comes last. Day
    // 0 becomes 719468, which gives era 4, year of era 369 and day of year 306, and so 1970-01-01.
    const int64_t shifted = days + 719468;
    // An era is 400 years, or 146097 days. The subtraction makes the division round down below
    // zero: -1 gives era -1 and day 146096 of it, not a negative day.
    const int64_t era = (shifted >= 0 ? shifted : shifted - 146096) / 146097;
    const int64_t dayOfEra = shifted - era * 146097;
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Month 0 is March. March to July and August to December each have 153 days, so a linear
    // formula replaces a table; 10 and 11 are January and February of the next civil year.
    const int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    const int64_t day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    const int64_t month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    return {yearOfEra + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

int64_t daysFrom(Civil date)
{
    // The reverse of civil(): January and February belong to the year that began the March before.
    const int64_t year = date.year - (date.month <= 2 ? 1 : 0);
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yearOfEra = year - era * 400;
    const int64_t dayOfYear = (153 * (date.month + (date.month > 2 ? -3 : 9)) + 2) / 5 + date.day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

bool isLeap(int64_t year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The month must be 1 to 12, since it indexes the table; seconds() checks that first.
int64_t daysIn(int64_t year, int64_t month)
{
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeap(year) ? 29 : days[month - 1];
}

// Reads exactly `count` ASCII digits at `at`, moving past them.
std::optional<int64_t> digits(std::string_view text, std::size_t& at, std::size_t count)
{
    // `at` moves only once all the digits are accepted, so a failed read leaves it in place.
    if (at + count > text.size()) return std::nullopt;
    int64_t value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const char c = text[at + i];
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    at += count;
    return value;
}

bool literal(std::string_view text, std::size_t& at, char expected)
{
    if (at >= text.size() || text[at] != expected) return false;
    ++at;
    return true;
}

} // namespace

std::string fractional(int64_t milliseconds)
{
    // Rounds down for negative counts: -1 is day -1 at 86399999 ms, 23:59:59.999. Adding 1 before
    // dividing keeps -86400000 in day -1 instead of -2.
    const int64_t days = milliseconds >= 0 ? milliseconds / dayMilliseconds
                                           : -((-(milliseconds + 1)) / dayMilliseconds) - 1;
    const int64_t inDay = milliseconds - days * dayMilliseconds;
    const Civil date = civil(days);
    char yearText[32];
    if (date.year >= 0 && date.year <= 9999)
        std::snprintf(yearText, sizeof yearText, "%04lld", static_cast<long long>(date.year));
    else
        std::snprintf(yearText, sizeof yearText, "%c%06lld", date.year < 0 ? '-' : '+',
                      static_cast<long long>(date.year < 0 ? -date.year : date.year));
    char text[96];
    std::snprintf(text, sizeof text, "%s-%02lld-%02lldT%02lld:%02lld:%02lld.%03lldZ", yearText,
                  static_cast<long long>(date.month), static_cast<long long>(date.day),
                  static_cast<long long>(inDay / 3'600'000), static_cast<long long>(inDay / 60'000 % 60),
                  static_cast<long long>(inDay / 1000 % 60), static_cast<long long>(inDay % 1000));
    return text;
}

std::string fractional(std::chrono::system_clock::time_point time)
{
    // Floor, because a duration_cast rounds towards zero and would move times before 1970 up to
    // the next millisecond.
    return fractional(std::chrono::floor<std::chrono::milliseconds>(time).time_since_epoch().count());
}

std::optional<double> seconds(std::string_view text, bool withFraction)
{
    std::size_t at = 0;
    const auto year = digits(text, at, 4);
    if (!year || !literal(text, at, '-')) return std::nullopt;
    const auto month = digits(text, at, 2);
    if (!month || *month < 1 || *month > 12 || !literal(text, at, '-')) return std::nullopt;
    const auto day = digits(text, at, 2);
    if (!day || *day < 1 || *day > daysIn(*year, *month)) return std::nullopt;
    if (!literal(text, at, 'T') && !literal(text, at, 't')) return std::nullopt;
    const auto hour = digits(text, at, 2);
    if (!hour || *hour > 23 || !literal(text, at, ':')) return std::nullopt;
    const auto minute = digits(text, at, 2);
    if (!minute || *minute > 59 || !literal(text, at, ':')) return std::nullopt;
    const auto second = digits(text, at, 2);
    if (!second || *second > 59) return std::nullopt;
    double fraction = 0;
    if (withFraction) {
        if (!literal(text, at, '.')) return std::nullopt;
        const std::size_t start = at;
        double scale = 0.1;
        // A tenth digit stays unread and then fails the zone test below.
        while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - start < 9) {
            fraction += (text[at] - '0') * scale;
            scale /= 10;
            ++at;
        }
        if (at == start) return std::nullopt;
    }
    int64_t offsetMinutes = 0;
    if (literal(text, at, 'Z') || literal(text, at, 'z')) {
    } else if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        const int64_t sign = text[at++] == '-' ? -1 : 1;
        const auto hours = digits(text, at, 2);
        if (!hours || *hours > 23 || !literal(text, at, ':')) return std::nullopt;
        const auto minutes = digits(text, at, 2);
        if (!minutes || *minutes > 59) return std::nullopt;
        offsetMinutes = sign * (*hours * 60 + *minutes);
    } else {
        return std::nullopt;
    }
    if (at != text.size()) return std::nullopt;
    // A positive offset is ahead of UTC, so it is subtracted: 01:00 at +01:00 on 1970-01-01 is
    // 3600 - 3600 = 0.
    const int64_t whole = daysFrom({*year, *month, *day}) * 86'400 + *hour * 3600 + *minute * 60 + *second -
                          offsetMinutes * 60;
    return static_cast<double>(whole) + fraction;
}

} // namespace kovra::ISO8601
