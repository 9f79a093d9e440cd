#pragma once
// The bundle settings the application runs with beside the stand-in: the layout of
// config/bundle.json (which is never changed) with every address moved onto this machine —
//   "vantriWebOrigin" → the portal service, "makerApiOrigin" → the maker service,
//   "makerPlayApiOrigin" → the play service, "debridgeApiBase" → the debridge service,
//   "coingeckoBase" → the prices service, "tokenLogoRoot" and "chainIconHost" → the images service,
//   each seeded EVM chain's RPC → its local node (the Ulvar chain's, and the Ulvar network's
//   Mainnet, → the stand-in's Ulvar node), every environment of the Solana network → the local
//   Solana node, the seed's token settings → the deployed addresses, the seeded vault → the only
//   contract that prepared actions on its chain may call (that chain's fee bound kept), the Pyrin
//   contracts deployed on the Ulvar chain → the only ones the swap engine accepts, the DLN stub on
//   each seeded EVM chain → the only contract deBridge's answers may name there, and every
//   other address
//   (other networks, explorers, the update feed, settings added later) → a loopback port where
//   nothing listens, its path kept.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Encoding/Json.hpp"
#include "Seed.hpp"

namespace kovra::standin::LocalSettings {

struct Targets {
    std::map<std::string, std::string> services; // service name → origin ("http://127.0.0.1:PORT")
    std::map<uint64_t, std::string> chains;      // seeded chain id → its node
    std::map<std::string, std::string> settings; // setting → value (deployed token addresses)
    std::map<uint64_t, std::string> vaults;      // chain id → the mock vault deployed there
    std::optional<SeedPyrin> pyrin;              // the Pyrin contracts: "pyrinDexFallback"
    std::vector<std::string> wulvarDeposits;     // "wulvarDepositAddresses": custody wallet, deposit signer
    std::string solana;                          // the local Solana node; empty: none
    std::string nowhere;                         // an origin where nothing listens
};

// The settings the seed itself gives (the Tesmo stake deposit wallet, the Pyrin contracts).
void addSeedSettings(const Seed& seed, Targets& targets);

// The settings for these targets. Throws Error naming the setting when an address outside this
// machine would remain, or when a vault's chain has no entry in the bundle's vault settings.
Json make(const Json& bundle, const Targets& targets);

} // namespace kovra::standin::LocalSettings
