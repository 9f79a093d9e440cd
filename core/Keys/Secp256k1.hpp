#pragma once
// The one door to secp256k1: private-key checks, public keys, the BIP-32 tweak, and ECDSA
// signatures over a 32-byte digest the caller has already hashed. Nonces are RFC 6979, so the
// same key and digest always give the same signature, with s in the lower half of the order.
// Backed by libsecp256k1 with one context for the process; safe from any thread.
#include <array>
#include <cstdint>
#include <string>

#include "Base/Bytes.hpp"
#include "Base/Error.hpp"

namespace kovra::Secp256k1 {

// A key that is not 32 bytes or out of range, a digest that is not 32 bytes (invalidPrivateKey),
// or a tweak libsecp256k1 refuses (invalidTweak). The text names the case, never the key.
class KeyError : public Error {
public:
    enum class Kind { invalidPrivateKey, invalidTweak };
    explicit KeyError(Kind kind)
        : Error(kind == Kind::invalidPrivateKey ? "invalid private key" : "invalid tweak"), kind_(kind)
    {
    }
    Kind kind() const noexcept { return kind_; }
    bool operator==(const KeyError& other) const noexcept { return kind_ == other.kind_; }

private:
    Kind kind_;
};

struct RecoverableSignature {
    std::array<uint8_t, 32> r{};
    std::array<uint8_t, 32> s{}; // always low
    uint8_t recoveryId = 0;      // 0 to 3; each signer maps it to its own v
    bool operator==(const RecoverableSignature&) const = default;
};

// Exactly 32 bytes, not zero, below the group order n.
bool isValidPrivateKey(BytesView key) noexcept;

// 33 bytes (0x02/0x03, x) when compressed, else 65 bytes (0x04, x, y). Throws invalidPrivateKey.
Bytes publicKey(BytesView privateKey, bool compressed);

// (key + tweak) mod n. Throws invalidTweak when either is not 32 bytes, the tweak is not below n,
// the key is invalid or the sum is zero.
SecretBytes addTweak(BytesView privateKey, BytesView tweak);

// Compact signature r ‖ s (64 bytes). Throws invalidPrivateKey for a bad key or a digest that is
// not 32 bytes.
std::array<uint8_t, 64> sign(BytesView digest, BytesView privateKey);

// Same checks as sign; r, s and the recovery id.
RecoverableSignature signRecoverable(BytesView digest, BytesView privateKey);

// The signer's public key in the chosen form. Throws CryptoError::badFormat when the digest is not
// 32 bytes, the signature does not parse or no key can be recovered.
Bytes recover(BytesView digest, const RecoverableSignature& signature, bool compressed);

} // namespace kovra::Secp256k1
