// Gzip members come from the sync envelope, i.e. from outside. decompress must fail only with
// GzipError, never crash or exceed its output limit, and whatever it returns must match the
// trailer it was checked against. compress must round-trip any input.
#include <cstdlib>

#include "Encoding/Gzip.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kovra::BytesView input(data, size);
    try {
        kovra::Bytes out = kovra::Gzip::decompress(input);
        if (out.size() > kovra::Gzip::maxDecompressedSize) std::abort();
        uint32_t crc = uint32_t{data[size - 8]} | uint32_t{data[size - 7]} << 8 | uint32_t{data[size - 6]} << 16 |
                       uint32_t{data[size - 5]} << 24;
        if (kovra::Gzip::crc32(out) != crc) std::abort();
    } catch (const kovra::GzipError&) {
    }

    kovra::Bytes packed = kovra::Gzip::compress(input, 0);
    if (kovra::Gzip::decompress(packed) != kovra::Bytes(input.begin(), input.end())) std::abort();
    return 0;
}
