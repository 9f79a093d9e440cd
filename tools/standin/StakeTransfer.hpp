#pragma once
// Signed Ulvar native transfers as the stand-in's programme backend reads them (the Base64 JSON
// text a wallet posts with a stake), and how they land on the local Ulvar chain, where the
// signer's account sends the coins itself.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Encoding/UIntBytes.hpp"
#include "State.hpp"

namespace kovra::standin::StakeTransfer {

struct Transfer {
    std::string recipient; // "0x" + lower-case hex
    UIntBytes amount;      // base units
    uint64_t nonce = 0;    // the sender's transaction count + 1
    std::string signer;    // lower-case address of the verifying key
};

// The transfer in a Base64 signed text; nothing when the text does not read or its signature does
// not verify against its own key.
std::optional<Transfer> read(std::string_view base64);

// Sends the transfer on the chain from its signer and answers the transaction's hash. Throws
// std::runtime_error with the node's refusal, or when the nonce is not the signer's next one (a
// transfer is never sent twice).
std::string land(const LocalChain& chain, const Transfer& transfer);

} // namespace kovra::standin::StakeTransfer
