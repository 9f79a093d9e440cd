#pragma once
// The one rule by which two wallet addresses are the same, for every store and screen that compares
// them. White space and line breaks at either end never count. An EVM (and Ulvar) address, hex
// digits after "0x" or exactly 40 hex digits without it, is the same in any letter case and with
// or without its "0x": letter case there is only a checksum. Anything else, a Solana Base58 key
// above all, must match exactly: its letter case is part of the key.
#include <string>
#include <string_view>

namespace kovra::WalletAddress {

// The text an address is known by: an EVM address as "0x" and its digits in lower case (the form
// the portal keys wallets by), anything else trimmed and otherwise as it is; "" for blank text.
std::string comparable(std::string_view address);

// Both name one address. Blank text names none, so it is the same as nothing.
bool same(std::string_view a, std::string_view b);

} // namespace kovra::WalletAddress
