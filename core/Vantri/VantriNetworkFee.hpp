#pragma once
// The network fee of a deposit transaction as the signer decides it just before signing, and the
// line the user reads about it. The figure is a ceiling: the gas limit signed times the most the
// transaction may pay per gas, so what the chain finally charges is never above it.
#include <cstdint>
#include <string>

#include "Encoding/BigUInt.hpp"
#include "Encoding/UIntBytes.hpp"

namespace kovra::VantriNewPosition {

struct NetworkFee {
    UIntBytes gasLimit;
    UIntBytes feePerGas; // the legacy gas price, or an EIP-1559 transaction's max fee per gas
    // gasLimit × feePerGas, in the chain's smallest unit (wei).
    BigUInt most() const { return BigUInt(gasLimit) * BigUInt(feePerGas); }
};

// The symbol of the chain's own coin ("ETH" on Ethereum and its rollups), or none for a chain
// this table does not know.
std::string nativeCoin(int64_t chainId);
// "Network fee: up to 0.000105 ETH (52500 gas at up to 2 gwei per gas)", exact decimals.
std::string feeLine(int64_t chainId, const NetworkFee& fee);

} // namespace kovra::VantriNewPosition
