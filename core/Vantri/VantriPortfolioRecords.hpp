#pragma once
// The portfolio page's records and the readers that make them from the portal's loose JSON: a
// position may come as a flat row, as a pool of a ledger record or of a position detail, or as a
// pending row of the summary, and each figure has its own list of keys. These readers look like
// VantriData's but keep the portfolio page's own rules (no trimming of network names, "||" rather
// than "??" for strategies, days in ages). Pure; safe from any thread; nothing here throws.
//
// Times are milliseconds since 1970 as doubles, as the page passes them. A row is a Json object
// passed by pointer; a pointer that is null or to another kind of value reads as a row without
// keys.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Encoding/Json.hpp"
#include "Vantri/VantriFields.hpp"

namespace kovra::VantriPortfolio {

using Keys = std::span<const std::string_view>;

// The finite part of a number: itself when finite, else 0. Every figure a record or a result
// holds goes through it, so two huge finite figures that add up to infinity never reach a screen.
inline double finitePart(double x) { return VantriData::finiteOrZero(x); }

// One position row as the portfolio screens show it. Amounts in USD, rates in percent.
struct Position {
    double apr = 0;
    double currentValue = 0;
    double deployed = 0;
    std::optional<double> deployedScale; // the factor reconcile() scaled the row by
    std::string dex;                     // lower case
    std::string duration;                // duration() of the entry time
    std::optional<std::string> entryAt;  // as the portal sent it
    double fees = 0;
    std::string id;
    std::string network; // lower case, aliases kept as sent
    std::string pair;    // without a trailing parenthesised part; "—" when there is none
    std::string poolAddress;
    std::string source;   // lower case; "capital_safe" marks capital-safe rows
    std::string strategy; // normalizeStrategy()
    bool top = false;

    // Camel-case keys, except "pool_address"; "entryAt" null when absent; "deployedScale" only
    // when set.
    Json json() const;
    bool operator==(const Position&) const = default;
};

// The user's holding in the Brisel vault.
struct BriselSummary {
    std::optional<double> actualAprPct;
    std::optional<double> ageDays;
    std::optional<double> boosterAprPct;
    std::optional<double> boosterUsd;
    double currentValueUsd = 0;
    double returnsPct = 0;
    double returnsUsd = 0;
    double totalDepositedUsd = 0;

    // No holding: the optional figures absent, the others 0.
    static const BriselSummary empty;

    Json json() const;
    bool operator==(const BriselSummary&) const = default;
};
inline const BriselSummary BriselSummary::empty{};

// The part of the portfolio the page shows.
enum class View { ultraSafe, brisel };
std::string_view rawValue(View view);
// "ultra-safe" or "brisel"; none for any other text.
std::optional<View> view(std::string_view raw);

// The two readers of a number from a key list. Coalescing: the first key whose value is neither
// absent nor null decides, and its number is the result (0 when not finite), so a present text
// that does not parse gives 0 even when a later key holds a good number.
double coalescedNumber(const Json* row, Keys keys);
// First usable: keys whose value is absent, null, "" or not a finite number are skipped; the
// fallback when every key is.
double firstNumber(const Json* row, Keys keys, double fallback);

// The value is an object that holds the key (a null value counts).
bool own(const Json* value, std::string_view key);

// The age of an entry time: "3d 4h", "5h 12m" or "7m"; "0m" for a time in the future; "—" for no
// time or one that does not read.
std::string duration(const Json* value, double now);

// The canonical strategy id: "ultra-safe", "capital-safe", "balance-yield" or "brisel-seeker" by
// prefix, any other text lower-cased with runs of "_" and white space as "-", and "ultra-safe"
// for a falsy value.
std::string normalizeStrategy(const Json* value);

// The three figures of a position row or pool.
double pickApr(const Json* row);
double pickDeployed(const Json* row);
double pickFees(const Json* row);

// The pair text trimmed and without a trailing parenthesised part ("ETH/USDC (0.05%)" → "ETH/USDC").
std::string stripPairSuffix(const Json* value);

// Lower-cased (not trimmed) network id with the aliases arb, ethereum, mainnet, matic and op folded.
std::string canonicalNetwork(const Json* value);
std::string canonicalNetwork(std::string_view text);

Position normalizePosition(const Json* row, double now);
// A pool of a ledger record or of a position detail: its id falls back on the parent's, and the
// parent's strategy wins over the pool's own.
Position poolToPosition(const Json* pool, const Json* parent, double now);

// Summary figures in USD; an absent summary reads as empty.
double holdings(const Json* summary);
double deployedTarget(const Json* summary);
double grossDeposits(const Json* summary);

// The liquidity rows scaled down, never up, to the summary's deployed total, followed by the
// capital-safe rows; the list unchanged when nothing needs scaling.
std::vector<Position> reconcile(const std::vector<Position>& positions, const Json* summary);
// APR weighted by deployed amount; 0 without deployed capital.
double deployedWeightedApr(const std::vector<Position>& positions);

// A record marked as a ledger record that carries a "pools" array.
bool isLedgerRecord(const Json* row);
// The all-digit ids of the records that are not ledger records, in order, duplicates kept: the
// ids whose details are asked for.
std::vector<std::string> detailIds(const JsonArray& records);

// Position details by id (the text of the detail's "id").
using Details = std::unordered_map<std::string, Json>;
// The position list of a snapshot: ledger pools, then detail pools, reconciled with the summary,
// then the summary's pending rows; the first of the highest APRs carries the top mark.
std::vector<Position> positions(const Json* summary, const JsonArray& records, const Details& details, double now);

// The positions outside the Brisel vault.
std::vector<Position> ultraPositions(const std::vector<Position>& positions);

} // namespace kovra::VantriPortfolio
