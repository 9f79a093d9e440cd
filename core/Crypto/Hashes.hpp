#pragma once
// Keccak-256 (Ethereum's, not SHA3-256), SHA-256 and HMAC-SHA512. Stateless.
#include <array>
#include <cstdint>
#include <span>

#include "Base/Bytes.hpp"

namespace kovra {

using Hash256 = std::array<uint8_t, 32>;

namespace Hashes {

// Keccak with its original padding byte 0x01, as Ethereum uses it. Computed by the Keccak module
// (KeccakLibrary.hpp), loaded on first use; throws CryptoError when it cannot be loaded.
Hash256 keccak256(BytesView data);

Hash256 sha256(BytesView data);

// SHA-256 over data given piece by piece (a file as it downloads).
class SHA256 {
public:
    SHA256();
    ~SHA256();
    SHA256(const SHA256&) = delete;
    SHA256& operator=(const SHA256&) = delete;

    void add(BytesView data);
    // The digest of everything added; the object is spent afterwards.
    Hash256 finish();

private:
    struct Context;
    Context* context_;
};

// HMAC (RFC 2104) over SHA-512; a key longer than the 128-byte block is hashed first.
// The result keys further derivations, so it is kept as a secret.
SecretBytes hmacSHA512(BytesView key, BytesView data);
// The same into `out`, for a caller that keeps it on the stack and wipes it (a derivation step).
void hmacSHA512(BytesView key, BytesView data, std::span<uint8_t, 64> out);

} // namespace Hashes
} // namespace kovra
