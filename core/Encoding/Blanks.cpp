#include "Encoding/Blanks.hpp"

namespace kovra::Blanks {
namespace {

// Byte length of the blank that starts at `at` (0 when there is none). UTF-8 forms:
// U+00A0 C2 A0; U+1680 E1 9A 80; U+2000–U+200A E2 80 80–8A; U+202F E2 80 AF; U+205F E2 81 9F;
// U+3000 E3 80 80.
std::size_t blankAt(std::string_view text, std::size_t at) noexcept
{
    auto byte = [&](std::size_t i) { return at + i < text.size() ? static_cast<unsigned char>(text[at + i]) : 0u; };
    unsigned b0 = byte(0);
    if (b0 == ' ' || b0 == '\t') return 1;
    if (b0 == 0xC2 && byte(1) == 0xA0) return 2;
    if (b0 == 0xE1 && byte(1) == 0x9A && byte(2) == 0x80) return 3;
    if (b0 == 0xE2 && byte(1) == 0x80 && ((byte(2) >= 0x80 && byte(2) <= 0x8A) || byte(2) == 0xAF)) return 3;
    if (b0 == 0xE2 && byte(1) == 0x81 && byte(2) == 0x9F) return 3;
    if (b0 == 0xE3 && byte(1) == 0x80 && byte(2) == 0x80) return 3;
    return 0;
}

// Length of the blank that ends at `end` (exclusive), 0 when none.
std::size_t blankBefore(std::string_view text, std::size_t end) noexcept
{
    for (std::size_t length = 1; length <= 3 && length <= end; ++length)
        if (blankAt(text, end - length) == length) return length;
    return 0;
}

} // namespace

std::string_view trimStart(std::string_view text) noexcept
{
    std::size_t start = 0;
    while (std::size_t length = blankAt(text, start)) start += length;
    return text.substr(start);
}

std::string_view trim(std::string_view text) noexcept
{
    text = trimStart(text);
    std::size_t end = text.size();
    while (std::size_t length = blankBefore(text, end)) end -= length;
    return text.substr(0, end);
}

} // namespace kovra::Blanks
