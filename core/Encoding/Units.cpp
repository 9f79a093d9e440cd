/*
 * Converts between numbers and their texts. Amounts are formatted purely by moving digits within a
 * string, so they keep full precision at any length. Doubles go through FloatText, with signs,
 * leading white space and the hex prefix handled here on reading, and NaN and infinities on
 * writing.
 */
#include "Encoding/Units.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "Encoding/FloatText.hpp"

namespace kovra::Units {

std::string jsString(double value)
{
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";
    char text[FloatText::ecmaScriptRoom];
    return std::string(text, static_cast<std::size_t>(FloatText::writeECMAScript(text, value) - text));
}

std::string format(std::string_view decimalDigits, int decimals)
{
    auto first = decimalDigits.find_first_not_of('0');
    std::string digits = first == std::string_view::npos ? "0" : std::string(decimalDigits.substr(first));
    if (decimals < 1) return digits;
    const auto places = static_cast<std::size_t>(decimals);
    // Padding to one digit more than the fraction keeps the whole part from being empty: "5" with
    // 3 decimals becomes "0005", then "0.005".
    if (digits.size() < places + 1) digits.insert(0, places + 1 - digits.size(), '0');
    std::string whole = digits.substr(0, digits.size() - places);
    std::string fraction = digits.substr(digits.size() - places);
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    return fraction.empty() ? whole : whole + "." + fraction;
}

std::string ethersFormat(std::string_view decimalDigits, int decimals)
{
    std::string text = format(decimalDigits, decimals);
    // A missing point means that format() dropped the whole fraction or had none to write.
    if (text.find('.') == std::string::npos) text += ".0";
    return text;
}

double toDouble(std::string_view text)
{
    // An unreadable text and a real zero look the same here; callers that must tell them apart
    // need readDouble.
    return readDouble(text).value_or(0);
}

std::optional<double> readDouble(std::string_view text)
{
    if (text.empty()) return std::nullopt;
    switch (text.front()) {
    case ' ': case '\t': case '\n': case '\v': case '\f': case '\r': return std::nullopt;
    default: break;
    }
    bool negative = false;
    if (text.front() == '+' || text.front() == '-') {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    std::optional<double> value;
    // A bare "0x" has no digits after the prefix and goes to the decimal reader instead.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        value = FloatText::readHex(text.substr(2));
    else
        value = FloatText::readDecimal(text);
    if (!value) return std::nullopt;
    // The sign is applied last, so both readers receive the text without it.
    return negative ? -*value : *value;
}

} // namespace kovra::Units
