/*
 * Checks, repairs and writes UTF-8. One scanner, sequence(), decides what a valid character is;
 * isValid stops at its first failure, while repaired puts in a replacement and goes on after the
 * bytes the scanner counted as a valid beginning. Both advance by at least one byte per step, so
 * they end on any input.
 */
#include "Encoding/UTF8.hpp"

namespace kovra::UTF8 {
namespace {

// The sequence at `at`: its length when it is a whole valid one, else 0, with `valid` set to how
// many of its bytes form a valid beginning (at least 1: the maximal invalid subsequence).
std::size_t sequence(BytesView bytes, std::size_t at, std::size_t& valid) noexcept
{
    const std::size_t n = bytes.size();
    const uint8_t lead = bytes[at];
    valid = 1;
    if (lead < 0x80) return 1;
    std::size_t length;
    // Only the second byte's range depends on the lead. Narrowing it shuts out overlong forms: E0
    // 80 fails because E0 needs at least A0.
    uint8_t low = 0x80, high = 0xBF; // allowed range of the second byte
    // C0 and C1 could only start overlong forms, so they fall through to the final else.
    if (lead >= 0xC2 && lead <= 0xDF) length = 2;
    else if (lead == 0xE0) length = 3, low = 0xA0;
    else if (lead >= 0xE1 && lead <= 0xEC) length = 3;
    else if (lead == 0xED) length = 3, high = 0x9F; // no UTF-16 surrogates
    else if (lead >= 0xEE && lead <= 0xEF) length = 3;
    else if (lead == 0xF0) length = 4, low = 0x90;
    else if (lead >= 0xF1 && lead <= 0xF3) length = 4;
    else if (lead == 0xF4) length = 4, high = 0x8F; // nothing above U+10FFFF
    else return 0;
    // `valid` stays 1 here, so the refused second byte is examined again as a possible lead.
    if (at + 1 >= n || bytes[at + 1] < low || bytes[at + 1] > high) return 0;
    valid = 2;
    // For E2 82 41 the loop stops at 41 with `valid` at 2: repaired writes one U+FFFD for E2 82
    // and keeps the "A".
    for (std::size_t k = 2; k < length; ++k) {
        if (at + k >= n || (bytes[at + k] & 0xC0) != 0x80) return 0;
        valid = k + 1;
    }
    return length;
}

} // namespace

bool isValid(BytesView bytes) noexcept
{
    std::size_t valid = 0;
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t length = sequence(bytes, i, valid);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

std::string repaired(BytesView bytes)
{
    std::string out;
    // Only a starting size: a single bad byte grows to the three bytes of U+FFFD.
    out.reserve(bytes.size());
    std::size_t valid = 0;
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t length = sequence(bytes, i, valid);
        if (length == 0) {
            append(out, 0xFFFD);
            i += valid;
            continue;
        }
        out.append(reinterpret_cast<const char*>(bytes.data() + i), length);
        i += length;
    }
    return out;
}

void append(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        // U+20AC splits into 2, 02 and 2C (hex), giving E2 82 AC.
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

} // namespace kovra::UTF8
