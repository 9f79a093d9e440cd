/*
 * Turns the bundle's settings into ones that reach nothing beyond this machine. make works on a
 * copy: it first parks every address at an origin where nothing listens, then overwrites the
 * settings it knows with the services, nodes and contracts of Targets, and last scans the result
 * and throws if an outside address is left. Because parking comes first, a setting that no later
 * step handles ends up unreachable rather than live. addSeedSettings fills Targets from the seed,
 * so it has to run before make reads them.
 */
#include "LocalSettings.hpp"

#include <charconv>

#include "Base/Error.hpp"
#include "DeBridgeRoutes.hpp"
#include "Loopback.hpp"

namespace kovra::standin::LocalSettings {
namespace {

// The setting naming each service's origin, and the path below it.
struct ServiceSetting {
    const char* setting;
    const char* service;
    // Appended to the origin as it stands, so it is either empty or begins with a slash.
    const char* path;
};
// A row takes effect only when the bundle has the setting. With the maker service at origin O,
// featureFlagsURL becomes O/config/flags.json.
constexpr ServiceSetting serviceSettings[] = {
    {"vantriWebOrigin", "portal", ""}, {"makerApiOrigin", "maker", ""},       {"coingeckoBase", "prices", ""},
    {"tokenLogoRoot", "images", "/logos/"}, {"chainIconHost", "images", ""}, {"chainlistBase", "images", ""},
    {"makerPlayApiOrigin", "play", ""},     {"debridgeApiBase", "debridge", ""},
    {"featureFlagsURL", "maker", "/config/flags.json"}, {"backupServerURL", "maker", "/api/v1/backups"},
    {"p2pApiOrigin", "market", ""},         {"webWalletOrigin", "portal", ""},
};

// The address with its scheme and authority replaced by the origin.
std::string moved(const std::string& address, const std::string& origin)
{
    // The text must contain "://", which park checks before it calls this; the search for the path
    // starts behind it, so the scheme's own slashes are not taken for the path.
    auto scheme = address.find("://");
    auto path = address.find_first_of("/?#", scheme + 3);
    return origin + (path == std::string::npos ? std::string() : address.substr(path));
}

// Every address left in the value goes nowhere.
void park(Json& value, const std::string& nowhere)
{
    if (const std::string* text = value.string()) {
        if (Loopback::looksLikeAddress(*text)) value = Json(moved(*text, nowhere));
    } else if (JsonArray* items = value.array()) {
        for (Json& item : *items) park(item, nowhere);
    } else if (JsonObject* members = value.object()) {
        // The loop sees each member as const, so the value is looked up again by its key to be
        // changed in place. Names are not moved: one that holds an outside address is left for
        // firstOutside to refuse at the end of make.
        for (const auto& member : *members) park(*members->find(member.key), nowhere);
    }
}

// A service without an entry gives the dead origin instead of an error, so its settings stay
// unreachable.
std::string origin(const Targets& targets, const std::string& service)
{
    auto found = targets.services.find(service);
    return found == targets.services.end() ? targets.nowhere : found->second;
}

// Points every environment's "rpc" of a network record at the node.
void pointAt(Json& network, const std::string& node, bool mainnetOnly)
{
    if (!network.isObject()) return;
    for (const auto& member : *network.object()) {
        Json& environment = *network.find(member.key);
        // With mainnetOnly the other environments keep the address that park gave them.
        if (!environment.isObject() || (mainnetOnly && member.key != "Mainnet")) continue;
        // Replaces an existing text only; an environment without an "rpc" gains none.
        if (const Json* rpc = environment.find("rpc"); rpc && rpc->string()) environment.set("rpc", node);
    }
}

} // namespace

// A seed value left empty adds nothing, so make keeps what the bundle has there. Call it once per
// Targets: the deposit addresses are appended to a list, while the other values are assigned.
void addSeedSettings(const Seed& seed, Targets& targets)
{
    if (!seed.tesmo.stakeDeposit.empty()) targets.settings["tesmoStakeDepositAddress"] = seed.tesmo.stakeDeposit;
    if (!seed.market.collectionWallet.empty()) targets.settings["p2pCollectionWallet"] = seed.market.collectionWallet;
    // The pool factory alone decides whether the Pyrin contracts are taken; the router and fee
    // manager go along with it.
    if (!seed.pyrin.poolFactory.empty()) targets.pyrin = seed.pyrin;
    const SeedSwapBackend& swap = seed.swapBackend;
    if (!swap.custodyWallet.empty()) targets.settings["dexCustodyWallet"] = swap.custodyWallet;
    for (const std::string& address : {swap.custodyWallet, swap.depositSigner})
        if (!address.empty()) targets.wulvarDeposits.push_back(address);
    // WUlvar swaps over deBridge deliver the Ulvar coin's Ethereum token that deBridge's list names.
    if (auto ethereum = seed.debridge.tokens.find(1); ethereum != seed.debridge.tokens.end() && ethereum->second.isObject())
        for (const auto& member : *ethereum->second.object())
            if (const Json* symbol = member.value.find("symbol"); symbol && symbol->string() && *symbol->string() == "ULVAR")
                targets.settings["ulvarEthTokenAddress"] = member.key;
}

// Later steps overwrite earlier ones, so their order matters: parking, services, the targets' own
// settings, then contract lists and nodes.
Json make(const Json& bundle, const Targets& targets)
{
    if (!bundle.isObject()) throw Error("the bundle settings are not a JSON object");
    Json settings = bundle;
    // Has to come before the replacements below, since it would move the local origins to nowhere
    // as well.
    park(settings, targets.nowhere);
    for (const auto& entry : serviceSettings)
        if (settings.find(entry.setting)) settings.set(entry.setting, origin(targets, entry.service) + entry.path);
    // Unlike the service settings, these are added even when the bundle lacks them.
    for (const auto& [setting, value] : targets.settings) settings.set(setting, value);
    if (!targets.wulvarDeposits.empty()) {
        JsonArray deposits;
        for (const std::string& address : targets.wulvarDeposits) deposits.emplace_back(address);
        settings.set("wulvarDepositAddresses", Json(std::move(deposits)));
    }
    if (targets.pyrin)
        settings.set("pyrinDexFallback", Json::objectOf({{"router", Json(targets.pyrin->router)},
                                                         {"poolFactory", Json(targets.pyrin->poolFactory)},
                                                         {"feeManager", Json(targets.pyrin->feeManager)}}));
    // Prepared actions call only the vaults deployed here; each chain keeps the bundle's fee bound.
    for (const auto& [chainId, vault] : targets.vaults) {
        Json* vaults = settings.find("vantriVaults");
        Json* entry = vaults ? vaults->find(std::to_string(chainId)) : nullptr;
        // A chain the bundle does not list is refused rather than added, because its fee bound can
        // come only from the bundle.
        if (!entry || !entry->isObject())
            throw Error("vantriVaults: the bundle settings allow no vault on chain " + std::to_string(chainId));
        entry->set("contracts", Json(JsonArray{Json(vault)}));
    }

    // Stays 0 when the setting is missing or no whole number; then no seeded chain counts as the
    // Ulvar chain unless its id is 0.
    uint64_t ulvarChainId = 0;
    if (const Json* id = settings.find("ulvarChainId")) ulvarChainId = id->exactUInt64().value_or(0);
    // deBridge's answers may name only the DLN stub that each local EVM chain runs.
    if (!targets.chains.empty()) {
        // Built from nothing, so chains of the bundle's own list that are not seeded drop out.
        // Seeded chains 1, 56 and the Ulvar chain give two entries.
        Json contracts = Json::emptyObject();
        for (const auto& [chainId, node] : targets.chains)
            if (chainId != ulvarChainId)
                contracts.set(std::to_string(chainId), Json(JsonArray{Json(std::string(DeBridgeRoutes::dlnStub))}));
        settings.set("debridgeContracts", contracts);
    }
    const bool ulvarSeeded = targets.chains.count(ulvarChainId) > 0;
    const std::string ulvarNode = origin(targets, "ulvar") + "/";

    Json* networks = settings.find("networks");
    if (Json* evm = networks ? networks->find("EVM") : nullptr; evm && evm->isObject()) {
        for (const auto& member : *evm->object()) {
            uint64_t chainId = 0;
            auto [end, error] = std::from_chars(member.key.data(), member.key.data() + member.key.size(), chainId);
            // The whole key must be a decimal number: "56" is a chain id, while "56x" stops at the
            // x and is skipped, so that network stays parked.
            if (error != std::errc() || end != member.key.data() + member.key.size()) continue;
            auto node = targets.chains.find(chainId);
            if (node == targets.chains.end()) continue;
            // The Ulvar chain is reached through the Ulvar node, as on the real network.
            pointAt(*evm->find(member.key), chainId == ulvarChainId ? ulvarNode : node->second, false);
        }
    }
    if (Json* ulvar = networks ? networks->find("Ulvar") : nullptr; ulvar && ulvar->isObject() && ulvarSeeded)
        for (const auto& member : *ulvar->object()) pointAt(*ulvar->find(member.key), ulvarNode, true);

    if (Json* solana = networks ? networks->find("NON-EVM") : nullptr; solana && solana->isObject() && !targets.solana.empty())
        for (const auto& member : *solana->object()) {
            Json& network = *solana->find(member.key);
            pointAt(network, targets.solana, false);
            // The local node's genesis is its own: learned from its first answer, not mainnet's.
            if (network.isObject()) network.set("genesisHash", "");
        }

    // Covers what was put in after parking too, such as a service origin or node handed over in
    // Targets.
    if (auto outside = Loopback::firstOutside(settings, "settings"))
        throw Error(*outside + ": an address outside this machine");
    return settings;
}

} // namespace kovra::standin::LocalSettings
