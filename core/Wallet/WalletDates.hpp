#pragma once
// The dates of the wallet screens: a history record's "timestamp" (milliseconds since 1970) as a
// point in time, its time and date-and-time texts, and the day groups of the activity list
// ("Today", else the day in the user's words). Texts are DateText's: the user's date locale and
// time zone; the announcement bell uses dateTime() too. Safe from any thread.
#include <chrono>
#include <string>
#include <vector>

#include "Encoding/DateText.hpp"
#include "Encoding/Json.hpp"

namespace kovra::WalletDates {

using Time = std::chrono::sys_time<std::chrono::milliseconds>;

// A number (not a Boolean) as milliseconds since 1970-01-01 UTC, cut to whole milliseconds;
// anything else, and a number beyond the range of dates (±8.64e15), the epoch itself.
Time date(const Json* value);

// The time of day in the user's locale and zone, from the pattern the locale prefers for hours
// (its own 12- or 24-hour cycle), minutes and seconds: "3:04:05 PM", "15:04:05".
std::string time(const Json* value);
// The short numeric date, ", " and time(): "12/31/2026, 3:04:05 PM".
std::string dateTime(const Json* value);
// The day with the abbreviated month and the year in the locale's order: "Dec 31, 2026".
std::string day(const Json* value);
// ISO 8601 in UTC with milliseconds, as the CSV export writes it: "2026-12-31T15:04:05.123Z".
std::string iso(const Json* value);

// A day's label and its records, as their positions in the grouped list (a long history is not
// copied to be grouped).
struct DayGroup {
    std::string label;
    std::vector<std::size_t> items;
    bool operator==(const DayGroup&) const = default;
};

// One group per day label, in the order the labels first occur, each with its records in input
// order: "Today" for the records of `now`'s day in the user's zone, day() for the others.
std::vector<DayGroup> grouped(const JsonArray& records, std::chrono::system_clock::time_point now);

// The ICU locale id of the texts: DateText's, which every date text shares.
using DateText::locale;
using DateText::setLocale;

} // namespace kovra::WalletDates
