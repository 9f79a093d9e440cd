#include "Network/ABI.hpp"

#include <algorithm>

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

} // namespace kovra::ABI
