#pragma once
// The part of a network switch that every EVM-style engine shares: the remembered environment
// ("activeEnvironment", an RPC URL) picks the endpoint and explorer among the target network's
// environments, and the choice is persisted as "activeNetwork" and "activeEnvironment".
#include <string>
#include <string_view>

#include "Encoding/Json.hpp"

namespace kovra {

class WalletStorage;

namespace NetworkSwitch {

struct Endpoints {
    std::string rpc;
    std::string explorer;
};

// The network's own "rpc" and "exploreruri" (each "" when not text), or, when `remembered` is not
// empty, those of the first environment (in the object's order) whose "rpc" equals it; that
// environment's "exploreruri" only when it is text.
Endpoints endpoints(const Json& network, std::string_view remembered);

// The record of `chains` a switch to `network` goes to: the first with the same chain id text when
// `network` has a "chainId", else (or when none has it) the first with the same "symbol" text (a
// missing symbol and one that is not text count as the same); none when nothing matches.
const Json* find(const JsonArray& chains, const Json& network);

// Reads the remembered environment, stores "activeNetwork" (the target unchanged) and then
// "activeEnvironment" (the chosen RPC URL), and gives the record to work on: the target with the
// chosen "rpc" and "exploreruri". Throws the storage's error; the caller then keeps its network.
Json apply(const WalletStorage& storage, const Json& target);

// The record apply() gives, without storing anything: for an engine that works on another network
// for a while (a background token load) and must leave the user's choice alone.
Json select(const WalletStorage& storage, const Json& target);

} // namespace NetworkSwitch
} // namespace kovra
