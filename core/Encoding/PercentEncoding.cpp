/*
 * Converts text to percent-escaped form and back, one byte at a time. Decoding gathers raw bytes
 * first and checks UTF-8 once at the end, because one character may be spread over several
 * escapes. Encoding judges single bytes and needs no knowledge of characters.
 */
#include "Encoding/PercentEncoding.hpp"

#include "Encoding/UTF8.hpp"

namespace kovra::PercentEncoding {

namespace {

int hexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

std::optional<std::string> decode(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        // The three bytes include the "%" itself, so "%4" at the end stops here before text[i + 2]
        // is read.
        if (text.size() - i < 3) return std::nullopt;
        int high = hexDigit(text[i + 1]);
        int low = hexDigit(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    if (!UTF8::isValid(out)) return std::nullopt;
    return out;
}

std::string encode(std::string_view text, std::string_view marks)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        // A zero byte is escaped as "%00" even when the marks contain one.
        const bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                          (c != 0 && marks.find(static_cast<char>(c)) != std::string_view::npos);
        if (kept) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(digits[c >> 4]);
            out.push_back(digits[c & 0x0F]);
        }
    }
    return out;
}

} // namespace kovra::PercentEncoding
