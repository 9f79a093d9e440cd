#pragma once
// Keccak-256 (Ethereum's, not SHA3-256), SHA-256 and HMAC-SHA512. Stateless.
#include <array>
#include <cstdint>

#include "Base/Bytes.hpp"

namespace kovra {

using Hash256 = std::array<uint8_t, 32>;

namespace Hashes {

// Keccak with its original padding byte 0x01, as Ethereum uses it.
Hash256 keccak256(BytesView data);

Hash256 sha256(BytesView data);

// HMAC (RFC 2104) over SHA-512; a key longer than the 128-byte block is hashed first.
// The result keys further derivations, so it is kept as a secret.
SecretBytes hmacSHA512(BytesView key, BytesView data);

} // namespace Hashes
} // namespace kovra
