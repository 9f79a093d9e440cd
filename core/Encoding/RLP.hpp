#pragma once
// Ethereum's recursive length prefix encoding (Yellow Paper, appendix B): the byte form in
// which EVM transactions are hashed, signed and broadcast. Encoder only.
#include <utility>
#include <vector>

#include "Base/Bytes.hpp"
#include "Encoding/UIntBytes.hpp"

namespace kovra {

class RLP {
public:
    static RLP bytes(Bytes value) { return RLP(std::move(value)); }
    static RLP list(std::vector<RLP> items) { return RLP(std::move(items)); }
    // The integer's minimal big-endian bytes: zero is the empty string (0x80).
    static RLP uint(const UIntBytes& value) { return RLP(value.bytes()); }

    Bytes encoded() const;

private:
    explicit RLP(Bytes value) : bytes_(std::move(value)) {}
    explicit RLP(std::vector<RLP> items) : isList_(true), items_(std::move(items)) {}

    std::size_t encodedLength() const;
    std::size_t payloadLength() const;
    void encodeInto(Bytes& out) const;

    bool isList_ = false;
    Bytes bytes_;
    std::vector<RLP> items_;
};

} // namespace kovra
