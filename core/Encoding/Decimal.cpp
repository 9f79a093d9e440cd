/*
 * Reads decimal text or doubles into a sign, a BigUInt mantissa and a power of ten, computes on
 * these with integers, and writes them back as text. Text passes through scan(), which normalises
 * the digits, and then bounded(), which applies the limits, before a Decimal exists. Sums and
 * comparisons first bring both mantissas to the lower exponent; divided() and rounded() share
 * roundedQuotient(), and units() and fixed() build on rounded(). Mantissas may keep trailing
 * zeros, so equality goes by value and plainText() strips them when writing.
 */
#include "Encoding/Decimal.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "Encoding/FloatText.hpp"

namespace kovra {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string stripLeadingZeros(std::string_view digits)
{
    const std::size_t first = digits.find_first_not_of('0');
    return first == std::string_view::npos ? std::string("0") : std::string(digits.substr(first));
}

// Digit text of an unsigned integer with `places` of them after a point and at least one before
// it: ("5", 2) → "0.05".
std::string placePoint(std::string digits, int places)
{
    // With ("5", 2) the text is padded to "005", so that one digit is left before the point:
    // "0.05".
    if (places <= 0) return digits;
    const auto width = static_cast<std::size_t>(places);
    if (digits.size() <= width) digits.insert(0, width + 1 - digits.size(), '0');
    digits.insert(digits.size() - width, ".");
    return digits;
}

int checkedPlaces(int places)
{
    if (places < 0 || places > Decimal::maxPlaces) throw ArithmeticError("arithmetic: unsupported number of decimal places");
    return places;
}

// Exponents stay well inside int: each operation checks the sum it makes.
int checkedExponent(long long exponent)
{
    // A quarter of the int range leaves room for adding or subtracting two such exponents without
    // overflow.
    constexpr long long limit = std::numeric_limits<int>::max() / 4;
    if (exponent > limit || exponent < -limit) throw ArithmeticError("arithmetic: decimal exponent out of range");
    return static_cast<int>(exponent);
}

std::size_t digitCount(const BigUInt& value) { return value.isZero() ? 0 : value.description().size(); }

// numerator / denominator, rounded as told.
BigUInt roundedQuotient(const BigUInt& numerator, const BigUInt& denominator, Decimal::Rounding rounding)
{
    auto [quotient, remainder] = numerator.quotientAndRemainder(denominator);
    // Compares twice the remainder with the denominator, so half is decided exactly: 7/2 gives 3
    // remainder 1, and 2 >= 2 makes it 4; 5/4 gives 1 remainder 1, and 2 < 4 leaves 1. Only
    // magnitudes arrive here, so adding one always moves away from zero; the callers attach the
    // sign.
    if (rounding == Decimal::Rounding::halfAwayFromZero && !remainder.isZero() && remainder + remainder >= denominator)
        quotient = quotient + BigUInt(1);
    return quotient;
}

// |a| against |b|.
std::strong_ordering compareMagnitude(const Decimal& a, const Decimal& b)
{
    // Zero has no leading digit to place, so it is settled first: below everything non-zero and
    // equal to another zero, whatever the exponents.
    if (a.isZero() || b.isZero()) return !a.isZero() <=> !b.isZero();
    // The place of the leading digit decides unless it is the same; then the digits, aligned.
    const long long aTop = static_cast<long long>(digitCount(a.mantissa())) + a.exponent();
    const long long bTop = static_cast<long long>(digitCount(b.mantissa())) + b.exponent();
    if (aTop != bTop) return aTop <=> bTop;
    // With equal tops the exponents differ by exactly the difference in digit counts. 1.50 and 1.5
    // are 150e-2 and 15e-1, both with top 1; at the lower exponent -2 they become 150 and 15 × 10,
    // hence equal.
    const int low = std::min(a.exponent(), b.exponent());
    return a.mantissa() * BigUInt::pow10(a.exponent() - low) <=> b.mantissa() * BigUInt::pow10(b.exponent() - low);
}

} // namespace

// Zero never carries a sign, a rule that operator<=> and the text writers build on. The test must
// read mantissa_, since the parameter has been moved from by then.
Decimal::Decimal(BigUInt mantissa, int exponent, bool negative)
    : mantissa_(std::move(mantissa)), exponent_(exponent), negative_(negative && !mantissa_.isZero())
{
}

Decimal Decimal::integer(int64_t value)
{
    // Negates in unsigned arithmetic, because the magnitude of the smallest int64_t, 2^63, does
    // not fit in int64_t.
    const uint64_t magnitude = value < 0 ? uint64_t{0} - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    return Decimal(BigUInt(magnitude), 0, value < 0);
}

std::optional<Decimal> Decimal::leading(std::string_view text)
{
    std::size_t end = 0;
    return read(text, end);
}

std::optional<Decimal> Decimal::parse(std::string_view text)
{
    const auto number = scanWhole(text);
    return number ? bounded(*number) : std::nullopt;
}

std::optional<Decimal::OutOfBounds> Decimal::outOfBounds(std::string_view text)
{
    const auto number = scanWhole(text);
    if (!number || number->digits == "0" || bounded(*number)) return std::nullopt;
    // For "1e500" the digits are "1" and the exponent 500, so top is 501: 10^500 ≤ value < 10^501.
    return OutOfBounds{number->negative, static_cast<long long>(number->digits.size()) + number->exponent};
}

std::optional<Decimal> Decimal::read(std::string_view text, std::size_t& end)
{
    const auto number = scan(text, end);
    return number ? bounded(*number) : std::nullopt;
}

// A failed scan() leaves end at 0; for blank text the loop below still reaches the end, and the
// empty result itself then reports that there is no number.
std::optional<Decimal::Scanned> Decimal::scanWhole(std::string_view text)
{
    std::size_t end = 0;
    auto number = scan(text, end);
    while (end < text.size() && isSpace(text[end])) ++end;
    if (end != text.size()) return std::nullopt;
    return number;
}

// Collects integer and fraction digits into one string and lowers the exponent once per fraction
// digit. `end` is written only on success. An "e" without digits after it is left unread, so "1e"
// gives 1 with end at the "e", which leading() accepts and parse() refuses.
std::optional<Decimal::Scanned> Decimal::scan(std::string_view text, std::size_t& end)
{
    std::size_t i = 0;
    while (i < text.size() && isSpace(text[i])) ++i;
    Scanned out;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) out.negative = text[i++] == '-';
    bool any = false;
    while (i < text.size() && isDigit(text[i])) {
        out.digits += text[i++];
        any = true;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && isDigit(text[i])) {
            out.digits += text[i++];
            --out.exponent;
            any = true;
        }
    }
    if (!any) return std::nullopt;
    // An exponent counts only with at least one digit after the "e" and its sign.
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        bool negativeExponent = false;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) negativeExponent = text[j++] == '-';
        if (j < text.size() && isDigit(text[j])) {
            // Saturates far past the bounds: enough to tell large from small.
            long long value = 0;
            while (j < text.size() && isDigit(text[j])) {
                // Growth stops once the value exceeds 4000, so it never passes 40009 however many
                // digits follow, while the loop still consumes them all.
                if (value <= maxExponent * 10LL) value = value * 10 + (text[j] - '0');
                ++j;
            }
            out.exponent += negativeExponent ? -value : value;
            out.exponentTooLong = value > maxExponent * 2LL;
            i = j;
        }
    }
    end = i;
    // Leading zeros go first, so that zero is exactly "0" when the trailing loop runs: "0.50" is
    // "050" with exponent -2, then "50", then "5" with exponent -1.
    out.digits = stripLeadingZeros(out.digits);
    // Trailing zeros carry no digit of their own.
    while (out.digits.size() > 1 && out.digits.back() == '0') {
        out.digits.pop_back();
        ++out.exponent;
    }
    return out;
}

std::optional<Decimal> Decimal::bounded(const Scanned& number)
{
    if (number.exponentTooLong) return std::nullopt;
    if (number.digits == "0") return Decimal();
    // Counts the digits before the point: 1e399 has top 400 and is read, 1e400 has 401 and is not.
    // Zeros dropped by scan() do not count towards maxDigits.
    const long long top = static_cast<long long>(number.digits.size()) + number.exponent;
    if (number.digits.size() > maxDigits || top > maxExponent || number.exponent < -maxExponent) return std::nullopt;
    // At most 200 digits get here, well under the limit of BigUInt::fromText(), so the result can
    // be dereferenced.
    return Decimal(*BigUInt::fromText(number.digits), static_cast<int>(number.exponent), number.negative);
}

std::optional<Decimal> Decimal::fromDouble(double value, std::optional<int> precision)
{
    if (!std::isfinite(value)) return std::nullopt;
    if (value == 0) return Decimal();
    // The digits have an implied point after the first, while the mantissa is an integer, so the
    // exponent drops by the digit count less one: 1234.5 is "12345" with exponent 3, giving 12345
    // × 10^-1.
    const auto [digits, exponent] = FloatText::decimalDigits(std::fabs(value), precision);
    // value = d.ddd × 10^exponent
    return Decimal(*BigUInt::fromText(digits), exponent - static_cast<int>(digits.size()) + 1, std::signbit(value));
}

Decimal Decimal::fromUnits(const BigUInt& units, int decimals)
{
    return Decimal(units, -checkedPlaces(decimals));
}

Decimal Decimal::operator-() const
{
    return Decimal(mantissa_, exponent_, !negative_);
}

Decimal operator+(const Decimal& a, const Decimal& b)
{
    if (a.isZero()) return b;
    if (b.isZero()) return a;
    // Scaling to the lower exponent keeps the sum exact: 12.5 + 0.75 is 1250 + 75 at exponent -2,
    // or 13.25. BigUInt::pow10() throws when the exponents lie more than maxDecimalDigits apart.
    const int low = std::min(a.exponent_, b.exponent_);
    const BigUInt x = a.mantissa_ * BigUInt::pow10(a.exponent_ - low);
    const BigUInt y = b.mantissa_ * BigUInt::pow10(b.exponent_ - low);
    if (a.negative_ == b.negative_) return Decimal(x + y, low, a.negative_);
    // Opposite signs: the larger magnitude keeps its sign.
    if (x >= y) return Decimal(x - y, low, a.negative_);
    return Decimal(y - x, low, b.negative_);
}

Decimal operator-(const Decimal& a, const Decimal& b)
{
    return a + -b;
}

Decimal operator*(const Decimal& a, const Decimal& b)
{
    if (a.isZero() || b.isZero()) return Decimal();
    return Decimal(a.mantissa_ * b.mantissa_, checkedExponent(static_cast<long long>(a.exponent_) + b.exponent_),
                   a.negative_ != b.negative_);
}

bool operator==(const Decimal& a, const Decimal& b)
{
    return (a <=> b) == std::strong_ordering::equal;
}

std::strong_ordering operator<=>(const Decimal& a, const Decimal& b)
{
    // Since zero is never negative, different signs already mean different values.
    if (a.negative_ != b.negative_) return a.negative_ ? std::strong_ordering::less : std::strong_ordering::greater;
    const std::strong_ordering magnitude = compareMagnitude(a, b);
    // Among negative values the larger magnitude is the smaller number, so the ordering is
    // reversed.
    return a.negative_ ? 0 <=> magnitude : magnitude;
}

Decimal Decimal::divided(const Decimal& divisor, int places, Rounding rounding) const
{
    if (divisor.isZero()) throw ArithmeticError("arithmetic: division by zero");
    checkedPlaces(places);
    // |this| / |divisor| × 10^places = mantissa × 10^shift / divisor's mantissa.
    const long long shift = static_cast<long long>(exponent_) - divisor.exponent_ + places;
    BigUInt numerator = mantissa_;
    BigUInt denominator = divisor.mantissa_;
    if (shift >= 0) numerator = numerator * BigUInt::pow10(checkedExponent(shift));
    else denominator = denominator * BigUInt::pow10(checkedExponent(-shift));
    return Decimal(roundedQuotient(numerator, denominator, rounding), -places, negative_ != divisor.negative_);
}

Decimal Decimal::rounded(int places, Rounding rounding) const
{
    checkedPlaces(places);
    // There are no digits beyond the kept places, so the value returns unchanged and is not
    // padded: 5 rounded to 2 places keeps exponent 0.
    if (exponent_ >= -places) return *this;
    const BigUInt divisor = BigUInt::pow10(-places - exponent_);
    return Decimal(roundedQuotient(mantissa_, divisor, rounding), -places, negative_);
}

std::optional<BigUInt> Decimal::units(int decimals, Rounding rounding) const
{
    // Tested before rounding, so even a negative value that would round to zero gives none.
    if (negative_) return std::nullopt;
    const Decimal kept = rounded(checkedPlaces(decimals), rounding);
    // Never negative, because rounded() leaves an exponent of at least -decimals. 1.5 with 6
    // decimals is 15 × 10^-1, so shift is 5 and the result 1500000.
    const int shift = kept.exponent_ + decimals;
    return kept.mantissa_ * BigUInt::pow10(shift);
}

std::string Decimal::plainText() const
{
    if (isZero()) return "0";
    BigUInt mantissa = mantissa_;
    int exponent = exponent_;
    const BigUInt ten(10);
    // Removes zeros only while they stand after the point: 1500000 × 10^-6 becomes 15 × 10^-1,
    // written "1.5".
    while (exponent < 0) {
        auto [quotient, remainder] = mantissa.quotientAndRemainder(ten);
        if (!remainder.isZero()) break;
        mantissa = std::move(quotient);
        ++exponent;
    }
    std::string digits = mantissa.description();
    if (exponent > 0) digits.append(static_cast<std::size_t>(exponent), '0');
    else digits = placePoint(std::move(digits), -exponent);
    return (negative_ ? "-" : "") + digits;
}

std::string Decimal::fixed(int places, Rounding rounding) const
{
    const Decimal kept = rounded(places, rounding);
    // The value as a count of 10^-places, which restores zeros that rounded() does not add: 1234.5
    // with 2 places is 12345 × 10 = 123450, then "1234.50".
    const BigUInt scaled = kept.mantissa_ * BigUInt::pow10(kept.exponent_ + places);
    const std::string text = placePoint(scaled.description(), places);
    return (kept.negative_ && !scaled.isZero() ? "-" : "") + text;
}

int Decimal::fractionDigits() const
{
    const std::string text = plainText();
    const auto point = text.find('.');
    return point == std::string::npos ? 0 : static_cast<int>(text.size() - point - 1);
}

double Decimal::toDouble() const
{
    if (isZero()) return 0;
    // Reading mantissa and exponent as one text, such as "15e-1", avoids the extra rounding of
    // converting the mantissa and then multiplying by a power of ten in floating point.
    const double magnitude =
        FloatText::readDecimal(mantissa_.description() + "e" + std::to_string(exponent_)).value_or(0);
    return negative_ ? -magnitude : magnitude;
}

} // namespace kovra
