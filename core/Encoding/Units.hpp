#pragma once
// Number texts of the whole program: doubles written the ECMAScript way, integer amounts in base
// units written as decimals, and a forgiving reader of decimal text. Locale-independent.
#include <optional>
#include <string>
#include <string_view>

namespace kovra::Units {

// ECMAScript Number::prototype.toString(10): shortest round-trip digits, plain notation for
// 1e-6 <= |x| < 1e21, exponent form otherwise ("1e+21", "1.5e-7"); "NaN", "Infinity", "-0" → "0".
std::string jsString(double value);

// An integer amount given by its decimal digits (leading zeros allowed, "" reads as "0") as a
// decimal with `decimals` fraction digits, trailing fraction zeros dropped: ("1500", 3) → "1.5".
// decimals < 1 gives the digits unchanged (without leading zeros).
std::string format(std::string_view decimalDigits, int decimals);

// format(), but always with at least one fraction digit: ("0", 18) → "0.0".
std::string ethersFormat(std::string_view decimalDigits, int decimals);

// The whole text as a C-locale strtod would read it (sign, decimal or hexadecimal float, "inf",
// "infinity", "nan" in any case); 0 when the text is empty, starts with white space or is not
// used up. Out of range gives ±infinity or ±0, as strtod does.
double toDouble(std::string_view text);
// The same reading, but none where toDouble gives 0 for an unreadable text.
std::optional<double> readDouble(std::string_view text);

} // namespace kovra::Units
