/*
 * Serialises a tree of byte strings and lists. encoded() first sizes the whole tree, then
 * encodeInto appends headers and payloads recursively to one buffer. Both steps must treat single
 * bytes and headers alike, since list headers are written from the computed sizes before their
 * items.
 */
#include "Encoding/RLP.hpp"

namespace kovra {

namespace {

constexpr uint8_t stringOffset = 0x80;
constexpr uint8_t listOffset = 0xC0;

std::size_t headerLength(std::size_t payload)
{
    return payload <= 55 ? 1 : 1 + UIntBytes(payload).bytes().size();
}

void appendHeader(Bytes& out, std::size_t payload, uint8_t offset)
{
    if (payload <= 55) {
        out.push_back(static_cast<uint8_t>(offset + payload));
        return;
    }
    // A string of 1024 bytes has the length bytes 04 00, so its header is 0x80 + 55 + 2 = 0xB9,
    // then 04 00.
    const Bytes length = UIntBytes(payload).bytes();
    out.push_back(static_cast<uint8_t>(offset + 55 + length.size()));
    out.insert(out.end(), length.begin(), length.end());
}

} // namespace

std::size_t RLP::payloadLength() const
{
    if (!isList_) return bytes_.size();
    std::size_t total = 0;
    for (const auto& item : items_) total += item.encodedLength();
    return total;
}

std::size_t RLP::encodedLength() const
{
    if (!isList_ && bytes_.size() == 1 && bytes_[0] < stringOffset) return 1;
    std::size_t payload = payloadLength();
    return headerLength(payload) + payload;
}

void RLP::encodeInto(Bytes& out) const
{
    if (!isList_) {
        // One byte below 0x80 is its own encoding; an empty string still gets the header 0x80.
        if (bytes_.size() != 1 || bytes_[0] >= stringOffset) appendHeader(out, bytes_.size(), stringOffset);
        out.insert(out.end(), bytes_.begin(), bytes_.end());
        return;
    }
    appendHeader(out, payloadLength(), listOffset);
    for (const auto& item : items_) item.encodeInto(out);
}

Bytes RLP::encoded() const
{
    Bytes out;
    out.reserve(encodedLength());
    encodeInto(out);
    return out;
}

} // namespace kovra
