#pragma once
// The market screens' shared texts and state: Ulvar, dollar and Tolk amounts, short addresses,
// dates and ages, the explainer-or-trading choice, the sentence after a sell order is placed, the
// sentences of failed payments, and whether a payment needs more refreshing. Number texts are
// en_US (grouping ",", point ".") with halves to even, whatever the user's locale. Nothing fails:
// unreadable numbers count as 0 and missing times give "—". Safe from any thread.
#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "Encoding/BigUInt.hpp"
#include "Encoding/Json.hpp"

namespace kovra::P2PFormat {

// What the market's home page shows.
struct Screen {
    enum class Kind { explainer, trading, loading };
    Kind kind = Kind::loading;
    bool unreachable = false;   // explainer: no configuration (missing or failed), not switched off
    bool paused = false;        // trading
    bool buyingEnabled = false; // trading
    static Screen explainer(bool unreachable) { return {Kind::explainer, unreachable, false, false}; }
    static Screen trading(bool paused, bool buyingEnabled) { return {Kind::trading, false, paused, buyingEnabled}; }
    static Screen loading() { return {}; }
    bool operator==(const Screen&) const = default;
};

// The progress order of a payment's "status".
inline constexpr std::array<std::string_view, 5> statusOrder{"PENDING", "SUBMITTED", "CONFIRMING", "VERIFIED", "SETTLED"};

// A failed payment's "failureReason" → the sentence shown; an unknown code is shown as itself.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 13> failureSentences{{
    {"UNDERPAID", "The amount sent was less than required; it is being refunded."},
    {"MINED_AFTER_WINDOW", "Your payment arrived after the offer expired; it is being refunded."},
    {"NOT_MINED_IN_WINDOW", "Your transfer was not confirmed in time; nothing was taken."},
    {"TX_REVERTED", "The transaction failed on chain; nothing was taken."},
    {"NO_TOLK_TRANSFER", "No Tolk transfer was found (wrong token); nothing was taken."},
    {"WRONG_RECIPIENT", "The transfer went to the wrong address; nothing was taken."},
    {"WRONG_SENDER", "The transfer came from another address; support will refund it to that address."},
    {"MULTIPLE_TRANSFERS", "Several transfers were found for this payment; support is reviewing it."},
    {"SELF_TRADE", "You cannot buy your own offer; nothing was taken."},
    {"BLOCKED_PAYER", "This address cannot pay; support is reviewing it."},
    {"TRANSFER_ALREADY_USED", "That transaction was already used for another payment."},
    {"NOT_PAID", "No payment arrived in time; the reservation was released."},
    {"SEVERAL_UNREPORTED_TRANSFERS", "Several unreported transfers were found; support is reviewing it."},
}};

// The zone of date(): the system's zone at first use until set (an IANA id).
std::string timeZone();
void setTimeZone(std::string_view zoneId);

// A loose value as a finite number (TesmoData::num).
double num(const Json* value);
// The value cut toward zero to N decimals, 0 to N fraction digits shown: "1,234.5678 Ulvar".
std::string ulvar(const Json* value, int decimals);
// Cut the same way, 2 to N fraction digits: "$3.10".
std::string usd(const Json* value, int decimals);
// Tolk wei as Tolk, cut (never rounded up) to exactly N fraction digits and grouped; exact for any
// size.
std::string wei(const BigUInt& value, int decimals);
// An integer text (or number) of Tolk wei; 0 when it does not read.
std::string wei(const Json* value, int decimals);
// en_US grouped text of a double, minFraction to maxFraction digits, halves to even; 0 for -0.
std::string grouped(double value, int minFraction, int maxFraction);
// Trailing fraction zeros dropped, with the point when nothing follows it: "1.500" → "1.5",
// "100.00" → "100"; a text without "." is unchanged.
std::string trimZeros(std::string_view text);
// TesmoData::shortAddress: "—" for "", over 12 characters the first 6, "…" and the last 4.
std::string shortAddr(std::string_view address);
// "Mar 07, 2026" in timeZone(); "—" for 0, NaN or a time beyond ECMAScript's dates.
std::string date(double epochSeconds);
// "0m", "59m", "1h", "23h", "1d": whole minutes under an hour, hours under a day, then days; a
// future time is 0m; "—" for 0 or NaN.
std::string timeAgo(double epochSeconds, std::chrono::system_clock::time_point now);
// floor(a × 1000 / b) at 18 decimals: units that 1,000 of a's unit buy at b per unit; 0 when a
// text is not a decimal or b is 0.
std::string unitsPer1000(std::string_view a, std::string_view b);

// True only for the JSON boolean true.
bool isTrue(const Json* value);
Screen screen(bool loading, const Json* config, bool configFailed);
// The sentence after a sell order is placed: live on the book, split between book and queue, or
// all queued (with its queue position when there is one).
std::string placedMessage(const Json* result);
// Whether a payment needs no more refreshing: expired, failed with a settled refund, or settled
// without a refund under way.
bool isFinal(const Json& payment);

} // namespace kovra::P2PFormat
