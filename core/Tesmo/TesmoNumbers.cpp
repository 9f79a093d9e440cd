// The number readers and the amount texts of TesmoData.
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <mutex>
#include <utility>

#include <unicode/numberformatter.h>

#include "Encoding/Decimal.hpp"
#include "Encoding/Graphemes.hpp"
#include "Encoding/JSONValues.hpp"
#include "Encoding/UTF8.hpp"
#include "Tesmo/TesmoData.hpp"
#include "Wallet/WalletTexts.hpp"

namespace kovra::TesmoData {
namespace {

// ICU formatters are immutable once made; one per fraction range, made on first use.
struct Formatters {
    // Held by grouped from the lookup until the text is made, so two threads cannot insert into
    // the map at the same time.
    std::mutex mutex;
    // Keyed by the clamped {minimum, maximum} pair, so out-of-range requests share an entry with
    // their clamped form.
    std::map<std::pair<int, int>, icu::number::LocalizedNumberFormatter> byRange;
};

// A local static is built on the first call, and the language makes that construction thread-safe;
// the mutex inside covers what happens afterwards.
Formatters& formatters()
{
    static Formatters all;
    return all;
}

// True for "-0.00", and also for empty text, which is why grouped tests for emptiness before it
// looks at the first character.
bool isZeroText(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c == '-' || c == '.' || c == '0'; });
}

} // namespace

double parseFloat(std::string_view text)
{
    // Over-long text becomes NaN without being parsed, and num turns that NaN into 0.
    if (text.size() > maxNumberText) return std::numeric_limits<double>::quiet_NaN();
    return JS::parseFloat(text);
}

double num(const Json* value)
{
    if (!value || value->isNull() || JSONValues::isBool(value)) return 0;
    double x = 0;
    if (auto number = value->number()) x = *number;
    else if (const std::string* text = value->string()) x = parseFloat(*text);
    else x = parseFloat(JS::string(value));
    // NaN and the infinities end as 0, so cutText starts from a finite number.
    return std::isfinite(x) ? x : 0;
}

std::string cutText(const Json* value, int decimals)
{
    auto exact = Decimal::fromDouble(num(value));
    if (!exact) return "0";
    // Cuts toward zero instead of rounding, so an amount is not shown larger than it is: 1.999 at
    // 2 decimals gives 1.99, and -1.999 gives -1.99.
    Decimal cut = exact->rounded(std::clamp(decimals, 0, 20), Decimal::Rounding::towardZero);
    // A cut that leaves nothing, such as -0.004 at 2 decimals, gives a plain "0" without a sign.
    return cut.isZero() ? "0" : cut.plainText();
}

double truncate(const Json* value, int decimals)
{
    // Goes through cutText so that the number and the displayed text are cut by the same rule.
    return Decimal::parse(cutText(value, decimals)).value_or(Decimal()).toDouble();
}

std::string grouped(std::string_view decimalText, int minFraction, int maxFraction)
{
    // A value that is zero shows without its sign.
    if (isZeroText(decimalText) && !decimalText.empty() && decimalText.front() == '-') decimalText.remove_prefix(1);
    // The maximum is clamped first because it is the upper bound of the next clamp, and std::clamp
    // is undefined when that bound lies below the lower one.
    maxFraction = std::clamp(maxFraction, 0, 100);
    minFraction = std::clamp(minFraction, 0, maxFraction);
    auto& all = formatters();
    std::lock_guard lock(all.mutex);
    auto found = all.byRange.find({minFraction, maxFraction});
    if (found == all.byRange.end())
        found = all.byRange
                    .emplace(std::pair{minFraction, maxFraction},
                             icu::number::NumberFormatter::withLocale(icu::Locale("en", "US"))
                                 .precision(icu::number::Precision::minMaxFraction(minFraction, maxFraction))
                                 .roundingMode(UNUM_ROUND_HALFEVEN))
                    .first;
    UErrorCode status = U_ZERO_ERROR;
    // ICU gets the decimal text itself, not a double, so long digit strings keep their digits.
    // Half-even rounding matters just for text with more than maxFraction places: 0.125 at 2
    // becomes 0.12.
    auto formatted = found->second.formatDecimal(
        icu::StringPiece(decimalText.data(), static_cast<int32_t>(decimalText.size())), status);
    std::string text;
    if (U_SUCCESS(status)) formatted.toString(status).toUTF8String(text);
    // A formatter failure falls back to the ungrouped digits, so the reader still sees the value.
    if (U_FAILURE(status) || text.empty()) return std::string(decimalText);
    return text;
}

std::string amount(const Json* value, int decimals)
{
    // Clamped here as well as in cutText, so the cut and the display use the same count of places:
    // 1234.567 at 2 is cut to "1234.56" and shown as "1,234.56".
    decimals = std::clamp(decimals, 0, 20);
    return grouped(cutText(value, decimals), decimals, decimals);
}

std::string ulvar(const Json* value, int decimals) { return amount(value, decimals) + " Ulvar"; }

std::string usd(const Json* value, int decimals) { return "$" + amount(value, decimals); }

std::string shortAddress(std::string_view address)
{
    if (address.empty()) return "—";
    // Validity is tested first so that count sees just valid UTF-8. Twelve graphemes or fewer are
    // returned whole.
    if (!UTF8::isValid(address) || Graphemes::count(address) <= 12) return std::string(address);
    return WalletTokens::truncate(address, 6, 4, "…");
}

} // namespace kovra::TesmoData
