#pragma once
// The call data and the answer of Multicall3's aggregate3((address,bool,bytes)[]): many contract
// reads in one eth_call, each allowed to fail on its own.
#include <string>
#include <vector>

#include "Base/Bytes.hpp"

namespace kovra {

struct Multicall3Call {
    std::string target; // "0x" optional, 40 hex digits of either case
    Bytes data;
};

struct Multicall3Result {
    bool success = false;
    Bytes data;
    bool operator==(const Multicall3Result&) const = default;
};

namespace ABI {

// Selector 0x82ad56cb and the calls, every allowFailure flag true. Throws
// SigningError(invalidAddress) with the target for a target that is no 40-digit hex address.
Bytes aggregate3(const std::vector<Multicall3Call>& calls);

// The results in call order. Throws RPCError badResponse "short aggregate3 result" for an answer
// whose offsets, lengths or count run past its end or overflow.
std::vector<Multicall3Result> decodeAggregate3(BytesView answer);

} // namespace ABI
} // namespace kovra
