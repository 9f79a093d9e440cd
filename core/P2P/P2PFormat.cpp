/*
 * Turns loose JSON values, scaled integers and epoch seconds into display text, and reads
 * configuration, order and payment objects into a screen, a sentence or a yes/no. JSON amounts are
 * cut as text before they are grouped, and wei amounts stay in BigUInt until they become text, so
 * neither is rounded up on the way. Only the date functions share state: the public ones take its
 * lock, then call the Locked helpers, which rely on it being held.
 */
#include "P2P/P2PFormat.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <mutex>

#include <unicode/gregocal.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include "Encoding/Decimal.hpp"
#include "Encoding/JS.hpp"
#include "Encoding/Units.hpp"
#include "P2P/P2PMath.hpp"
#include "Tesmo/TesmoData.hpp"

namespace kovra::P2PFormat {
namespace {

// The zone, taken from the system on first use, and one formatter per zone: ICU's date formatters
// are not safe to share between threads, so they format under the lock.
struct Dates {
    // Guards both members below. It is not recursive, so the Locked helpers must not take it
    // again.
    std::mutex mutex;
    std::optional<std::string> zone;
    std::map<std::string, std::unique_ptr<icu::SimpleDateFormat>> formatters;
};

Dates& dates()
{
    static Dates all;
    return all;
}

const std::string& zoneLocked(Dates& all)
{
    // The returned reference points into the shared state, so it holds only while the caller keeps
    // the lock; setTimeZone may replace the text afterwards.
    if (!all.zone) all.zone = JS::timeZone();
    return *all.zone;
}

icu::SimpleDateFormat* formatterLocked(Dates& all, const std::string& zone)
{
    // operator[] inserts a null entry for a new zone, so a null slot means "not built yet". The
    // failure path erases that entry, after which slot must not be touched.
    auto& slot = all.formatters[zone];
    if (slot) return slot.get();
    UErrorCode status = U_ZERO_ERROR;
    auto format = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString(u"MMM dd, yyyy"), icu::Locale("en", "US"), status);
    if (U_FAILURE(status)) {
        all.formatters.erase(zone);
        return nullptr;
    }
    // The formatter takes ownership of the zone object. ICU answers an unknown id with a zone that
    // behaves as GMT, not with null.
    format->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zone)));
    // Proleptic Gregorian, as ECMAScript dates are.
    if (auto* calendar = dynamic_cast<icu::GregorianCalendar*>(const_cast<icu::Calendar*>(format->getCalendar())))
        calendar->setGregorianChange(-std::numeric_limits<double>::max(), status);
    slot = std::move(format);
    return slot.get();
}

// ECMAScript's time values end 8.64e15 ms either side of 1970.
constexpr double maxTimeMs = 8.64e15;

} // namespace

std::string timeZone()
{
    auto& all = dates();
    std::lock_guard lock(all.mutex);
    return zoneLocked(all);
}

void setTimeZone(std::string_view zoneId)
{
    auto& all = dates();
    std::lock_guard lock(all.mutex);
    // The formatters need no clearing, as they are keyed by zone: the next date() looks up or
    // builds the one for the new id.
    all.zone = std::string(zoneId);
}

double num(const Json* value) { return TesmoData::num(value); }

std::string ulvar(const Json* value, int decimals)
{
    return TesmoData::grouped(TesmoData::cutText(value, decimals), 0, decimals) + " Ulvar";
}

std::string usd(const Json* value, int decimals)
{
    return "$" + TesmoData::grouped(TesmoData::cutText(value, decimals), 2, decimals);
}

std::string wei(const BigUInt& value, int decimals)
{
    // Keeps the count of dropped characters below from going negative, which would wrap to a huge
    // size.
    decimals = std::clamp(decimals, 0, P2PMath::weiDecimals);
    std::string text = P2PMath::fromScaled(value, P2PMath::weiDecimals);
    // fromScaled always writes 18 fraction digits, so dropping characters is an exact cut:
    // 1234567890000000000 wei at 2 decimals is "1.234567890000000000" less 16 characters, "1.23".
    // At 0 decimals the point goes too.
    text.resize(text.size() - static_cast<std::size_t>(P2PMath::weiDecimals - decimals) - (decimals == 0 ? 1 : 0));
    return TesmoData::grouped(text, decimals, decimals);
}

std::string wei(const Json* value, int decimals)
{
    const Json zero("0");
    const std::string text = JS::string(JS::coalesce({value, &zero}));
    return wei(BigUInt::jsInteger(text).value_or(BigUInt()), decimals);
}

std::string grouped(double value, int minFraction, int maxFraction)
{
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "∞" : "-∞";
    return TesmoData::grouped(Decimal::fromDouble(value).value_or(Decimal()).plainText(), minFraction, maxFraction);
}

std::string trimZeros(std::string_view text)
{
    // Without a point the zeros are part of the integer: "100" must not become "1".
    if (text.find('.') == std::string_view::npos) return std::string(text);
    const auto lastKept = text.find_last_not_of('0');
    if (lastKept == text.size() - 1) return std::string(text);
    // For "100.00" the last character kept is the point at index 3, so end is 4 and the next step
    // lowers it to 3, giving "100".
    std::size_t end = lastKept == std::string_view::npos ? 0 : lastKept + 1;
    if (end > 0 && text[end - 1] == '.') --end;
    return std::string(text.substr(0, end));
}

std::string shortAddr(std::string_view address) { return TesmoData::shortAddress(address); }

std::string date(double epochSeconds)
{
    const double ms = epochSeconds * 1000;
    // The range check also catches infinities, so ICU sees only times that ECMAScript could show.
    if (epochSeconds == 0 || std::isnan(ms) || std::fabs(ms) > maxTimeMs) return "—";
    auto& all = dates();
    std::lock_guard lock(all.mutex);
    // The lock must span both the lookup and the format call, since the formatter is shared and
    // changes while it formats.
    icu::SimpleDateFormat* format = formatterLocked(all, zoneLocked(all));
    if (!format) return "—";
    icu::UnicodeString text;
    format->format(static_cast<UDate>(ms), text);
    std::string out;
    text.toUTF8String(out);
    return out;
}

std::string timeAgo(double epochSeconds, std::chrono::system_clock::time_point now)
{
    if (epochSeconds == 0 || std::isnan(epochSeconds)) return "—";
    const double nowSeconds = std::floor(std::chrono::duration<double>(now.time_since_epoch()).count());
    // A time ahead of now is clamped to zero. The units below are floored, so 3599 seconds read
    // "59m" and 7199 read "1h".
    const double s = std::max(nowSeconds - epochSeconds, 0.0);
    if (s < 3600) return Units::jsString(std::floor(s / 60)) + "m";
    if (s < 86400) return Units::jsString(std::floor(s / 3600)) + "h";
    return Units::jsString(std::floor(s / 86400)) + "d";
}

std::string unitsPer1000(std::string_view a, std::string_view b)
{
    // An unreadable text becomes zero instead of an error: as a it makes the result zero, as b it
    // takes the zero-divisor exit below.
    auto scaled = [](std::string_view text) {
        try {
            return P2PMath::toScaled(text, P2PMath::unitDecimals, P2PMath::ScaleMode::truncate);
        } catch (const P2PMath::MathError&) {
            return BigUInt();
        }
    };
    const BigUInt x = scaled(a), y = scaled(b);
    if (y.isZero()) return P2PMath::fromScaled(BigUInt(), P2PMath::unitDecimals);
    // Both operands carry 10^18, which the division cancels, so the product is scaled once more
    // beforehand. For a "1" and b "4" this gives 250 at 18 decimals.
    return P2PMath::fromScaled(x * BigUInt(1000) * BigUInt::pow10(P2PMath::unitDecimals) / y, P2PMath::unitDecimals);
}

bool isTrue(const Json* value) { return value && value->boolean() == true; }

Screen screen(bool loading, const Json* config, bool configFailed)
{
    // The order decides: loading wins over a failure, and a missing configuration over the
    // switched-off case. A paused market still gets the trading screen.
    if (loading) return Screen::loading();
    if (configFailed || !config || !config->isObject()) return Screen::explainer(true);
    if (!isTrue(config->find("enabled"))) return Screen::explainer(false);
    return Screen::trading(isTrue(config->find("paused")), isTrue(config->find("buyingEnabled")));
}

std::string placedMessage(const Json* result)
{
    const Json* object = result && result->isObject() ? result : nullptr;
    const double queued = object ? num(object->find("queuedUlvar")) : 0;
    // A result that is not an object counts as nothing queued and ends here, so object is non-null
    // from this point on.
    if (!(queued > 0))
        return "Your offer is now live in the order book, ready for buyers. Your coins keep earning until it fills, "
               "and you can cancel it anytime.";
    const Json* position = object->find("queuePosition");
    // The place is left out for a position that JavaScript treats as false, such as 0, null or an
    // empty text.
    const std::string place = JS::truthy(position) ? " (position " + JS::string(position) + ")" : std::string();
    const double onBook = num(object->find("onBookUlvar"));
    if (onBook > 0) {
        const Json book(onBook), queue(queued);
        return ulvar(&book, 4) + " of your offer is live in the order book now. The book is currently full, so the remaining " +
               ulvar(&queue, 4) + " is waiting in the sell queue" + place +
               " and will move onto the book automatically as space opens. Your coins keep earning the whole time, "
               "and you can cancel anytime.";
    }
    return "The order book is currently full, so your offer is waiting in the sell queue" + place +
           ". It will move onto the book automatically as space opens — offers are ranked cheapest first, then oldest. "
           "Your coins keep earning in the meantime, and you can cancel it anytime.";
}

bool isFinal(const Json& payment)
{
    const Json* statusValue = payment.isObject() ? payment.find("status") : nullptr;
    const std::string status = JS::isNullish(statusValue) ? std::string() : JS::string(statusValue);
    const Json* refundValue = payment.isObject() ? payment.find("refundStatus") : nullptr;
    const std::string* refund = refundValue ? refundValue->string() : nullptr;
    if (status == "EXPIRED") return true;
    // A failed payment is final only when refundStatus is a text naming an ended refund; if it is
    // missing, refreshing goes on.
    if (status == "FAILED") return refund && (*refund == "NONE" || *refund == "CONFIRMED" || *refund == "FAILED");
    // Here a missing refund status does count as final, while "FAILED" does not, the reverse of
    // the line above.
    if (status == "SETTLED") return !refund || *refund == "NONE" || *refund == "CONFIRMED";
    return false;
}

} // namespace kovra::P2PFormat
