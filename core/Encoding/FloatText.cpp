#include "Encoding/FloatText.hpp"

#include <cmath>

#include <charconv>
#include <cstring>
#include <limits>

namespace kovra::FloatText {

namespace {

bool isDigit(char c, bool hex)
{
    if (c >= '0' && c <= '9') return true;
    return hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'));
}

// Only called for texts that from_chars found out of range, so the sign of the position of the
// leading digit decides between overflow and underflow.
bool overflows(std::string_view text, bool hex)
{
    std::size_t i = 0;
    long long position = 0;
    bool seenNonZero = false;
    bool inFraction = false;
    char exponentMark = hex ? 'p' : 'e';
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c == '.') {
            inFraction = true;
            continue;
        }
        if (!isDigit(c, hex)) break;
        if (!seenNonZero && c != '0') seenNonZero = true;
        if (!inFraction && seenNonZero) ++position;
        if (inFraction && !seenNonZero) --position;
    }
    long long exponent = 0;
    if (i < text.size() && (text[i] | 0x20) == exponentMark) {
        ++i;
        bool negative = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
            if (exponent < 1'000'000'000) exponent = exponent * 10 + (text[i] - '0');
        if (negative) exponent = -exponent;
    }
    return hex ? position * 4 + exponent > 0 : position + exponent > 0;
}

std::optional<double> read(std::string_view text, bool hex)
{
    if (text.empty() || text.front() == '-' || text.front() == '+') return std::nullopt;
    double value = 0;
    auto format = hex ? std::chars_format::hex : std::chars_format::general;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, format);
    if (end != text.data() + text.size()) return std::nullopt;
    if (error == std::errc::result_out_of_range)
        return overflows(text, hex) ? std::numeric_limits<double>::infinity() : 0.0;
    if (error != std::errc()) return std::nullopt;
    return value;
}

} // namespace

std::optional<double> readDecimal(std::string_view text) { return read(text, false); }
std::optional<double> readHex(std::string_view text) { return read(text, true); }

Digits decimalDigits(double value, std::optional<int> precision)
{
    char buffer[64];
    auto result = precision
                      ? std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific, *precision)
                      : std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific);
    std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
    auto e = text.find('e');
    Digits out;
    for (char c : text.substr(0, e))
        if (c != '.') out.digits += c;
    auto exponentText = text.substr(e + 1);
    if (!exponentText.empty() && exponentText.front() == '+') exponentText.remove_prefix(1);
    std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), out.exponent);
    return out;
}

char* writeECMAScript(char* out, double value)
{
    if (value == 0) { // -0 prints as 0
        *out++ = '0';
        return out;
    }
    if (value < 0) {
        *out++ = '-';
        value = -value;
    }
    // "d.ddde±xx" in place, then moved into ECMAScript's layout without a copy of the digits: the
    // digits are d and ddd (the shortest have no trailing zeros), value = 0.d1…dk × 10^n.
    char* const end = std::to_chars(out, out + 24, value, std::chars_format::scientific).ptr;
    char* e = end - 3;
    while (*e != 'e') --e;
    int exponent = 0;
    for (const char* p = e + 2; p != end; ++p) exponent = exponent * 10 + (*p - '0');
    const int n = (e[1] == '-' ? -exponent : exponent) + 1;
    const int mantissa = static_cast<int>(e - out); // "d" or "d.ddd"
    const int k = mantissa == 1 ? 1 : mantissa - 1;
    const auto bytes = [](int count) { return static_cast<std::size_t>(count); };

    if (k <= n && n <= 21) { // an integer: the digits, then zeros
        if (k > 1) std::memmove(out + 1, out + 2, bytes(k - 1));
        std::memset(out + k, '0', bytes(n - k));
        return out + n;
    }
    if (0 < n && n <= 21) { // the point moves n - 1 places right (a few: no call to memmove)
        for (int i = 1; i < n; ++i) out[i] = out[i + 1];
        out[n] = '.';
        return out + mantissa;
    }
    if (-6 < n && n <= 0) { // "0.", -n zeros, the digits
        const int zeros = -n;
        if (k > 1) std::memmove(out + 3 + zeros, out + 2, bytes(k - 1));
        out[2 + zeros] = out[0];
        out[0] = '0';
        out[1] = '.';
        std::memset(out + 2, '0', bytes(zeros));
        return out + 2 + zeros + k;
    }
    // The exponent without the leading zero to_chars gives it.
    out = e + 2;
    return std::to_chars(out, out + 4, exponent).ptr;
}

} // namespace kovra::FloatText
