#pragma once
// The money, duration and date texts of the swap screens. Dates are the ISO 8601 texts that the
// swap history carries ("CreatedAt"); one that cannot be read gives an empty text. Safe from any
// thread.
#include <chrono>
#include <string>
#include <string_view>

namespace kovra::SwapFormat {

// "$0.00" for 0 and NaN, "< $0.01" below a cent (negative amounts too), else "$1234.50".
std::string usd(double amount);
// A token amount as the wallet shows amounts: exact decimal text without trailing fraction zeros
// ("18437.900000" gives "18437.9", "100.000000" gives "100"); a text that is no plain decimal is
// returned unchanged.
std::string amount(std::string_view decimal);
// "" for zero, negative, NaN and infinite durations; "~45s" below a minute; "~2min" (rounded up).
std::string time(double seconds);
// Whole 24-hour periods back from now: "Today", "Yesterday", "3 days ago", "1 weeks ago", "2 months ago".
std::string dateGroup(std::string_view date, std::chrono::system_clock::time_point now);
// "Just now", "5m ago", "3h ago", "2d ago", else the short numeric date of the user's locale ("yMd").
std::string relative(std::string_view date, std::chrono::system_clock::time_point now);

} // namespace kovra::SwapFormat
