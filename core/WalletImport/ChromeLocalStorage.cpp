/*
 * Builds the LevelDB key under which an entry is stored and turns stored values into UTF-8.
 * decode() chooses the encoding by the first byte, and both encodings go through appendUTF8() one
 * code point at a time.
 */
#include "WalletImport/ChromeLocalStorage.hpp"

#include <cstdint>

namespace kovra::ChromeLocalStorage {

namespace {

// Expects a code point up to 0x10FFFF that is no surrogate; it does not check, its callers ensure
// it. 0xE9 becomes the two bytes C3 A9.
void appendUTF8(std::string& out, uint32_t code)
{
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

std::optional<std::string> utf16LE(BytesView bytes)
{
    if (bytes.size() % 2 != 0) return std::nullopt;
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        uint32_t unit = bytes[i] | uint32_t{bytes[i + 1]} << 8;
        // A low surrogate is valid only after a high one, and the branch below consumes those.
        if (unit >= 0xDC00 && unit <= 0xDFFF) return std::nullopt;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (i + 3 >= bytes.size()) return std::nullopt;
            uint32_t low = bytes[i + 2] | uint32_t{bytes[i + 3]} << 8;
            if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
            // Each half carries ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
            // The extra step skips the low half.
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
            i += 2;
        }
        appendUTF8(out, unit);
    }
    return out;
}

} // namespace

Bytes key(std::string_view origin, std::string_view name)
{
    Bytes bytes;
    bytes.reserve(origin.size() + name.size() + 3);
    bytes.push_back('_');
    bytes.insert(bytes.end(), origin.begin(), origin.end());
    bytes.push_back(0x00);
    bytes.push_back(0x01);
    // Copied byte for byte, so the name must already be Latin-1; UTF-8 beyond ASCII would make a
    // different key.
    bytes.insert(bytes.end(), name.begin(), name.end());
    return bytes;
}

std::optional<std::string> decode(BytesView value)
{
    if (value.empty()) return std::nullopt;
    BytesView rest = value.subspan(1);
    switch (value[0]) {
    case 0x01: {
        std::string out;
        out.reserve(rest.size());
        // A Latin-1 byte is its own code point. A format byte with nothing after it gives an empty
        // text, not none.
        for (uint8_t byte : rest) appendUTF8(out, byte);
        return out;
    }
    case 0x00:
        return utf16LE(rest);
    default:
        return std::nullopt;
    }
}

} // namespace kovra::ChromeLocalStorage
