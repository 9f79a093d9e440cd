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
    // "d.ddde±xx": the digits are d and ddd, without trailing zeros.
    char scientific[32];
    const char* end = std::to_chars(scientific, scientific + sizeof scientific, value, std::chars_format::scientific).ptr;
    char digits[24];
    int k = 0;
    const char* p = scientific;
    for (; *p != 'e'; ++p)
        if (*p != '.') digits[k++] = *p;
    while (k > 1 && digits[k - 1] == '0') --k;
    const bool negativeExponent = p[1] == '-';
    int exponent = 0;
    for (p += 2; p != end; ++p) exponent = exponent * 10 + (*p - '0');
    const int n = (negativeExponent ? -exponent : exponent) + 1; // value = 0.d1…dk × 10^n

    const auto put = [&out](const char* from, int count) {
        std::memcpy(out, from, static_cast<std::size_t>(count));
        out += count;
    };
    if (k <= n && n <= 21) {
        put(digits, k);
        std::memset(out, '0', static_cast<std::size_t>(n - k));
        out += n - k;
    } else if (0 < n && n <= 21) {
        put(digits, n);
        *out++ = '.';
        put(digits + n, k - n);
    } else if (-6 < n && n <= 0) {
        *out++ = '0';
        *out++ = '.';
        std::memset(out, '0', static_cast<std::size_t>(-n));
        out += -n;
        put(digits, k);
    } else {
        *out++ = digits[0];
        if (k > 1) {
            *out++ = '.';
            put(digits + 1, k - 1);
        }
        *out++ = 'e';
        *out++ = n - 1 >= 0 ? '+' : '-';
        out = std::to_chars(out, out + 4, n - 1 >= 0 ? n - 1 : 1 - n).ptr;
    }
    return out;
}

} // namespace kovra::FloatText
