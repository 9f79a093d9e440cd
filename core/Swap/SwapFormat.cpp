/*
 * Turns amounts, durations and ISO 8601 dates into the short English texts of the swap screens.
 * Nothing is kept between calls, and input that cannot be shown gives a fixed or empty text, or
 * comes back unchanged, instead of an error. Both date functions measure the age through one
 * shared helper, which also hands back the parsed seconds because the older dates are printed as a
 * calendar date.
 */
#include "Swap/SwapFormat.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "Encoding/DateText.hpp"
#include "Encoding/Decimal.hpp"
#include "Encoding/ISO8601.hpp"
#include "Encoding/Units.hpp"
#include "Wallet/WalletTexts.hpp"

namespace kovra::SwapFormat {
namespace {

// Milliseconds from the date back to now, whole; none for an unreadable date.
std::optional<double> millisecondsBack(std::string_view date, std::chrono::system_clock::time_point now,
                                       std::optional<double>& seconds)
{
    // The two parser modes each take one form of the text, with or without a fraction of a second,
    // so both are tried before the date counts as unreadable.
    seconds = ISO8601::seconds(date, true);
    if (!seconds) seconds = ISO8601::seconds(date, false);
    if (!seconds) return std::nullopt;
    const double nowMs = static_cast<double>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count());
    return nowMs - *seconds * 1000;
}

std::string count(double value, std::string_view unit) { return Units::jsString(value) + std::string(unit); }

} // namespace

std::string amount(std::string_view decimal)
{
    // Only digits with at most one point: an exponent or a sign is left for the reader to see as it came.
    bool point = false, digit = false;
    for (char c : decimal) {
        if (c == '.' && !point) point = true;
        else if (c >= '0' && c <= '9') digit = true;
        else return std::string(decimal);
    }
    // A text without a digit, such as "" or ".", skips the parser and is returned as it came;
    // "1.2.3" has already left the loop at its second point.
    const auto value = digit ? Decimal::parse(decimal) : std::nullopt;
    return value ? value->plainText() : std::string(decimal);
}

std::string usd(double amount)
{
    if (amount == 0 || std::isnan(amount)) return "$0.00";
    // Negative infinity ends here too, so the next check only ever meets the positive one.
    if (amount < 0.01) return "< $0.01";
    if (std::isinf(amount)) return "$0.00";
    return "$" + WalletTokens::fixed(amount, 2);
}

std::string time(double seconds)
{
    // Written as a negated comparison so that NaN, for which every comparison is false, also gives
    // the empty text.
    if (!(seconds > 0) || std::isinf(seconds)) return "";
    if (seconds < 60) return "~" + Units::jsString(seconds) + "s";
    // 60 seconds gives "~1min" and 61 already "~2min".
    return "~" + Units::jsString(std::ceil(seconds / 60)) + "min";
}

std::string dateGroup(std::string_view date, std::chrono::system_clock::time_point now)
{
    std::optional<double> seconds;
    auto back = millisecondsBack(date, now, seconds);
    if (!back) return "";
    // A date a little ahead of this machine's clock (the backend's clock runs ahead) is today, never
    // "-1 days ago".
    const double days = std::max(0.0, std::floor(*back / 86'400'000));
    if (days == 0) return "Today";
    if (days == 1) return "Yesterday";
    if (days <= 6) return count(days, " days ago");
    // Weeks and months are whole divisions: 13 days is "1 weeks ago", 29 days "4 weeks ago" and 59
    // days "1 months ago".
    if (days < 30) return count(std::floor(days / 7), " weeks ago");
    return count(std::floor(days / 30), " months ago");
}

std::string relative(std::string_view date, std::chrono::system_clock::time_point now)
{
    std::optional<double> seconds;
    auto back = millisecondsBack(date, now, seconds);
    if (!back) return "";
    const double minutes = std::floor(*back / 60'000);
    const double hours = std::floor(*back / 3'600'000);
    const double days = std::floor(*back / 86'400'000);
    // A date ahead of the clock gives negative minutes and so reads as "Just now" too.
    if (minutes < 1) return "Just now";
    if (minutes <= 59) return count(minutes, "m ago");
    if (hours <= 23) return count(hours, "h ago");
    if (days <= 6) return count(days, "d ago");
    const auto when = std::chrono::sys_time<std::chrono::milliseconds>(
        std::chrono::milliseconds(static_cast<int64_t>(std::floor(*seconds * 1000))));
    return DateText::skeleton("yMd", when);
}

} // namespace kovra::SwapFormat
