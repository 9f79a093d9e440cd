#pragma once
// Lowercase hexadecimal text of bytes, and its strict reverse.
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "Base/Bytes.hpp"

namespace kovra {

// Two lowercase digits a byte, no separator, no prefix; empty bytes give "".
std::string hex(BytesView bytes);

// An even number of digits of either case, two per byte; "" gives empty bytes. Anything
// else (odd length, a non-digit, a "0x" prefix, whitespace) gives no value.
std::optional<Bytes> fromHex(std::string_view text);
// The same rule into a buffer the caller owns (wiped memory for a key): exactly two digits per byte
// of `out`. False for anything else, and `out` is then all zeros.
bool fromHex(std::string_view text, std::span<uint8_t> out) noexcept;

} // namespace kovra
