#pragma once
// The engine of "NON-EVM" accounts: SOL and SPL-token balances, fees and transfers on Solana.
// So far only the reading of base-unit amount texts; the engine itself builds on SolanaClient.
#include <cstdint>
#include <string_view>

namespace kovra {

class SolanaWallet final {
public:
    // An amount in base units (lamports or token base units) as decimal or exponent text. Throws
    // WalletError "Invalid amount." for text that is not a number or is zero, so that nothing is
    // signed for an amount the user never gave, and "RangeError" for a negative, fractional,
    // non-finite or 2^64-and-above value. Plain digit texts are read exactly.
    static uint64_t integer(std::string_view text);
};

} // namespace kovra
