#pragma once
// The later settling of the wallet's own transfers that the history holds as "pending" (a send
// whose confirmation did not come within its own wait): each one is looked up on its network
// through the account's engine and, once the chain has decided, stored as "confirmed" or
// "failed". A lookup that fails leaves its record pending for the next round; a history that
// cannot be read is left as it is. Blocks on the network: run it on a worker.
#include <chrono>
#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "Encoding/Json.hpp"

namespace kovra {

class Clock;
class TransactionStore;
class WalletEngine;

namespace PendingTransfers {

struct Outcome {
    std::size_t settled = 0;    // records now "confirmed" or "failed"
    std::size_t pending = 0;    // still pending after the round, failed lookups included
    std::size_t unanswered = 0; // lookups (or the history write) that failed
    std::size_t undecided = 0;  // found lapsed but sent too long ago to judge: kept pending
    bool operator==(const Outcome&) const = default;
};

// Which record of the history a transfer is: its "id" and "hash" ("" where not a text).
using Key = std::pair<std::string, std::string>;
Key keyOf(const Json& record);

// Transfers a round found lapsed (unknown to their node past the point where they could land) and
// left pending, each by its record's key.
using Lapsed = std::set<Key>;

// What one round did.
struct Round {
    Outcome outcome;
    // Found lapsed in this round, or in `earlier` and not answered in this one: what the next
    // round is given as `earlier`.
    Lapsed lapsed;
    // The records the round settled, as stored.
    JsonArray settled;
};

// How long after its send a transfer's node is still believed when it knows nothing of it. Nodes
// forget old transactions: a Solana RPC node without a long-term store keeps about two days of
// ledger (the status cache alone about two minutes), an EVM node's transaction index may cover
// far less than geth's year. A transfer that landed before what its node keeps would read as
// lapsed; past this window it stays pending instead, for a receipt or status to settle it.
inline constexpr std::chrono::hours judgeWindow{24};

// Whether a record sent at its "timestamp" (milliseconds) is recent enough, at `now`, for its
// node's word that it is unknown to count; one without a readable time never is. A time ahead of
// `now` (the clock was set back) counts only within the same window.
bool judgeable(const Json& record, std::chrono::system_clock::time_point now);

// The transfer records ("transfer-native-token", "transfer-token") of "txStatus" "pending" with a
// hash, sent from `from` (letter case ignored) on networks of that "networkType", in stored order.
JsonArray list(const TransactionStore& store, std::string_view from, std::string_view networkType);

// Looks up every pending transfer of the engine's account on a network the engine offers (its
// own, else a clone on the record's chain id; records of other networks are left out), one round
// of lookups per network, and stores the new statuses and what the lookups learned, only on
// records that are still pending. A lapsed transfer is stored as "failed" only when it is among
// `earlier`, found lapsed by an earlier round: the caller spaces the rounds, so that one node's
// passing word (a lagging backend behind a load balancer) never fails a transfer. A lapsed
// transfer that is not judgeable at `clock`'s time is neither remembered nor failed.
Round settle(WalletEngine& engine, const TransactionStore& store, const Clock& clock, const Lapsed& earlier = {});

} // namespace PendingTransfers
} // namespace kovra
