#pragma once
// The one reader of private-key text for EVM and Ulvar accounts, typed or stored: an optional
// lower-case "0x", then exactly 64 hex digits of either case, nothing else (a screen that takes
// pasted text trims it first). The digits are decoded straight into wiped memory: no other buffer
// ever holds the key. Solana keys are Base58 secrets of 64 bytes, read by Accounts::solana.
#include <cstddef>
#include <optional>
#include <string_view>

#include "Base/Bytes.hpp"

namespace kovra::KeyText {

inline constexpr std::size_t keyBytes = 32;

// The key's 32 bytes; none for any other text (another length, an odd digit count, a non-hex
// character, blanks, "0X", a second "0x").
std::optional<SecretBytes> privateKey(std::string_view text);

} // namespace kovra::KeyText
