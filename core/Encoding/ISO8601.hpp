#pragma once
// ISO 8601 internet date-times in UTC with milliseconds, the one form the whole program writes
// dates in for services and files ("2026-12-31T15:04:05.123Z"), and the reader of internet
// date-times with or without a fraction. Pure; safe from any thread.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kovra::ISO8601 {

// Milliseconds since 1970-01-01 UTC as year-month-day, "T", hours:minutes:seconds, "." and three
// digits, "Z", in the proleptic Gregorian calendar. Years 0 to 9999 have four digits, any other
// year a sign and six digits ("+275760-09-13T00:00:00.000Z"), as ECMAScript writes them.
std::string fractional(int64_t milliseconds);
std::string fractional(std::chrono::system_clock::time_point time);

// Seconds since 1970 of an internet date-time (RFC 3339): "YYYY-MM-DDThh:mm:ss", then, exactly
// when `withFraction`, "." and one to nine digits, then "Z" or an offset "+hh:mm" / "-hh:mm".
// None for any other text or an impossible date or time.
std::optional<double> seconds(std::string_view text, bool withFraction);

} // namespace kovra::ISO8601
