#pragma once
// Decompressor of the Snappy block format, as LevelDB stores its table blocks.
#include <cstddef>

#include "Base/Bytes.hpp"

namespace kovra::Snappy {

// Largest uncompressed length accepted from a preamble ("snappy length" beyond it).
inline constexpr std::size_t maxLength = std::size_t{64} << 20;

// Throws LevelDBError::corrupt: "snappy length", "snappy literal", "snappy offset",
// "snappy truncated" or "snappy length mismatch". Never holds more than the preamble's length.
Bytes decompress(BytesView data);
// The same into `output`, whose memory is reused; on an error `output` holds nothing of worth.
void decompress(BytesView data, Bytes& output);

} // namespace kovra::Snappy
