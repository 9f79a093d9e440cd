/*
 * Converts between bytes and Base58 text by changing the base of one big number held in a vector
 * of limbs. Both directions count and set aside the leading zeros first, since a number cannot
 * carry them. They then multiply all limbs by the size of the next group and add that group, and
 * finally write the limbs from the top down. The work grows with the square of the length.
 */
#include "Encoding/Base58.hpp"

#include <array>
#include <cstdint>
#include <vector>

namespace kovra::Base58 {

namespace {

// Both directions work on big limbs instead of single digits and bytes: five base-58 digits
// (58^5 < 2^32) and four bytes per step, so a 32-byte key takes a few dozen limb operations.
constexpr uint32_t fiveDigitBase = 58u * 58u * 58u * 58u * 58u;

// Maps a character's byte to its digit, '1' to 0 and 'z' to 57. The -1 must be filled in first, or
// unknown characters would read as digit 0.
constexpr std::array<int8_t, 256> indexes = [] {
    std::array<int8_t, 256> table{};
    table.fill(-1);
    for (std::size_t i = 0; i < alphabet.size(); ++i) table[static_cast<uint8_t>(alphabet[i])] = static_cast<int8_t>(i);
    return table;
}();

} // namespace

std::string encode(BytesView bytes)
{
    std::size_t zeros = 0;
    while (zeros < bytes.size() && bytes[zeros] == 0) ++zeros;

    std::vector<uint32_t> limbs; // base 58^5, least significant first
    // A byte needs about 1.37 digits; 1.38 over five digits a limb gives 9 limbs for 32 bytes.
    limbs.reserve((bytes.size() - zeros) * 138 / 500 + 1);
    std::size_t at = zeros;
    // The odd bytes go first so that all later groups are whole: 34 bytes go as 2, then eight
    // fours.
    std::size_t step = (bytes.size() - zeros) % 4 == 0 ? 4 : (bytes.size() - zeros) % 4;
    for (; at < bytes.size(); at += step, step = 4) {
        uint64_t carry = 0;
        for (std::size_t i = 0; i < step; ++i) carry = carry << 8 | bytes[at + i];
        for (uint32_t& limb : limbs) {
            // A limb is below 2^30, so the shift by up to 32 bits cannot overflow.
            uint64_t x = (uint64_t{limb} << (8 * step)) + carry;
            limb = static_cast<uint32_t>(x % fiveDigitBase);
            carry = x / fiveDigitBase;
        }
        // The carry can exceed one limb: FF FF FF FF gives two.
        while (carry != 0) {
            limbs.push_back(static_cast<uint32_t>(carry % fiveDigitBase));
            carry /= fiveDigitBase;
        }
    }

    std::string text(zeros, '1');
    text.reserve(zeros + limbs.size() * 5);
    for (std::size_t i = limbs.size(); i-- > 0;) {
        char digits[5];
        uint32_t limb = limbs[i];
        for (int d = 4; d >= 0; --d) {
            digits[d] = alphabet[limb % 58];
            limb /= 58;
        }
        int first = 0;
        // The top limb is never zero, so this loop stops. Bytes 00 01 00 give "15R".
        if (i == limbs.size() - 1) { // the top limb has no leading zero digits
            while (digits[first] == '1') ++first;
        }
        text.append(digits + first, digits + 5);
    }
    return text;
}

std::optional<Bytes> decode(std::string_view text)
{
    if (text.size() > maxTextLength) return std::nullopt;
    for (char c : text) {
        // The cast matters where char is signed: a negative index would leave the table.
        if (indexes[static_cast<uint8_t>(c)] < 0) return std::nullopt;
    }
    std::size_t zeros = 0;
    while (zeros < text.size() && text[zeros] == '1') ++zeros;

    std::vector<uint32_t> limbs; // base 2^32, least significant first
    limbs.reserve((text.size() - zeros) * 733 / 4000 + 1);
    std::size_t at = zeros;
    std::size_t step = (text.size() - zeros) % 5 == 0 ? 5 : (text.size() - zeros) % 5;
    for (; at < text.size(); at += step, step = 5) {
        uint64_t carry = 0;
        uint64_t factor = 1;
        for (std::size_t i = 0; i < step; ++i) {
            carry = carry * 58 + static_cast<uint64_t>(indexes[static_cast<uint8_t>(text[at + i])]);
            factor *= 58;
        }
        for (uint32_t& limb : limbs) {
            // Below 2^62, so one new limb holds the carry.
            uint64_t x = limb * factor + carry;
            limb = static_cast<uint32_t>(x);
            carry = x >> 32;
        }
        if (carry != 0) limbs.push_back(static_cast<uint32_t>(carry));
    }

    Bytes bytes(zeros, 0);
    bytes.reserve(zeros + limbs.size() * 4);
    for (std::size_t i = limbs.size(); i-- > 0;) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            auto byte = static_cast<uint8_t>(limbs[i] >> shift);
            // An unchanged size means no value byte was written yet; later zeros are kept, so
            // "15R" gives 00 01 00 again.
            if (byte == 0 && bytes.size() == zeros) continue; // no leading zero of the value itself
            bytes.push_back(byte);
        }
    }
    return bytes;
}

} // namespace kovra::Base58
