#include "Network/ABI.hpp"

#include <algorithm>
#include <limits>

#include "Encoding/Hex.hpp"

#include "Encoding/UTF8.hpp"
#include "Network/JSONRPCClient.hpp"

namespace kovra::ABI {

namespace {

[[noreturn]] void notAString() { throw RPCError::badResponse("not an ABI string"); }

// Offsets and lengths are read from the last eight bytes of their word as a signed integer; the
// other 24 bytes are ignored, as the readers of early tokens did.
int64_t wordInt(BytesView data, std::size_t at)
{
    uint64_t value = 0;
    for (std::size_t i = at + 24; i < at + 32; ++i) value = value << 8 | data[i];
    return static_cast<int64_t>(value);
}

std::string utf8(BytesView bytes)
{
    if (!UTF8::isValid(bytes)) notAString();
    return std::string(bytes.begin(), bytes.end());
}

} // namespace

UIntBytes uint(BytesView data)
{
    if (data.size() < 32)
        throw RPCError::badResponse("expected a 32-byte word, got " + std::to_string(data.size()) + " bytes");
    return UIntBytes::fromBigEndian(data.first(32));
}

std::string string(BytesView data)
{
    if (data.size() >= 64) {
        const uint64_t size = data.size();
        int64_t offset = wordInt(data, 0);
        if (offset < 0 || static_cast<uint64_t>(offset) > size - 32) notAString();
        int64_t length = wordInt(data, static_cast<std::size_t>(offset));
        if (length < 0 || static_cast<uint64_t>(length) > size - 32 - static_cast<uint64_t>(offset)) notAString();
        return utf8(data.subspan(static_cast<std::size_t>(offset) + 32, static_cast<std::size_t>(length)));
    }
    if (data.size() == 32) {
        auto end = std::find(data.begin(), data.end(), uint8_t{0});
        return utf8(data.first(static_cast<std::size_t>(end - data.begin())));
    }
    notAString();
}

namespace {

[[noreturn]] void malformed() { throw RPCError::badResponse("malformed ABI data"); }

// A word read as a length or offset: anything above the data's size is out of range whatever it is.
std::size_t wordSize(BytesView word)
{
    for (std::size_t i = 0; i < 24; ++i)
        if (word[i] != 0) malformed();
    uint64_t value = 0;
    for (std::size_t i = 24; i < 32; ++i) value = value << 8 | word[i];
    if (value > std::numeric_limits<std::size_t>::max()) malformed();
    return static_cast<std::size_t>(value);
}

} // namespace

BytesView Reader::word(std::size_t index) const
{
    if (index >= data_.size() / 32) malformed();
    return data_.subspan(index * 32, 32);
}

UIntBytes Reader::uint(std::size_t index) const { return UIntBytes::fromBigEndian(word(index)); }

uint64_t Reader::small(std::size_t index, int bits) const
{
    const BytesView value = word(index);
    const std::size_t width = static_cast<std::size_t>(bits) / 8;
    for (std::size_t i = 0; i < 32 - width; ++i)
        if (value[i] != 0) malformed();
    uint64_t out = 0;
    for (std::size_t i = 32 - width; i < 32; ++i) out = out << 8 | value[i];
    return out;
}

std::string Reader::address(std::size_t index) const
{
    const BytesView value = word(index);
    for (std::size_t i = 0; i < 12; ++i)
        if (value[i] != 0) malformed();
    return "0x" + hex(value.subspan(12));
}

BytesView Reader::tail(std::size_t index) const
{
    const std::size_t offset = wordSize(word(index));
    if (offset > data_.size()) malformed();
    return data_.subspan(offset);
}

Bytes Reader::bytes(std::size_t index) const
{
    const BytesView rest = tail(index);
    if (rest.size() < 32) malformed();
    const std::size_t length = wordSize(rest.first(32));
    // With its padding to a whole word, as every encoder writes it: a cut value is no value.
    if (length > rest.size() - 32 || (length + 31) / 32 * 32 > rest.size() - 32) malformed();
    const BytesView value = rest.subspan(32, length);
    return Bytes(value.begin(), value.end());
}

Reader Reader::tuple(std::size_t index) const { return Reader(tail(index)); }

} // namespace kovra::ABI
