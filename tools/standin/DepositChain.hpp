#pragma once
// What the deposit routes read from the local chains: the seeded tokens as they run, and the
// transactions the wallet reports, checked as the portal would before it credits anything.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Encoding/BigUInt.hpp"
#include "Encoding/Json.hpp"
#include "Router.hpp"
#include "Seed.hpp"

namespace kovra::standin {
class State;
}

namespace kovra::standin::DepositChain {

// A seeded token as it runs on its local chain: its address and node are empty while the chain is
// not up.
struct LiveToken {
    std::string symbol;
    int decimals = 18;
    std::string address;
    std::string rpc;
};

// The seeded token of that symbol on the chain; none when the seed has none.
std::optional<LiveToken> liveToken(const State& state, uint64_t chainId, const std::string& symbol);
// The seeded token at that address on the running chain (any case); none otherwise.
std::optional<LiveToken> liveTokenAt(const State& state, uint64_t chainId, const std::string& address);

// One JSON-RPC call on a session of its own, so no connection to the node outlives the request.
Json rpc(const std::string& node, std::string_view method, JsonArray params);

// What a record route expects of the transaction the wallet reports.
struct Expected {
    std::string route;        // the route whose kept requests must not name the hash yet; empty: no check
    std::string hashField;    // the body member that carries the hash on that route
    std::string to;           // the contract called
    std::string signature;    // the call, whose selector opens the input
    std::string failedText;   // the refusal of a reverted transaction
    std::string wrongTarget;  // … of a transaction to another contract
    std::string wrongCall;    // … of another call
    std::string unminedText = "Transaction not found on chain";
    // The wallet may report as soon as the node took the transaction; like the portal, the route
    // waits up to 2 s for it to be mined before calling it unknown (0: answer at once).
    int waitTenths = 20;
};

// The lower-case input of the mined transaction from the wallet that the hash names; none after
// the refusal was answered (400; 409 for a hash the route took before; 503 without the chain).
std::optional<std::string> minedCall(Exchange& exchange, const std::string& wallet, uint64_t chainId,
                                     const std::string& hash, const Expected& expected);

// The dollars of a mined intake-router deposit call (its input), at the seed's prices: its token
// (the chain's native coin for the zero address) and units. None when it moved no token the portal
// prices.
std::optional<double> routerDepositUsd(const State& state, uint64_t chainId, const std::string& input);
// The dollars of `units` of a token (lower case; the zero address for the chain's native coin)
// at the seed's prices; none for a token the portal does not price or no units.
std::optional<double> tokenUsd(const State& state, uint64_t chainId, const std::string& token, const BigUInt& units);

// Lower case of a JSON text; empty for anything else.
std::string lowerText(const Json* value);

// Keeps what a route received, for the control route.
void keep(Exchange& exchange, const std::string& route, const std::string& wallet);

// The intake chain of a portal network key; none when the intake has none.
const SeedIntakeChain* intakeChain(const State& state, std::string_view name);
// The chain of a portal network key: an intake chain's, the Brisel hub's, or the Tolk entry's for
// "ulvar"; 0 for none.
uint64_t chainIdOf(const State& state, const std::string& key);
// The deposit token of a Brisel direct deposit on that network key (the hub's, the Tolk entry's,
// or the intake chain's canonical token); none for an unknown key.
std::optional<LiveToken> briselToken(const State& state, const std::string& key);

} // namespace kovra::standin::DepositChain
