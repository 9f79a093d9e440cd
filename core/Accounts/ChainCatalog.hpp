#pragma once
// The wallet's built-in knowledge of networks: for each account type ("EVM", "Ulvar", "NON-EVM")
// the networks an account of that type can use, and one icon per account type. The document is
// part of the program (ChainCatalogDocument.inc) and is completed once, on first use, with the
// configuration values of the bundle settings:
//
//   "ulvarChainId"  : integer, the Ulvar network's EVM chain id (the EVM list's first record)
//   "chainIconHost" : text, origin of the public chain-icon service; icon paths starting with
//                     "/" are placed on it
//   "networks"      : { "<account type>" : { "<chain id as decimal text>" : {
//                         "explorer" : origin (optional; the network's own explorer host),
//                         "genesisHash" : text (optional; Solana networks only, see below),
//                         "<environment>" : { "rpc" : URL, "explorer" : origin }, … } } }
//
// e.g. "networks": {"EVM": {"137": {"Mainnet": {"rpc": "https://polygon-rpc.com",
// "explorer": "https://polygonscan.com"}}}}. The explorer paths are fixed by the document ("/tx/",
// and Ulvar's "/explorer/tx/", "/testnet-explorer/tx/", "/devnet-explorer/tx/"); an environment
// without its own "explorer" takes the network's. A record's top-level "rpc" is its Mainnet one,
// its top-level explorer is on the network's "explorer" origin, else on the Mainnet one. A
// missing or non-text value leaves that URL empty. An endpoint that needs an access credential
// (the default Solana provider's key sits in its URL path) is configured whole here, never in code.
// A Solana record carries the "genesisHash" of the cluster its nodes must serve (SolanaCluster):
// the document's is mainnet-beta's; a text setting replaces it, and "" has the cluster learned
// from the first node asked.
//
// The user's own EVM networks and RPC overrides are settings of the settings file; evmChains
// folds them into the EVM list. Everything here is safe from any thread.
#include <map>
#include <string>
#include <string_view>

#include "Encoding/Json.hpp"

namespace kovra {

class WalletStorage;

namespace ChainCatalog {

// Chain id text → {"rpc": URL, "exploreruri": base (optional)}.
using RpcOverrides = std::map<std::string, std::map<std::string, std::string, std::less<>>, std::less<>>;

// {"icons": {type: icon}, "chains": {type: [network record]}}, built from the bundle settings
// once per process.
const Json& document();
// Type → array of network records.
const JsonObject& chains();
// The records of a type; empty for a type the catalogue does not have.
const JsonArray& chains(std::string_view type);
// Type → icon text.
const JsonObject& accountIcons();
// The icon of a type, or empty text.
std::string accountIcon(std::string_view type);

// The document completed with the given settings object (what document() does once with the
// bundle's).
Json build(const Json& settings);

// The built-in EVM records with the overrides applied, then the custom networks as they stand.
JsonArray evmChains(const JsonArray& customNetworks, const RpcOverrides& overrides);

// The stored "customNetworks" and "networkRpcOverrides". A value of any other shape than an
// array of objects, or an object of objects of texts, counts as none (a single wrong member too).
JsonArray customNetworks(const Json* stored);
RpcOverrides rpcOverrides(const Json* stored);
JsonArray customNetworks(const WalletStorage& storage);
RpcOverrides rpcOverrides(const WalletStorage& storage);
// evmChains over the two stored settings.
JsonArray evmChains(const WalletStorage& storage);

} // namespace ChainCatalog
} // namespace kovra
