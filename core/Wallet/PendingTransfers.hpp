#pragma once
// The later settling of the wallet's own transfers that the history holds as "pending" (a send
// whose confirmation did not come within its own wait): each one is looked up on its network
// through the account's engine and, once the chain has decided, stored as "confirmed" or
// "failed". A lookup that fails leaves its record pending for the next round; a history that
// cannot be read is left as it is. Blocks on the network: run it on a worker.
#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "Encoding/Json.hpp"

namespace kovra {

class TransactionStore;
class WalletEngine;

namespace PendingTransfers {

struct Outcome {
    std::size_t settled = 0;    // records now "confirmed" or "failed"
    std::size_t pending = 0;    // still pending after the round, failed lookups included
    std::size_t unanswered = 0; // lookups (or the history write) that failed
    bool operator==(const Outcome&) const = default;
};

// Transfers a round found lapsed (unknown to their node past the point where they could land) and
// left pending, each as its record's "id" and "hash".
using Lapsed = std::set<std::pair<std::string, std::string>>;

// What one round did.
struct Round {
    Outcome outcome;
    // Found lapsed in this round, or in `earlier` and not answered in this one: what the next
    // round is given as `earlier`.
    Lapsed lapsed;
    // The records the round settled, as stored.
    JsonArray settled;
};

// The transfer records ("transfer-native-token", "transfer-token") of "txStatus" "pending" with a
// hash, sent from `from` (letter case ignored) on networks of that "networkType", in stored order.
JsonArray list(const TransactionStore& store, std::string_view from, std::string_view networkType);

// Looks up every pending transfer of the engine's account on a network the engine offers (its
// own, else a clone on the record's chain id; records of other networks are left out), one round
// of lookups per network, and stores the new statuses and what the lookups learned, only on
// records that are still pending. A lapsed transfer is stored as "failed" only when it is among
// `earlier`, found lapsed by an earlier round: the caller spaces the rounds, so that one node's
// passing word (a lagging backend behind a load balancer) never fails a transfer.
Round settle(WalletEngine& engine, const TransactionStore& store, const Lapsed& earlier = {});

} // namespace PendingTransfers
} // namespace kovra
