#pragma once
// Decoders of contract data: the two shapes the wallet reads from ERC-20 getters, and a reader of
// the arguments of call data that others wrote for the wallet to sign.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Base/Bytes.hpp"
#include "Encoding/UIntBytes.hpp"

namespace kovra::ABI {

// The first 32-byte word as an unsigned integer; later bytes are ignored. Shorter data throws
// RPCError "expected a 32-byte word, got N bytes".
UIntBytes uint(BytesView data);

// A dynamic `string` (64 bytes or more: offset word, length word, bytes), or a bytes32 text of
// exactly 32 bytes cut at its first zero byte. Anything else, or text that is not UTF-8, throws
// RPCError "not an ABI string".
std::string string(BytesView data);

// A bounds-checked reader of ABI-encoded values: a call's arguments after its selector, or a
// tuple's. Offsets and lengths come from whoever wrote the data; each is checked against the data
// before anything is read or allocated, so short data, offsets out of range and huge lengths fail
// with RPCError "malformed ABI data" and never read past the end.
class Reader {
public:
    explicit Reader(BytesView data) : data_(data) {}

    // The head word at `index`.
    BytesView word(std::size_t index) const;
    UIntBytes uint(std::size_t index) const;
    // A uintN word (N ≤ 64) whose value must fit in N bits, as a strict decoder reads it.
    uint64_t small(std::size_t index, int bits) const;
    // An address word: twelve zero bytes, then the address; "0x" and 40 lower-case hex digits.
    std::string address(std::size_t index) const;
    // A dynamic `bytes` value whose offset sits at `index`.
    Bytes bytes(std::size_t index) const;
    // A dynamic tuple whose offset sits at `index`; its own offsets count from its start.
    Reader tuple(std::size_t index) const;

private:
    BytesView tail(std::size_t index) const;
    BytesView data_;
};

} // namespace kovra::ABI
