#pragma once
// The USDT a settled withdrawal pays out: a transfer of the seed's USDT on the local BNB Chain
// (chain id 56) from the chains' deployer, which holds a reserve of every seeded token, to the
// wallet. The caller keeps the hash so that one intent is never paid twice.
#include <cstdint>
#include <optional>
#include <string>

namespace kovra::standin {

class State;

namespace WithdrawPayout {

constexpr uint64_t chainId = 56;

struct Outcome {
    enum class Kind {
        noChain,  // no local BNB Chain runs (in-process test servers): nothing is paid
        notSent,  // the node refused or could not be reached: nothing went out, try again later
        mined,    // the transfer is mined and succeeded
        reverted, // the transfer is out but failed, or its receipt never came: a person looks at it
    };
    Kind kind = Kind::noChain;
    std::string hash; // the transfer's hash once sent
};

// Sends `amountUsdt` rounded to the cent to `wallet` (0x and 40 hex digits) and waits for its
// receipt. Blocks on the chain: the caller holds no lock of the state meanwhile.
Outcome pay(const State& state, const std::string& wallet, double amountUsdt);

} // namespace WithdrawPayout
} // namespace kovra::standin
