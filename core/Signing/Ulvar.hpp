#pragma once
// Ulvar native-coin transfers signed locally and handed back as text (never sent from here): a
// small JSON document with a secp256k1 compact signature over the SHA-256 of the unsigned text
// and the signer's compressed public key.
#include <cstdint>
#include <string>
#include <string_view>

#include "Base/Bytes.hpp"
#include "Base/Error.hpp"

namespace kovra::Ulvar {

class UlvarError : public Error {
public:
    enum class Kind {
        invalidRecipient, // not hex text, or no bytes
        invalidAmount,    // not a decimal amount with at most 18 fraction digits
        invalidNonce,     // the current nonce is 2^64 − 1: there is no next one
    };
    explicit UlvarError(Kind kind);
    Kind kind() const noexcept { return kind_; }
    bool operator==(const UlvarError& other) const noexcept { return kind_ == other.kind_; }

private:
    Kind kind_;
};

struct SignedTransfer {
    std::string base64;    // Base64 of json's UTF-8 bytes
    std::string json;      // the signed text
    uint64_t nonce = 0;    // currentNonce + 1
    std::string recipient; // "0x" + lower-case hex
    std::string amount;    // base units (18 decimals), decimal digits
};

// The fee limit of stake transfers.
inline constexpr std::string_view stakeFeeLimit = "100000";

// Recipient: blanks trimmed, lower-cased, "0x" dropped, hex of at least one byte. Amount: whole
// coins with an optional fraction of up to 18 digits. The fee limit is copied verbatim. Throws
// UlvarError (recipient checked before amount) or Secp256k1::KeyError.
SignedTransfer signNativeTransfer(BytesView privateKey, std::string_view recipient, std::string_view amount,
                                  uint64_t currentNonce, std::string_view feeLimit);

} // namespace kovra::Ulvar
