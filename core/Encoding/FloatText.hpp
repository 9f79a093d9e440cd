#pragma once
// Correctly rounded reading of unsigned decimal and hexadecimal float texts. std::from_chars
// reports out-of-range results without a value; here they become infinity or zero, the nearest
// doubles, as ECMAScript and strtod give them.
#include <optional>
#include <string_view>

namespace kovra::FloatText {

// Digits with an optional point and an optional exponent ("e" decimal, "p" hexadecimal);
// no sign, no prefix; readDecimal also takes "inf", "infinity" and "nan" in any case. The whole
// text must be used; otherwise no value.
std::optional<double> readDecimal(std::string_view text);
std::optional<double> readHex(std::string_view text);

} // namespace kovra::FloatText
