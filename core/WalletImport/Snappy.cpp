#include "WalletImport/Snappy.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "WalletImport/LevelDB.hpp"

namespace kovra::Snappy {

namespace {

class Input {
public:
    explicit Input(BytesView data) : data_(data) {}

    bool atEnd() const noexcept { return position_ == data_.size(); }
    std::size_t remaining() const noexcept { return data_.size() - position_; }
    uint8_t next() noexcept { return data_[position_++]; }
    BytesView take(std::size_t count) noexcept
    {
        BytesView bytes = data_.subspan(position_, count);
        position_ += count;
        return bytes;
    }

    // count (1 to 4) bytes, little-endian.
    uint32_t littleEndian(std::size_t count)
    {
        if (remaining() < count) throw LevelDBError::corrupt("snappy truncated");
        uint32_t value = 0;
        for (std::size_t i = 0; i < count; ++i) value |= uint32_t{next()} << (8 * i);
        return value;
    }

private:
    BytesView data_;
    std::size_t position_ = 0;
};

uint64_t preamble(Input& input)
{
    uint64_t value = 0;
    for (int i = 0; i < 5; ++i) {
        if (input.atEnd()) break;
        uint8_t byte = input.next();
        value |= uint64_t{byte & 0x7Fu} << (7 * i);
        if (!(byte & 0x80)) return value;
    }
    throw LevelDBError::corrupt("snappy length");
}

// Copies `length` bytes to `to` from `offset` bytes before it. When the two overlap, the copy
// repeats the last `offset` bytes, as a byte-by-byte copy would.
inline void copyBack(uint8_t* to, std::size_t offset, std::size_t length)
{
    const uint8_t* from = to - offset;
    if (length <= offset) {
        std::memcpy(to, from, length);
        return;
    }
    if (offset == 1) {
        std::memset(to, *from, length);
        return;
    }
    // Short periods: the first bytes one by one, until the source lies a whole number of periods
    // and at least 8 bytes behind; from there 8 bytes at a time never read what they write.
    std::size_t done = 0;
    if (offset < 8) {
        const std::size_t distance = (8 + offset - 1) / offset * offset;
        for (; done < distance && done < length; ++done) to[done] = from[done];
        from = to + done - distance;
        to += done;
        length -= done;
        done = 0;
    }
    for (; done + 8 <= length; done += 8) std::memcpy(to + done, from + done, 8);
    for (; done < length; ++done) to[done] = from[done];
}

} // namespace

Bytes decompress(BytesView data)
{
    Bytes output;
    decompress(data, output);
    return output;
}

void decompress(BytesView data, Bytes& output)
{
    Input input(data);
    const uint64_t expected = preamble(input);
    if (expected > maxLength) throw LevelDBError::corrupt("snappy length");

    // An element of n input bytes yields at most 64 bytes (a copy of 3 bytes, a literal of 1 + its
    // own length), so a short input cannot claim a large buffer: whatever it claims, the output
    // can never outgrow 22 bytes per input byte.
    output.resize(static_cast<std::size_t>(std::min<uint64_t>(expected, uint64_t{22} * data.size())));
    uint8_t* const out = output.data();
    const uint64_t room = output.size();
    // Elements are still parsed and checked after the output has passed its room, so errors come
    // out as for a full decoder, but nothing more is stored: the result is a length mismatch
    // anyway, and memory stays bounded by the preamble.
    uint64_t produced = 0;
    while (!input.atEnd()) {
        const uint8_t tag = input.next();
        uint64_t length = 0;
        uint64_t offset = 0;
        switch (tag & 3) {
        case 0: {
            uint32_t code = tag >> 2;
            length = code < 60 ? uint64_t{code} + 1 : uint64_t{input.littleEndian(code - 59)} + 1;
            if (length > input.remaining()) throw LevelDBError::corrupt("snappy literal");
            BytesView literal = input.take(static_cast<std::size_t>(length));
            if (produced + length <= room) std::memcpy(out + produced, literal.data(), literal.size());
            produced += length;
            continue;
        }
        case 1:
            length = 4 + ((tag >> 2) & 7);
            offset = (static_cast<uint64_t>(tag >> 5) << 8) | input.littleEndian(1);
            break;
        case 2:
            length = static_cast<uint64_t>(tag >> 2) + 1;
            offset = input.littleEndian(2);
            break;
        default:
            length = static_cast<uint64_t>(tag >> 2) + 1;
            offset = input.littleEndian(4);
            break;
        }
        if (offset == 0 || offset > produced) throw LevelDBError::corrupt("snappy offset");
        if (produced + length <= room) {
            copyBack(out + produced, static_cast<std::size_t>(offset), static_cast<std::size_t>(length));
        }
        produced += length;
    }
    if (produced != expected || produced > room) throw LevelDBError::corrupt("snappy length mismatch");
}

} // namespace kovra::Snappy
