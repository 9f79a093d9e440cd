#pragma once
// The deposit engine's fixed catalogue (networks, strategies, canonical and extra deposit tokens,
// token colours and names), the records every deposit step passes around, and the three token
// amount texts. Tables are built once on first use and read-only afterwards: safe from any thread.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Encoding/Json.hpp"

namespace kovra::VantriNewPosition {

struct Network {
    std::string color; // "#" and six hex digits
    std::string id;    // the network key: "eth", "bsc", …
    std::string name;
    std::string shortName;
    bool operator==(const Network&) const = default;
};

struct Strategy {
    double apy = 0;          // percent, for the weighted target APR
    std::string backendMode; // the portal's name of the strategy
    std::string color;
    std::string desc;
    bool bolt = false;
    std::string id; // key in an allocation map
    std::string name;
    std::optional<std::string> note;
    int risk = 0;
    bool soon = false; // listed only: never selectable, summed or planned
    bool operator==(const Strategy&) const = default;
};

// One token on one network that the user may deposit.
struct Asset {
    std::string address;
    bool briselOnly = false;
    double balance = 0;    // token units
    double balanceUsd = 0;
    // The configuration's chain id (the Tolk entry, collateral); none or 0 means the network's.
    std::optional<int64_t> chainId;
    std::optional<std::string> custodyAddress;
    double decimals = 0;
    std::optional<std::string> depositMethod; // "transfer" for collateral
    bool isCollateral = false;
    bool isNative = false;
    bool isStable = false; // a dollar stable coin: its token amount is its USD amount
    std::string networkId;
    std::string symbol;
    std::string tokenId; // the lower-cased symbol
    std::optional<std::string> venue;
    Network network;        // set by resolveAsset; until then the first network
    std::string tokenColor; // set by resolveAsset
    std::string tokenName;  // set by resolveAsset
    bool operator==(const Asset&) const = default;
};

// What an amount preset button puts in: a share of the balance, or all of it.
struct Preset {
    enum class Kind { percent, max };
    Kind kind = Kind::max;
    double percent = 0; // 25 is a quarter; only for Kind::percent
    static Preset share(double percent) { return {Kind::percent, percent}; }
    static Preset all() { return {Kind::max, 0}; }
    bool operator==(const Preset& other) const
    {
        return kind == other.kind && (kind == Kind::max || percent == other.percent);
    }
};

// One strategy line of an allocation plan.
struct PlanItem {
    double amount = 0; // USD, rounded to 6 decimals
    std::string label; // the strategy's name
    std::string mode;  // the strategy's backend mode
    double pct = 0;
    bool operator==(const PlanItem&) const = default;
    // Exactly "amount", "label", "mode" and "pct".
    Json json() const;
};

// The Ulvar network's chain id from the bundle settings ("ulvarChainId"); 0 when it has none.
int64_t ulvarChainId();

const std::vector<Network>& networks();
const std::map<std::string, int64_t, std::less<>>& networkChainIds();
const std::vector<Strategy>& strategies();
const std::vector<Strategy>& activeStrategies();
const std::vector<Strategy>& soonStrategies();
const std::map<std::string, double, std::less<>>& defaultAllocations();
const std::map<std::string, std::string, std::less<>>& canonicalTokenByChain();
// Strategy mode → network key → token: overrides canonicalTokenByChain for that mode.
const std::map<std::string, std::map<std::string, std::string, std::less<>>, std::less<>>& canonicalTokenByStrategyChain();
inline constexpr bool extraDepositTokensEnabled = true;
const std::map<std::string, std::vector<std::string>, std::less<>>& extraDepositTokensByChain();
// Keyed by token id; "#6B7385" without a row.
std::string tokenColor(std::string_view tokenId);
// Keyed by symbol (exactly); the symbol itself without a row, "Binance USD" for an empty one.
std::string tokenName(std::string_view symbol);

// JS.string of (value || ""), trimmed, lower-cased, "-" → "_": "Brisel-Seeker " → "brisel_seeker".
std::string normStrategyMode(const Json* value);
// The address is the network's canonical deposit token (the mode's own when it has one there);
// letter case ignored.
bool isCanonicalDepositToken(std::string_view chain, const Json* address, const Json* strategyMode = nullptr);
bool isEnabledExtraDepositToken(std::string_view chain, const Json* address);

// Stable (or unsaid): 2 decimals. Otherwise 0 → "0", ≥ 1000 → 2, ≥ 1 → 4, else 6 without
// trailing zeros. Falsy values read 0; a value that is no number gives "NaN".
std::string fmtTokenAmount(const Json* value, std::optional<bool> isStable = std::nullopt);
// Grouped with "," and fixed decimals; a value that is not a finite number reads 0.
std::string fmtGrouped(const Json* value, int decimals);
// Stable (or unsaid): grouped with 2 decimals; otherwise fmtTokenAmount's non-stable text.
std::string fmtTokenDisplay(const Json* value, std::optional<bool> isStable = std::nullopt);

} // namespace kovra::VantriNewPosition
