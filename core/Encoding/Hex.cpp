#include "Encoding/Hex.hpp"

#include <algorithm>
#include <array>

namespace kovra {

namespace {

// Digit values by byte, 0xFF for anything that is no hex digit. A table, not comparisons: the
// settings file decodes megabytes of hex on a large history, where mispredicted branches add up.
constexpr std::array<uint8_t, 256> digitValues = [] {
    std::array<uint8_t, 256> table{};
    table.fill(0xFF);
    for (int c = '0'; c <= '9'; ++c) table[static_cast<std::size_t>(c)] = static_cast<uint8_t>(c - '0');
    for (int c = 'a'; c <= 'f'; ++c) table[static_cast<std::size_t>(c)] = static_cast<uint8_t>(c - 'a' + 10);
    for (int c = 'A'; c <= 'F'; ++c) table[static_cast<std::size_t>(c)] = static_cast<uint8_t>(c - 'A' + 10);
    return table;
}();

} // namespace

std::string hex(BytesView bytes)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string text(bytes.size() * 2, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        text[2 * i] = digits[bytes[i] >> 4];
        text[2 * i + 1] = digits[bytes[i] & 0x0F];
    }
    return text;
}

std::optional<Bytes> fromHex(std::string_view text)
{
    if (text.size() % 2 != 0) return std::nullopt;
    Bytes bytes(text.size() / 2);
    if (!fromHex(text, bytes)) return std::nullopt;
    return bytes;
}

bool fromHex(std::string_view text, std::span<uint8_t> out) noexcept
{
    if (text.size() != 2 * out.size()) {
        std::fill(out.begin(), out.end(), uint8_t{0});
        return false;
    }
    uint8_t invalid = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const uint8_t high = digitValues[static_cast<unsigned char>(text[2 * i])];
        const uint8_t low = digitValues[static_cast<unsigned char>(text[2 * i + 1])];
        invalid |= static_cast<uint8_t>((high | low) & 0xF0);
        out[i] = static_cast<uint8_t>(high << 4 | (low & 0x0F));
    }
    if (invalid) {
        // The bytes decoded so far may be a key's: the caller's buffer is left holding none of them.
        std::fill(out.begin(), out.end(), uint8_t{0});
        return false;
    }
    return true;
}

} // namespace kovra
