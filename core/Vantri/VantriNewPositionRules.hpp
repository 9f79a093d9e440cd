#pragma once
// The new-position page's rules: which assets may be deposited with which balances, how they are
// decorated, preselected and filtered, USD and token conversions, the amount bounds and their
// messages, presets, the deposit button, and the allocation plan a deposit run executes. Pure and
// total: malformed configuration and balances take the defaults, and entries that fail a test are
// left out.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Encoding/Json.hpp"
#include "Vantri/VantriNewPositionCatalogue.hpp"

namespace kovra::VantriNewPosition {

using Balances = std::map<std::string, Json, std::less<>>;        // network key → {"chain", "tokens"}
using Allocations = std::map<std::string, double, std::less<>>;   // strategy id → percent

// The list of chain entries keyed by "chain" (truthy ones only; the later of two wins).
Balances balancesByChain(const Json* value);
// The supported stable tokens of every chain, the Brisel Ulvar Tolk entry, then the collateral
// assets. None for an absent configuration. An entry whose chain id is no usable integer is left
// out. "enabled" is read loosely, as the portal sends it: the text "false" counts as enabled.
std::vector<Asset> supportedAssets(const Json* config, const Balances& balances);
// The first asset of that token and network, decorated with its network row, colour and name.
std::optional<Asset> resolveAsset(const std::vector<Asset>& assets, std::string_view tokenId, std::string_view networkId);
// The largest positive USD balance, else USDT on BNB Chain, else the first asset.
std::optional<Asset> pickDefaultAsset(const std::vector<Asset>& assets);
// Assets whose symbol, token name or network name holds the query (lower-cased, not trimmed),
// largest token balance first.
std::vector<Asset> filterPickerRows(const std::vector<Asset>& assets, std::string_view query);

double unitPriceUsd(const std::optional<Asset>& asset);
double tokensForUsd(const std::optional<Asset>& asset, const Json* usd, const Json* unitPrice,
                    const std::optional<std::string>& exactTokens = std::nullopt);

struct Bounds {
    double maxD = 0; // infinity: no maximum
    double minD = 0;
};
// Note the order: the minimum comes first, the result holds the maximum first.
Bounds resolveBounds(const Json* min, const Json* max);
// The fallback only without the key; a present maximum that is not a positive number means none.
double maxDeposit(const Json& config, double fallback);
std::string defaultAmount(const Json* value);

std::string amountBoundMessage(double amountUsd, const Asset& asset, bool haveTokenView, double maxD, double minD,
                               double tokenAmount);

struct PresetAmount {
    std::string amount; // the USD text of the amount field
    std::optional<std::string> exactTokens;
    bool operator==(const PresetAmount&) const = default;
};
std::optional<PresetAmount> applyPreset(const Asset& asset, const Preset& preset, double price, double maxD);

struct Cta {
    bool canDeposit = false;
    std::string label;
    double tokensNum = 0;
};
Cta summaryCta(std::optional<double> allocSumPct, std::string_view amount, const std::optional<Asset>& asset, bool paused,
               bool submitting, const Json* tokenAmount);

// ECMAScript parseFloat, with NaN read as 0 (infinities stay).
double parseFloat(std::string_view text);

Allocations selectStrategy(Allocations allocations, std::string_view id);
double allocationSum(const Allocations& allocations);
std::vector<PlanItem> allocationPlan(double total, const Allocations& allocations);
double weightedTargetApr(const Allocations& allocations);

// The sample data of preview mode: one chain, BNB Chain's USDT with 500 held.
const Json& previewConfig();
const Balances& previewBalances();

} // namespace kovra::VantriNewPosition
