/*
 * Wraps raw DEFLATE data in a single-member gzip container and unwraps it again, with the header
 * and trailer handled by hand and zlib used for the body and checksum. Packing writes a fixed
 * header, the deflated body, then the CRC-32 and length of the plain data. Unpacking steps over
 * the optional header fields, takes the last eight bytes as the trailer, inflates what lies
 * between and compares the result with both trailer values. Bad input and zlib errors surface as
 * GzipError.
 */
#include "Encoding/Gzip.hpp"

#include <algorithm>
#include <climits>

#include <zlib.h>

namespace kovra::Gzip {

namespace {

constexpr uint8_t flagHeaderCRC = 0x02;
constexpr uint8_t flagExtra = 0x04;
constexpr uint8_t flagName = 0x08;
constexpr uint8_t flagComment = 0x10;
constexpr std::size_t headerSize = 10;
constexpr std::size_t trailerSize = 8;
constexpr std::size_t minChunk = std::size_t{64} << 10;
constexpr std::size_t maxChunk = std::size_t{4} << 20;

// Does no bounds check: the caller guarantees four bytes from `at` on. Bytes 01 02 00 00 give
// 0x0201 = 513.
uint32_t readLE32(BytesView bytes, std::size_t at)
{
    return uint32_t{bytes[at]} | uint32_t{bytes[at + 1]} << 8 | uint32_t{bytes[at + 2]} << 16 |
           uint32_t{bytes[at + 3]} << 24;
}

void appendLE32(Bytes& out, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

// Returns the offset just after the terminator. The first check matters because an extra field's
// declared length can already have moved `from` past the end.
std::size_t skipZeroTerminated(BytesView bytes, std::size_t from)
{
    if (from >= bytes.size()) throw GzipError::corrupt();
    auto zero = std::find(bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.end(), uint8_t{0});
    if (zero == bytes.end()) throw GzipError::corrupt();
    return static_cast<std::size_t>(zero - bytes.begin()) + 1;
}

// The hint may come from a trailer not yet verified, so it only picks a step size: 100 gives 64
// KiB, 1 GiB gives 4 MiB.
std::size_t chunkFor(std::size_t hint) { return std::clamp(hint, minChunk, maxChunk); }

// zlib counts in 32-bit units; larger inputs are handed over in slices.
uInt sliceOf(std::size_t remaining) { return static_cast<uInt>(std::min<std::size_t>(remaining, UINT_MAX)); }

// Ties zlib's state to a scope, so that a throw in the loop still frees it. Not copyable, as two
// owners would end the same state twice.
class Inflater {
public:
    Inflater()
    {
        // Negative window bits select raw DEFLATE: zlib then neither expects nor checks a wrapper.
        if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) throw GzipError::corrupt();
    }
    ~Inflater() { inflateEnd(&stream); }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;
    z_stream stream{};
};

class Deflater {
public:
    Deflater()
    {
        if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            throw GzipError::corrupt();
    }
    ~Deflater() { deflateEnd(&stream); }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;
    z_stream stream{};
};

Bytes inflateRaw(BytesView body, std::size_t expectedSize)
{
    Inflater inflater;
    z_stream& s = inflater.stream;
    const std::size_t chunk = chunkFor(expectedSize);
    Bytes output;
    std::size_t consumed = 0;
    for (;;) {
        // Tested before growing, so a body that expands without end passes the limit by at most
        // one chunk.
        if (output.size() > maxDecompressedSize) throw GzipError::corrupt();
        std::size_t produced = output.size();
        output.resize(produced + chunk);
        s.next_out = output.data() + produced;
        s.avail_out = static_cast<uInt>(chunk);
        s.next_in = const_cast<Bytef*>(body.data() + consumed);
        s.avail_in = sliceOf(body.size() - consumed);
        const uInt offered = s.avail_in;
        int status = inflate(&s, Z_NO_FLUSH);
        // The input pointer is rebuilt from `consumed` each turn, so this must count only what
        // zlib took: 100 offered with 30 left adds 70.
        consumed += offered - s.avail_in;
        output.resize(produced + (chunk - s.avail_out));
        if (status == Z_STREAM_END) break;
        // Each call gets fresh output space, so Z_BUF_ERROR means the input ran out before the
        // end of the stream: a truncated body. Anything else but Z_OK is a damaged one.
        if (status != Z_OK) throw GzipError::corrupt();
    }
    // The break on stream end bypasses the test at the loop's top, so the final chunk is measured
    // here.
    if (output.size() > maxDecompressedSize) throw GzipError::corrupt();
    // Anything between the end of the DEFLATE stream and the trailer is not part of the member.
    if (consumed != body.size()) throw GzipError::corrupt();
    return output;
}

Bytes deflateRaw(BytesView data)
{
    Deflater deflater;
    z_stream& s = deflater.stream;
    const std::size_t chunk = chunkFor(data.size() + 64);
    Bytes output;
    std::size_t consumed = 0;
    for (;;) {
        std::size_t produced = output.size();
        output.resize(produced + chunk);
        s.next_out = output.data() + produced;
        s.avail_out = static_cast<uInt>(chunk);
        s.next_in = const_cast<Bytef*>(data.data() + consumed);
        s.avail_in = sliceOf(data.size() - consumed);
        const uInt offered = s.avail_in;
        // True once the rest fits one slice, and it stays true, as zlib requires Z_FINISH to be
        // repeated until the stream ends. Empty data is finished on the first turn.
        const bool last = data.size() - consumed == offered;
        int status = deflate(&s, last ? Z_FINISH : Z_NO_FLUSH);
        consumed += offered - s.avail_in;
        output.resize(produced + (chunk - s.avail_out));
        if (status == Z_STREAM_END) break;
        // Z_BUF_ERROR only means no progress was possible in this call; the next turn brings fresh
        // output space.
        if (status != Z_OK && status != Z_BUF_ERROR) throw GzipError::corrupt();
    }
    return output;
}

} // namespace

uint32_t crc32(BytesView data)
{
    uLong crc = ::crc32(0, nullptr, 0);
    for (std::size_t done = 0; done < data.size();) {
        const uInt slice = sliceOf(data.size() - done);
        crc = ::crc32(crc, data.data() + done, slice);
        done += slice;
    }
    return static_cast<uint32_t>(crc);
}

Bytes compress(BytesView data, uint32_t mtime)
{
    Bytes out = {0x1F, 0x8B, 0x08, 0x00};
    appendLE32(out, mtime);
    out.push_back(0x00);
    out.push_back(0x03);
    Bytes body = deflateRaw(data);
    out.insert(out.end(), body.begin(), body.end());
    appendLE32(out, crc32(data));
    // The cast keeps the length modulo 2^32, as the gzip format defines it; decompress compares in
    // the same way.
    appendLE32(out, static_cast<uint32_t>(data.size()));
    return out;
}

Bytes decompress(BytesView data)
{
    // The minimum of 18 bytes also keeps the reads of data[10] and data[11] and of the trailer in
    // range.
    if (data.size() < headerSize + trailerSize || data[0] != 0x1F || data[1] != 0x8B || data[2] != 0x08)
        throw GzipError::notGzip();
    const uint8_t flags = data[3];
    std::size_t position = headerSize;
    // The optional fields follow one another in this fixed order. Length bytes 05 01 mean 261,
    // moving the position from 10 to 273.
    if (flags & flagExtra) {
        std::size_t extraLength = std::size_t{data[10]} | std::size_t{data[11]} << 8;
        position += 2 + extraLength;
    }
    if (flags & flagName) position = skipZeroTerminated(data, position);
    if (flags & flagComment) position = skipZeroTerminated(data, position);
    if (flags & flagHeaderCRC) position += 2;

    const std::size_t trailerAt = data.size() - trailerSize;
    // Without this, a header running into the trailer would make the unsigned body length below
    // wrap around.
    if (position > trailerAt) throw GzipError::corrupt();
    const uint32_t expectedCRC = readLE32(data, trailerAt);
    const uint32_t expectedSize = readLE32(data, trailerAt + 4);
    if (expectedSize > maxDecompressedSize) throw GzipError::corrupt();

    Bytes output = inflateRaw(data.subspan(position, trailerAt - position), std::max<std::size_t>(expectedSize, 64));
    if (crc32(output) != expectedCRC) throw GzipError::checksumMismatch();
    if (static_cast<uint32_t>(output.size()) != expectedSize) throw GzipError::checksumMismatch();
    return output;
}

} // namespace kovra::Gzip
