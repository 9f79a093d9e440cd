#pragma once
// Dates written for the user, the one writer of every screen's dates: in the user's date locale
// (LC_ALL, LC_TIME, then LANG, taken at first use; setLocale() changes it) and the user's time
// zone (JS::timeZone()). ICU's formatters are made once per form, locale and zone. Newer locale
// data puts a narrow no-break space (U+202F) before "AM"/"PM"; it is written as a plain space, as
// browsers write it, so the text survives being pasted anywhere. Safe from any thread.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kovra::DateText {

// The instant in the pattern the locale prefers for an ICU skeleton: "jms" gives "3:04:05 PM" or
// "15:04:05", "yMd" "12/31/2026", "dMMMy" "Dec 31, 2026". "" when ICU cannot make the pattern.
std::string skeleton(std::string_view skeleton, std::chrono::sys_time<std::chrono::milliseconds> time);

// The instant in an exact ICU pattern ("hh:mm a" gives "03:05 PM" in en_US); `locale` and `zone`
// as for abbreviated(). "" when ICU cannot make the pattern.
std::string pattern(std::string_view pattern, std::chrono::sys_time<std::chrono::milliseconds> time,
                    std::string_view locale = {}, std::string_view zone = {});

// The abbreviated date and the short time, as the platform's medium date style and short time
// style have them ("Dec 1, 2026, 10:00 AM" in en_US). `locale` is an ICU/POSIX name such as
// "en_US" or "de_DE" (empty: the user's date locale); `zone` an IANA zone such as
// "Europe/Berlin" (empty: the user's zone).
std::string abbreviated(std::chrono::system_clock::time_point time, std::string_view locale = {},
                        std::string_view zone = {});

// Days since 1970-01-01 of each instant's local date in the user's zone (one zone lookup for all).
std::vector<int64_t> localDays(const std::vector<std::chrono::sys_time<std::chrono::milliseconds>>& times);

// The ICU locale id of the texts.
std::string locale();
void setLocale(std::string localeId);

} // namespace kovra::DateText
