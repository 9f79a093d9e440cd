#pragma once
// Bitcoin's Base58 without checksum, as Solana writes keys, addresses, hashes and signatures:
// the bytes as one big-endian number in base 58, each leading zero byte written as "1".
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "Base/Bytes.hpp"

namespace kovra::Base58 {

inline constexpr std::string_view alphabet = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";

// Longest text decode reads: a whole Solana transaction (1232 bytes) fits.
inline constexpr std::size_t maxTextLength = 2048;

// Empty bytes give empty text.
std::string encode(BytesView bytes);

// None for any character outside the alphabet (0, O, I, l, +, /, whitespace, line breaks; the
// text is not trimmed) and for text longer than maxTextLength. Empty text gives empty bytes.
std::optional<Bytes> decode(std::string_view text);

} // namespace kovra::Base58
