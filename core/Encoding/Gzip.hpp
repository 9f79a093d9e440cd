#pragma once
// Single-member gzip (RFC 1952) around zlib's raw DEFLATE, and the CRC-32 of gzip and zlib.
// The framing and the trailer checks are ours; the CRC is zlib's.
#include <cstddef>
#include <cstdint>

#include "Base/Bytes.hpp"
#include "Base/Error.hpp"

namespace kovra {

class GzipError : public Error {
public:
    enum class Kind { notGzip, corrupt, checksumMismatch };

    static GzipError notGzip() { return GzipError(Kind::notGzip, "gzip: not gzip data"); }
    static GzipError corrupt() { return GzipError(Kind::corrupt, "gzip: corrupt data"); }
    static GzipError checksumMismatch() { return GzipError(Kind::checksumMismatch, "gzip: checksum mismatch"); }

    Kind kind() const noexcept { return kind_; }
    bool operator==(const GzipError& other) const noexcept { return kind_ == other.kind_; }

private:
    GzipError(Kind kind, const char* text) : Error(text), kind_(kind) {}
    Kind kind_;
};

namespace Gzip {

// Largest output decompress produces; a member that claims or inflates to more is corrupt.
// The payloads read here are small; this keeps a crafted member from exhausting memory.
inline constexpr std::size_t maxDecompressedSize = std::size_t{64} << 20;

// Header 1F 8B 08 00, mtime (little-endian), XFL 00, OS 03; raw DEFLATE; CRC-32 and length.
Bytes compress(BytesView data, uint32_t mtime = 0);

// One member whose trailer is the last 8 bytes of the input. FEXTRA, FNAME, FCOMMENT and FHCRC
// are skipped (the header CRC is not checked); bytes after the DEFLATE stream are refused.
// Throws GzipError: notGzip, corrupt (including output over maxDecompressedSize) or
// checksumMismatch.
Bytes decompress(BytesView data);

// CRC-32 with the reflected polynomial 0xEDB88320, as gzip and zlib compute it.
uint32_t crc32(BytesView data);

} // namespace Gzip

} // namespace kovra
