#pragma once
// Decoders of contract return data: the two shapes the wallet reads from ERC-20 getters.
#include <string>

#include "Base/Bytes.hpp"
#include "Encoding/UIntBytes.hpp"

namespace kovra::ABI {

// The first 32-byte word as an unsigned integer; later bytes are ignored. Shorter data throws
// RPCError "expected a 32-byte word, got N bytes".
UIntBytes uint(BytesView data);

// A dynamic `string` (64 bytes or more: offset word, length word, bytes), or a bytes32 text of
// exactly 32 bytes cut at its first zero byte. Anything else, or text that is not UTF-8, throws
// RPCError "not an ABI string".
std::string string(BytesView data);

} // namespace kovra::ABI
