#pragma once
// Whether 32 bytes decode to a point of the Ed25519 curve (RFC 8032, 5.1.3 steps 1-4, strict:
// y must be below p, and x = 0 with the sign bit set is refused). Solana's program-address
// search keeps the first candidate that is NOT on the curve, so this must agree exactly with
// Solana's own decoding.
#include "Base/Bytes.hpp"

namespace kovra::Ed25519Curve {

// False for any length other than 32.
bool isOnCurve(BytesView bytes);

} // namespace kovra::Ed25519Curve
