/*
 * Reads hexadecimal, decimal and fractional amounts into minimal big-endian bytes, and writes them
 * back as text or as a fixed 32-byte word. Decimal conversion is left to BigUInt, while hex digits
 * go straight to bytes. Each way in drops leading zeros, which the defaulted comparison and
 * isZero() rely on. Unreadable input gives none rather than a partial value.
 */
#include "Encoding/UIntBytes.hpp"

#include <algorithm>
#include <array>

#include "Encoding/BigUInt.hpp"
#include "Encoding/Hex.hpp"

namespace kovra {

namespace {

// The tab and every Unicode space separator (category Zs), as UTF-8. Line breaks are not here:
// a pasted amount with a line break inside or around it is not read.
constexpr std::array<std::string_view, 18> blanks = {
    "\t", " ", "\xC2\xA0", "\xE1\x9A\x80",
    "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85",
    "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A",
    "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80",
};

std::string_view trimBlanks(std::string_view text)
{
    // Passes repeat until nothing is removed, because different blanks may be mixed: for a space,
    // a tab and "1", the first pass takes the space and the second the tab.
    for (bool trimmed = true; trimmed && !text.empty();) {
        trimmed = false;
        for (auto blank : blanks) {
            if (text.starts_with(blank)) text.remove_prefix(blank.size()), trimmed = true;
            if (text.ends_with(blank)) text.remove_suffix(blank.size()), trimmed = true;
        }
    }
    return text;
}

bool isDecimalDigit(char c) { return c >= '0' && c <= '9'; }

} // namespace

UIntBytes::UIntBytes(uint64_t value)
{
    for (int shift = 56; shift >= 0; shift -= 8) {
        auto byte = static_cast<uint8_t>(value >> shift);
        // Zero bytes are skipped only before the first other byte: 256 becomes 01 00, and 0 leaves
        // no bytes.
        if (byte != 0 || !bytes_.empty()) bytes_.push_back(byte);
    }
}

UIntBytes UIntBytes::fromBigEndian(BytesView bytes)
{
    // When all bytes are zero the search ends at bytes.end(), and the empty range is the form of
    // zero.
    auto firstNonZero = std::find_if(bytes.begin(), bytes.end(), [](uint8_t b) { return b != 0; });
    return UIntBytes(Bytes(firstNonZero, bytes.end()));
}

std::optional<UIntBytes> UIntBytes::fromText(std::string_view text)
{
    text = trimBlanks(text);
    // The limit counts the "0x" prefix and is checked before any conversion, which bounds the work
    // for pasted text.
    if (text.size() > maxTextLength) return std::nullopt;
    if (text.starts_with("0x") || text.starts_with("0X")) {
        text.remove_prefix(2);
        if (text.empty()) return std::nullopt;
        std::string digits;
        // Padding on the left keeps the value: "abc" becomes "0abc", the bytes 0A BC.
        if (text.size() % 2 != 0) digits.push_back('0');
        digits.append(text);
        auto bytes = fromHex(digits);
        if (!bytes) return std::nullopt;
        return fromBigEndian(*bytes);
    }
    auto value = BigUInt::fromText(text);
    if (!value) return std::nullopt;
    return value->uintBytes();
}

std::optional<UIntBytes> UIntBytes::decimalAmount(std::string_view amount, int decimals)
{
    amount = trimBlanks(amount);
    if (decimals < 0) return std::nullopt;
    auto point = amount.find('.');
    std::string_view integer = amount.substr(0, point);
    std::string_view fraction = point == std::string_view::npos ? std::string_view() : amount.substr(point + 1);
    if (fraction.find('.') != std::string_view::npos) return std::nullopt;
    const auto places = static_cast<std::size_t>(decimals);
    // Surplus digits are refused even when they are zeros: "1.50" with one decimal gives none.
    if (fraction.size() > places) return std::nullopt;
    // ".5" is read as "0.5", but a lone "." or empty text has no digit at all and gives none.
    if (integer.empty()) {
        if (fraction.empty()) return std::nullopt;
        integer = "0";
    }
    // Checked before the zeros are appended: a huge `decimals` must not become a huge text.
    if (integer.size() + places > maxTextLength) return std::nullopt;
    // Digits only: an amount the user typed is never read as hexadecimal.
    if (!std::all_of(integer.begin(), integer.end(), isDecimalDigit)) return std::nullopt;
    if (!std::all_of(fraction.begin(), fraction.end(), isDecimalDigit)) return std::nullopt;

    std::string joined;
    joined.reserve(integer.size() + places);
    // Filling the fraction up to `places` digits scales the amount without arithmetic: "1.5" with
    // 6 decimals is "1", "5" and five zeros, so 1500000.
    joined.append(integer).append(fraction).append(places - fraction.size(), '0');
    auto value = BigUInt::fromText(joined);
    if (!value) return std::nullopt;
    return value->uintBytes();
}

std::string UIntBytes::description() const
{
    return BigUInt(*this).description();
}

std::optional<Bytes> UIntBytes::word() const
{
    if (bytes_.size() > 32) return std::nullopt;
    // Zeros go in front, as big-endian order needs: 1 becomes 31 zero bytes and 01, and zero
    // becomes 32 zero bytes.
    Bytes word(32 - bytes_.size(), 0);
    word.insert(word.end(), bytes_.begin(), bytes_.end());
    return word;
}

} // namespace kovra
