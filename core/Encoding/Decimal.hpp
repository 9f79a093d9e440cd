#pragma once
// An exact signed decimal number: (−1)^negative × mantissa × 10^exponent, the mantissa a BigUInt.
// Amounts that the user types, converts between token and dollar units, checks against a balance
// and finally signs are computed with it, so no digit is lost to binary floating point. Values
// are immutable; every operation is exact except divided() and rounded(), which round as told.
#include <compare>
#include <optional>
#include <string>
#include <string_view>

#include "Encoding/BigUInt.hpp"

namespace kovra {

class Decimal {
public:
    enum class Rounding {
        halfAwayFromZero, // 0.5 → 1, −0.5 → −1, 0.49 → 0
        towardZero,       // the digits beyond the kept places dropped: 1.99 → 1, −1.99 → −1
    };

    // What leading() reads: more significant digits or a larger exponent than this is no number
    // (far beyond any amount, and bounded so pasted text cannot make the arithmetic expensive).
    static constexpr std::size_t maxDigits = 200;
    static constexpr int maxExponent = 400;
    // The most fraction places rounded(), divided() and fixed() give.
    static constexpr int maxPlaces = 1000;

    Decimal() = default; // 0
    Decimal(BigUInt mantissa, int exponent, bool negative = false);
    static Decimal integer(int64_t value);

    // The longest leading number of a text, as a reader of decimal numbers without locale takes
    // it: white space skipped, an optional sign, digits with an optional "." and fraction (".5"
    // and "5." included), an optional exponent ("e" or "E", optional sign, digits); whatever
    // follows is ignored. None when no digit comes first or the number is past the bounds.
    static std::optional<Decimal> leading(std::string_view text);
    // The whole text as one such number, white space allowed around it: "12.5" and " 1e3 " read,
    // "12abc", "1.2.3" and "" do not.
    static std::optional<Decimal> parse(std::string_view text);
    // A whole text that parse() refuses only for the bounds (too many digits, too large or too
    // small an exponent): its sign and the place of its leading digit, 10^(top−1) ≤ |value| < 10^top.
    // None for every other text, zero and numbers parse() reads included.
    struct OutOfBounds {
        bool negative = false;
        long long top = 0;
        bool operator==(const OutOfBounds&) const = default;
    };
    static std::optional<OutOfBounds> outOfBounds(std::string_view text);
    // The double's shortest round-trip digits (0.1 → 0.1, not its binary expansion); with
    // `precision`, that many digits after the first, correctly rounded (16 gives the 17
    // significant digits of "%.17g"). None for NaN and the infinities; −0 reads as 0.
    static std::optional<Decimal> fromDouble(double value, std::optional<int> precision = std::nullopt);
    // An integer count of smallest units as whole units: (1500000, 6) → 1.5.
    static Decimal fromUnits(const BigUInt& units, int decimals);

    bool isZero() const noexcept { return mantissa_.isZero(); }
    bool isNegative() const noexcept { return negative_; }
    const BigUInt& mantissa() const noexcept { return mantissa_; }
    int exponent() const noexcept { return exponent_; }

    Decimal operator-() const;
    friend Decimal operator+(const Decimal& a, const Decimal& b);
    friend Decimal operator-(const Decimal& a, const Decimal& b);
    friend Decimal operator*(const Decimal& a, const Decimal& b);
    // Equal values compare equal whatever their trailing zeros: 1.50 == 1.5.
    friend bool operator==(const Decimal& a, const Decimal& b);
    friend std::strong_ordering operator<=>(const Decimal& a, const Decimal& b);

    // The quotient with `places` fraction digits (0 to maxPlaces), rounded as told.
    // ArithmeticError for a zero divisor.
    Decimal divided(const Decimal& divisor, int places, Rounding rounding) const;
    // The value with at most `places` fraction digits (0 to maxPlaces), rounded as told.
    Decimal rounded(int places, Rounding rounding) const;

    // The value in smallest units of a token with `decimals` (rounded as told); none for a
    // negative value.
    std::optional<BigUInt> units(int decimals, Rounding rounding) const;

    // Plain notation, "." as the point, no exponent, no grouping, no trailing fraction zeros,
    // "-" before a negative value: "21000", "0.0001", "-1.5", "0".
    std::string plainText() const;
    // Exactly `places` fraction digits (0 to maxPlaces) after rounding as told, at least one
    // integer digit, no grouping, "-" only before a value that stays non-zero: 0.5 with 6 places
    // gives "0.500000", 1234.5 with 2 gives "1234.50", −0.001 with 2 gives "0.00".
    std::string fixed(int places, Rounding rounding = Rounding::halfAwayFromZero) const;
    // How many fraction digits plainText() writes.
    int fractionDigits() const;
    // The nearest double (for display and USD estimates only).
    double toDouble() const;

private:
    // A number's text as read, before the bounds: digits without leading or trailing zeros ("0"
    // for zero), the exponent of the last one (saturated far past the bounds).
    struct Scanned {
        bool negative = false;
        std::string digits;
        long long exponent = 0;
        bool exponentTooLong = false; // the written exponent alone is past twice maxExponent
    };
    // leading(), with the end of the number it read.
    static std::optional<Decimal> read(std::string_view text, std::size_t& end);
    static std::optional<Scanned> scan(std::string_view text, std::size_t& end);
    // The whole text as one number, white space allowed around it.
    static std::optional<Scanned> scanWhole(std::string_view text);
    // The number, when it lies inside the bounds.
    static std::optional<Decimal> bounded(const Scanned& number);

    BigUInt mantissa_;
    int exponent_ = 0;
    bool negative_ = false;
};

} // namespace kovra
