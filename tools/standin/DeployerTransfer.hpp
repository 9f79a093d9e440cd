#pragma once
// What the maker's services pay out on the local chains (swap payouts, filled orders, gas
// top-ups): the chain's coin or one of its seeded tokens, sent from the chains' deployer, which
// holds a reserve of each. A send is answered once its block is sealed, so whoever reads the
// status after it can read the balance it paid. Blocks on the chain: the caller holds no lock of
// the state meanwhile.
#include <string>
#include <string_view>

#include "Encoding/BigUInt.hpp"
#include "State.hpp"

namespace kovra::standin::DeployerTransfer {

struct Sent {
    std::string hash;
    bool succeeded = false; // mined with status 1; false also when no receipt came
};

// `token` is a token's address on the chain; empty or the zero address sends the coin. Throws
// when the node refuses the send: then nothing went out.
Sent send(const LocalChain& chain, const std::string& token, const std::string& to, const BigUInt& units);

// The chain's running token of that symbol or address (any case); null when it has none.
const LocalChain::Token* tokenWithSymbol(const LocalChain& chain, std::string_view symbol);
const LocalChain::Token* tokenAt(const LocalChain& chain, std::string_view address);

// Whether the address is the coin's zero address (or empty).
bool isCoin(std::string_view address);

} // namespace kovra::standin::DeployerTransfer
