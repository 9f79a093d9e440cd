#pragma once
// Correctly rounded reading of unsigned decimal and hexadecimal float texts. std::from_chars
// reports out-of-range results without a value; here they become infinity or zero, the nearest
// doubles, as ECMAScript and strtod give them.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kovra::FloatText {

// Digits with an optional point and an optional exponent ("e" decimal, "p" hexadecimal);
// no sign, no prefix; readDecimal also takes "inf", "infinity" and "nan" in any case. The whole
// text must be used; otherwise no value.
std::optional<double> readDecimal(std::string_view text);
std::optional<double> readHex(std::string_view text);

// The digits and decimal exponent of |value| (finite, not zero): value = d.ddd × 10^exponent.
// Without `precision`, the shortest digits that read back to the same double; with it, that many
// digits after the first, correctly rounded. Trailing zeros are kept.
struct Digits {
    std::string digits;
    int exponent = 0;
};
Digits decimalDigits(double value, std::optional<int> precision = std::nullopt);

// The shortest decimal that reads back to a finite, non-zero |value|, and among those the nearest
// (an even last digit on a tie): |value| = significand × 10^exponent, the significand without
// trailing zeros (zero for zero, infinities and NaN). The digits std::to_chars gives, found with a
// few 64-bit products per bound instead of its wider arithmetic.
struct Shortest {
    uint64_t significand = 0;
    int exponent = 0;
};
Shortest shortest(double value);

// A finite `value` as ECMAScript's Number::prototype.toString writes it, straight into `out`: the
// shortest digits that read back to the same double, plain from 10^-6 up to below 10^21, else with
// an exponent ("1e+21", "1.5e-7"); -0 as "0". At most 24 bytes, but up to ecmaScriptRoom may be
// written over (copies of fixed length). Returns the end. Nothing is allocated: a document of
// prices writes one of these per number.
constexpr std::size_t ecmaScriptRoom = 40;
// At least the bytes writeECMAScript writes for `value` (not what it may write over), from its
// binary exponent alone: a document's buffer is sized before its numbers are printed.
std::size_t ecmaScriptBound(double value);
char* writeECMAScript(char* out, double value);

} // namespace kovra::FloatText
