/*
 * Turns the market's loose JSON and the typed amounts into the numbers, checks and sentences
 * behind a Tolk purchase and its payment status. The functions keep no state between calls: each
 * result comes from the arguments and the bundled settings. On the buying side, preview checks
 * every pick with valid, prices each one with the configured commission, fee payer and rate, and
 * derives the ceiling from the sum; buyError words a refusal and hands the codes it does not match
 * to refusalText. On the status side, a payment's status text drives the progress steps and the
 * failure sentence, and countdown shares secondsLeft with the purchase rules.
 */
#include "Views/Market/P2PBuyRules.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Encoding/JS.hpp"
#include "P2P/P2PFormat.hpp"
#include "Settings/BundleNetworks.hpp"
#include "Settings/MarketSettings.hpp"
#include "Tesmo/TesmoData.hpp"
#include "Views/Market/P2PRules.hpp"
#include "Wallet/WalletTexts.hpp"

namespace kovra {
namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

// A null pointer and a JSON value that is not an object both read as a missing key, so callers can
// pass a configuration or book that has not been loaded.
const Json* in(const Json* object, std::string_view key) { return object && object->isObject() ? object->find(key) : nullptr; }

// A double cut toward zero to an int, held within the int's range; none for NaN and infinities.
std::optional<int> whole(double value)
{
    if (!std::isfinite(value)) return std::nullopt;
    const double cut = std::trunc(value);
    // The clamp has to come before the cast, because converting a double outside the int range is
    // undefined in C++. For example 3e9 becomes 2147483647.
    return static_cast<int>(std::clamp(cut, double(std::numeric_limits<int>::min()), double(std::numeric_limits<int>::max())));
}

// A loose value's text as a value of its own, for the formatters.
Json textOf(const Json* value) { return Json(JS::string(value)); }

QString ulvar4(const Json* value)
{
    // Kept in a named local because the formatter takes a pointer to it.
    const Json text = textOf(value);
    return q(P2PFormat::ulvar(&text, 4));
}

} // namespace

namespace P2PBuy {

int maxLegs(const Json* config)
{
    const double n = TesmoData::num(in(config, "maxLegsPerPayment"));
    // Only a reading of exactly zero selects the default. Other readings are cut and raised to at
    // least one: 2.9 gives 2, while 0.4, -3 and NaN give 1.
    if (n == 0) return defaultMaxLegs;
    return std::max(1, whole(n).value_or(1));
}

int commissionBps(const Json* config)
{
    const double x = JS::number(in(config, "commissionBps"));
    // Zero and NaN both select the default. After this only an infinity has no whole value, and it
    // becomes the largest int; 150.7 is cut to 150.
    if (x == 0 || std::isnan(x)) return defaultCommissionBps;
    return whole(x).value_or(std::numeric_limits<int>::max());
}

P2PMath::FeePayer feePayer(const Json* config)
{
    const Json seller("SELLER");
    // logicalOr falls back on any falsy value, not just a missing one. Only the exact text BUYER
    // charges the buyer; every other value counts as the seller paying.
    return JS::string(JS::logicalOr({in(config, "feePayer"), &seller})) == "BUYER" ? P2PMath::FeePayer::buyer
                                                                                 : P2PMath::FeePayer::seller;
}

std::string rate(const Json* config)
{
    const Json one("1");
    // Stays text because legAmounts takes the rate in that form. A missing or falsy rate becomes
    // "1".
    return JS::string(JS::logicalOr({in(config, "tolkUsdRate"), &one}));
}

bool valid(const QString& amount, const Json& ask, const QString& minAmount)
{
    // Tolerance for the binary rounding of doubles, so that buying the whole offer is not refused
    // over a tiny difference.
    constexpr double epsilon = 1e-12;
    const std::string text = amount.toStdString();
    // Only a plain decimal is priced and signed: "12abc" or "1e3" would read as a number here
    // and then be refused by the arithmetic, leaving a button that does nothing.
    try {
        // Called only for the Error it throws on text it cannot read; the result is dropped. The
        // number of decimals is checked separately below.
        P2PMath::toScaled(text, P2PMath::amountDecimals, P2PMath::ScaleMode::truncate);
    } catch (const Error&) {
        return false;
    }
    const double a = TesmoData::parseFloatPublic(text);
    const double f = TesmoData::num(ask.isObject() ? ask.find("fillableUlvar") : nullptr);
    const Json minimum(minAmount.toStdString());
    const double m = TesmoData::num(&minimum);
    if (!std::isfinite(a) || a < m || a > f + epsilon) return false;
    if (!p2pDecimalsOk(amount, P2PMath::amountDecimals)) return false;
    const double remainder = f - a;
    // A pick must take the whole offer or leave at least the minimum for the next buyer. With 10
    // available and a minimum of 1, buying 10 or 9 passes, but 9.5 would leave 0.5 and is refused.
    return remainder <= epsilon || remainder >= m;
}

std::optional<Preview> preview(const Json* config, const std::vector<Pick>& picks, const QString& minAmount)
{
    if (!config || picks.empty()) return std::nullopt;
    // One invalid pick withholds the whole preview, so a total covering only some of the picks is
    // never returned.
    for (const Pick& pick : picks)
        if (!valid(pick.amount, pick.ask, minAmount)) return std::nullopt;
    Preview out;
    try {
        for (const Pick& pick : picks) {
            const std::string price = JS::string(pick.ask.find("priceUsd"));
            // Each offer is priced on its own and the wei results are added as big integers, so
            // the total is their exact sum. The ulvar sum below is a double and may carry binary
            // rounding.
            out.total = out.total + P2PMath::legAmounts(price, pick.amount.toStdString(), commissionBps(config),
                                                        feePayer(config), rate(config))
                                        .grossWei;
            out.ulvar += TesmoData::parseFloatPublic(pick.amount.toStdString());
        }
        // The ceiling is derived from the finished sum, so this has to follow the loop. An Error
        // thrown here also drops the preview.
        out.maxGross = P2PMath::paymentGrossWei({out.total}, BigUInt(uint64_t(999'999)));
    } catch (const Error&) {
        return std::nullopt;
    }
    return out;
}

QString queueNote(const Json* book)
{
    const Json* limit = in(book, "bookLimit");
    if (!limit || !limit->isObject()) return {};
    const double count = JS::number(limit->find("queuedOrders"));
    const auto n = whole(count);
    // No note for an unreadable, zero or negative count, nor for a fraction below one, since 0.9
    // is cut to 0.
    if (!n || *n <= 0) return {};
    const bool one = *n == 1;
    return QString::number(*n) + QStringLiteral(" more sell ") + (one ? QStringLiteral("order") : QStringLiteral("orders")) +
           QStringLiteral(" (") + q(P2PFormat::ulvar(limit->find("queuedUlvar"), 4)) + QStringLiteral(") ") +
           (one ? QStringLiteral("is") : QStringLiteral("are")) +
           QStringLiteral(" waiting in the queue. They appear here as room opens in the order book.");
}

int secondsLeft(const Json* expiresAt, std::chrono::system_clock::time_point now)
{
    const double end = JS::number(expiresAt);
    // A reservation without a readable end is treated as over: nothing is paid into the unknown.
    if (!expiresAt || !std::isfinite(end) || std::abs(end) > 9.0e15) return 0;
    const int64_t nowSeconds = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
    // Both ends are whole Unix seconds: an end of 1000.9 read at 990.4 leaves 10. The magnitude
    // check above keeps this cast and the subtraction within 64 bits.
    const int64_t left = static_cast<int64_t>(std::trunc(end)) - nowSeconds;
    // Every past end folds into 0, so callers need only test for less than one; a very distant end
    // is held at the largest int.
    return left < 1 ? 0 : static_cast<int>(std::min<int64_t>(left, std::numeric_limits<int>::max()));
}

QString timeLeft(int seconds)
{
    if (seconds < 1) return QStringLiteral("expired");
    // Seconds are padded to two digits and minutes do not roll into hours: 125 gives 2:05 and 3600
    // gives 60:00.
    return QString::number(seconds / 60) + QStringLiteral(":") + QStringLiteral("%1").arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString buyError(const P2PError& error, const QString& minAmount)
{
    const JsonObject& data = error.data();
    const std::string code = error.code().value_or("");
    // Fallbacks for coalesce, which replaces only a missing or null value, so a zero sent by the
    // market is still shown. They are named locals because coalesce is given their addresses.
    const Json zero("0");
    const Json empty("");
    if (code == "NO_LIQUIDITY")
        return QStringLiteral("An offer no longer has enough Ulvar (") + ulvar4(JS::coalesce({data.find("availableUlvar"), &zero})) +
               QStringLiteral("). The book was refreshed.");
    if (code == "PRICE_CHANGED") {
        const Json price = textOf(JS::coalesce({data.find("priceUsd"), &zero}));
        return QStringLiteral("An offer's price changed to ") + q(P2PFormat::usd(&price, 6)) + QStringLiteral(". Review again.");
    }
    if (code == "PRICE_BELOW_MINIMUM")
        return QStringLiteral("An offer is below the minimum price of $") + q(JS::string(JS::coalesce({data.find("minPriceUsd"), &empty}))) +
               QStringLiteral(" per Ulvar and can no longer be bought. Refresh the book.");
    if (code == "SELF_TRADE") return QStringLiteral("You cannot buy your own offer.");
    if (code == "BELOW_MINIMUM") {
        const Json minimum(minAmount.toStdString());
        // The minimum sent with the refusal wins over the page's own, which may have been read
        // earlier.
        return QStringLiteral("Buy at least ") + ulvar4(JS::coalesce({data.find("minAmountUlvar"), &minimum})) +
               QStringLiteral(" of an offer, or all of it.");
    }
    if (code == "REMAINDER_TOO_SMALL")
        return QStringLiteral("Buy all ") + ulvar4(JS::coalesce({data.find("availableUlvar"), &zero})) +
               QStringLiteral(", or leave at least the minimum.");
    if (code == "INSUFFICIENT_TOLK") return QStringLiteral("Your Tolk balance does not cover this payment.");
    if (code == "NO_GAS") return QStringLiteral("Your account needs a little Ulvar for the network fee.");
    // One code covers two limits, told apart by the HTTP status. An error without a status gets
    // the second sentence.
    if (code == "INTENT_LIMIT")
        return error.status() == 429 ? QStringLiteral("Too many unpaid payments in 24 hours; try again later.")
                                     : QStringLiteral("You already have a payment in progress. Finish or let it expire first.");
    if (code == "OVER_MAX_GROSS") return QStringLiteral("The total moved above what you approved. Review again.");
    // Reached only by codes not matched above, so for a code known in both places the wording here
    // wins.
    return refusalText(error);
}

QString refusalText(const P2PError& error)
{
    const std::string code = error.code().value_or("");
    // The table is searched first, so a listed code gets its fixed sentence whatever message came
    // with it.
    for (const auto& [known, sentence] : refusals)
        if (code == known) return q(std::string(sentence));
    // A closed market's own sentence says when it opens again.
    if (code == "MARKET_CLOSED") return q(error.message());
    // A refusal of the market's that this wallet does not know: a plain sentence, and the market's
    // own words as plain text beside it.
    if (!code.empty() && error.status() && *error.status() >= 400 && *error.status() < 600 && !error.message().empty())
        return QString::fromUtf8(unknownRefusal.data(), static_cast<qsizetype>(unknownRefusal.size())) +
               QStringLiteral(" The market said: \u201C") + q(error.message()) + QStringLiteral("\u201D");
    // Left for errors with no code, no status, a status outside 400 to 599, or an empty message;
    // the last shows as empty text.
    return q(error.message());
}

QString commissionLabel(P2PMath::FeePayer payer)
{
    return payer == P2PMath::FeePayer::buyer ? QStringLiteral("Commission (paid by you)")
                                             : QStringLiteral("Commission (paid by the seller)");
}

QString gasNote()
{
    return QStringLiteral("Your account needs a little Ulvar on chain ") + QString::number(BundleSettings::ulvarChainId()) +
           QStringLiteral(" for the network fee.");
}

} // namespace P2PBuy

namespace P2PPaymentTexts {
namespace {

std::string statusOf(const Json& payment) { return JS::string(payment.isObject() ? payment.find("status") : nullptr); }

int indexOf(std::string_view status)
{
    for (std::size_t i = 0; i < P2PFormat::statusOrder.size(); ++i)
        if (P2PFormat::statusOrder[i] == status) return static_cast<int>(i);
    // Lower than any listed position, so a status missing from the list leaves the listed stages
    // ahead in steps.
    return -1;
}

} // namespace

std::vector<Step> steps(const Json& payment)
{
    static const std::pair<std::string_view, const char*> table[] = {
        {"PENDING", "Created"}, {"SUBMITTED", "Paid"}, {"CONFIRMING", "Confirming"}, {"SETTLED", "Settled"}};
    const std::string status = statusOf(payment);
    const int current = indexOf(status);
    std::vector<Step> out;
    int number = 0;
    for (const auto& [key, label] : table) {
        const int index = indexOf(key);
        Step step;
        step.label = QString::fromUtf8(label);
        step.number = ++number;
        // done and ahead are exact opposites, while active can overlap done: for SUBMITTED the
        // Paid step is both.
        step.done = current >= index;
        // VERIFIED has no step of its own and lights Confirming. Settled is never active, as
        // reaching it ends the progress.
        step.active = key != "SETTLED" && (key == status || (key == "CONFIRMING" && status == "VERIFIED"));
        step.ahead = current < index;
        out.push_back(step);
    }
    return out;
}

bool failed(const Json& payment)
{
    const std::string status = statusOf(payment);
    return status == "FAILED" || status == "EXPIRED";
}

QString failureSentence(const Json& payment)
{
    const Json* reason = payment.isObject() ? payment.find("failureReason") : nullptr;
    const std::string code = JS::isNullish(reason) ? std::string() : JS::string(reason);
    if (!code.empty()) {
        for (const auto& [known, sentence] : P2PFormat::failureSentences)
            if (known == code) return QString::fromUtf8(sentence.data(), static_cast<int>(sentence.size()));
        // A reason without a known sentence is shown as its raw code rather than hidden.
        return q(code);
    }
    // Every status but EXPIRED gets the general sentence, even one still in progress, so ask
    // failed first.
    return statusOf(payment) == "EXPIRED" ? QStringLiteral("This payment expired before it was paid; the reservation was released.")
                                          : QStringLiteral("This payment did not settle.");
}

QString countdown(const Json* expiresAt, std::chrono::system_clock::time_point now)
{
    const int left = P2PBuy::secondsLeft(expiresAt, now);
    // Empty text, not a word such as expired, once the time is over or the end is unreadable.
    // Otherwise 125 seconds read as 2m 5s left.
    if (left < 1) return {};
    return QString::number(left / 60) + QStringLiteral("m ") + QString::number(left % 60) + QStringLiteral("s left.");
}

QString explorerLink(const std::string& hash)
{
    // A transaction hash is 0x and 64 hex digits, 66 characters in all. Anything else gives no
    // link, so only hex digits enter the address.
    if (hash.size() != 66 || !hash.starts_with("0x")) return {};
    for (char c : std::string_view(hash).substr(2))
        if (!std::isxdigit(static_cast<unsigned char>(c))) return {};
    const auto explorers = BundleSettings::evmExplorers();
    const auto found = explorers.find(static_cast<int64_t>(BundleSettings::ulvarChainId()));
    if (found == explorers.end()) return {};
    // Trailing slashes are removed so that the path is joined with exactly one.
    std::string base = found->second;
    while (!base.empty() && base.back() == '/') base.pop_back();
    const std::string link = base + "/tx/" + hash;
    // The base comes from the settings, so the finished link is checked too, and empty text means
    // there is no link to offer.
    return WalletTokens::isWebLink(link) ? q(link) : QString();
}

} // namespace P2PPaymentTexts
} // namespace kovra
