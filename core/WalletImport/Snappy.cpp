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

} // namespace

Bytes decompress(BytesView data)
{
    Input input(data);
    const uint64_t expected = preamble(input);
    if (expected > maxLength) throw LevelDBError::corrupt("snappy length");

    // An element of n input bytes yields at most 64 bytes (a copy of 3 bytes, a literal of 1 + its
    // own length), so a short input cannot claim a large buffer: whatever it claims, the output
    // can never outgrow 22 bytes per input byte.
    Bytes output(static_cast<std::size_t>(std::min<uint64_t>(expected, uint64_t{22} * data.size())));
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
            uint8_t* to = out + produced;
            const uint8_t* from = to - offset;
            // An overlapping copy repeats its pattern: copied in spans of whole periods, each
            // twice the last, so that no copy overlaps its source.
            auto remaining = static_cast<std::size_t>(length);
            while (remaining > 0) {
                const auto span = static_cast<std::size_t>(to - from);
                const std::size_t count = std::min(remaining, span);
                std::memcpy(to, to - span, count);
                to += count;
                remaining -= count;
            }
        }
        produced += length;
    }
    if (produced != expected || produced > room) throw LevelDBError::corrupt("snappy length mismatch");
    return output;
}

} // namespace kovra::Snappy
