#pragma once
// Correctly rounded reading of unsigned decimal and hexadecimal float texts. std::from_chars
// reports out-of-range results without a value; here they become infinity or zero, the nearest
// doubles, as ECMAScript and strtod give them.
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

// A finite `value` as ECMAScript's Number::prototype.toString writes it, straight into `out` (room
// for 32 bytes): the shortest digits that read back to the same double, plain from 10^-6 up to
// below 10^21, else with an exponent ("1e+21", "1.5e-7"); -0 as "0". Returns the end. Nothing is
// allocated: a document of prices writes one of these per number.
char* writeECMAScript(char* out, double value);

} // namespace kovra::FloatText
