#pragma once
// Ed25519 signature verification (RFC 8032, pure Ed25519) through OpenSSL.
#include "Base/Bytes.hpp"

namespace kovra::Ed25519 {

// True only for a 32-byte public key and a 64-byte signature of exactly this message.
bool verify(BytesView message, BytesView signature, BytesView publicKey) noexcept;

} // namespace kovra::Ed25519
