#pragma once
// Which Solana cluster a network's nodes must serve, checked once a round before a node that
// knows nothing of a pending transfer is believed: a node of another cluster (a mistyped or
// switched RPC address, devnet for mainnet) knows none of the wallet's transfers and would have
// each of them lapse. A cluster is named by its genesis hash, which the catalogue's network record
// carries ("genesisHash", ChainCatalog). An empty one, or a network without a known cluster (an
// RPC override), takes the first answer of its RPC address, stores it with that address and holds
// the address to it from then on.
#include <optional>
#include <string>
#include <string_view>

#include "Encoding/Json.hpp"

namespace kovra {

class SolanaClient;
class WalletStorage;

namespace SolanaCluster {

// The wallet storage's key of learned genesis hashes: an object from RPC address to hash.
inline constexpr std::string_view learnedKey = "solanaGenesisHashes";

// The genesis hash of a catalogue network record; "" when it carries none.
std::string expected(const Json& network);

// Why the node at `rpc` must not be believed this round, or none when it serves the expected
// cluster (the learned one when `expected` is empty). Fails closed: an unreadable answer, an
// unreadable stored hash or one that cannot be stored is a refusal too.
std::optional<std::string> refusal(SolanaClient& node, std::string_view expected, const WalletStorage& storage,
                                   const std::string& rpc);

} // namespace SolanaCluster
} // namespace kovra
