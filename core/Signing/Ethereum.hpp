#pragma once
// EVM transactions signed inside the application (EIP-155 legacy and EIP-1559 type 2), their raw
// form and hash, EIP-191 personal messages, and ERC-20 transfer call data. Stateless.
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "Base/Bytes.hpp"
#include "Base/Error.hpp"
#include "Crypto/Hashes.hpp"
#include "Encoding/UIntBytes.hpp"

namespace kovra::Ethereum {

class SigningError : public Error {
public:
    enum class Kind { invalidAddress, invalidHex };

    // The address text exactly as passed; an address is public, so it may be shown.
    static SigningError invalidAddress(std::string_view address)
    {
        return SigningError(Kind::invalidAddress, std::string(address), "invalid address: ");
    }
    static SigningError invalidHex(std::string reason) { return SigningError(Kind::invalidHex, std::move(reason), ""); }

    Kind kind() const noexcept { return kind_; }
    // The address of invalidAddress, the reason of invalidHex.
    const std::string& payload() const noexcept { return payload_; }
    bool operator==(const SigningError& other) const noexcept
    {
        return kind_ == other.kind_ && payload_ == other.payload_;
    }

private:
    SigningError(Kind kind, std::string payload, const char* prefix)
        : Error(prefix + payload), kind_(kind), payload_(std::move(payload))
    {
    }
    Kind kind_;
    std::string payload_;
};

struct Transaction {
    // The fee case alone picks the format.
    struct Legacy {
        UIntBytes gasPrice;
    };
    struct EIP1559 {
        UIntBytes maxFeePerGas;
        UIntBytes maxPriorityFeePerGas;
    };
    using Fees = std::variant<Legacy, EIP1559>;

    uint64_t chainId = 0;
    uint64_t nonce = 0;
    UIntBytes gasLimit;
    std::string to; // 40 hex digits, optionally after "0x" or "0X"; no contract creation
    UIntBytes value;
    Bytes data;
    Fees fees;
};

struct SignedTransaction {
    std::string raw;  // "0x" + lower-case hex of the signed encoding
    std::string hash; // "0x" + lower-case hex of its Keccak-256
    bool operator==(const SignedTransaction&) const = default;
};

// Throws SigningError(invalidAddress) for a bad `to` before anything else, then the key errors of
// Secp256k1. Legacy v is 2·chainId + 35 + recovery id, written in as many bytes as it needs.
SignedTransaction sign(const Transaction& transaction, BytesView privateKey);

// Keccak-256 of 0x19 "Ethereum Signed Message:\n", the decimal byte length, the message.
Hash256 personalMessageHash(BytesView message);

// "0x" + r ‖ s ‖ v (v = 27 + recovery id) of the UTF-8 text's personal-message hash. A text that
// looks like hex is signed as text.
std::string signMessage(std::string_view message, BytesView privateKey);

// 20 bytes of 40 hex digits after an optional "0x"/"0X" (the checksum is not checked).
Bytes addressBytes(std::string_view address);

// transfer(address,uint256): a9059cbb, the address word, the amount word. Throws invalidHex
// "amount exceeds uint256" first, then invalidAddress.
Bytes erc20TransferData(std::string_view to, const UIntBytes& amount);

} // namespace kovra::Ethereum
