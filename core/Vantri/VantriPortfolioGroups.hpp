#pragma once
// The derived views of the portfolio's positions: pool groups (one row per pair, network and
// exchange, with its positions as child rows), the APR rules of the pools table, the strategy
// cards and the inputs of the agent-maturity card. Pure; the tables are built once; safe from any
// thread.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "Encoding/Json.hpp"
#include "Vantri/VantriPortfolioRecords.hpp"
#include "Vantri/VantriTexts.hpp"

namespace kovra::VantriPortfolio {

struct GroupRow {
    Position position;
    std::string rowId; // "key:id:index", the index standing in for an empty id
    std::size_t place = 0; // the position's index in the list the groups were made of
};

// One row of the pools table.
struct Group {
    double apr = 0; // deployed-weighted; 0 when nothing is deployed
    double deployed = 0;
    std::string dex;
    double fees = 0;
    std::string id; // "pair|network|dex", the network folded by canonicalNetwork()
    std::string network; // the first position's own text
    std::string pair;
    std::vector<GroupRow> positions; // largest deployed first
    std::string strategy;
    bool top = false; // any of the positions carries the top mark

    // The group's fields; "positions" holds each position's json() with "_rowId".
    Json json() const;
    bool operator==(const Group& other) const { return json() == other.json(); }
};

// Groups by pair, network and exchange, largest deployed first: amounts within 0.000001 of each
// other count as equal and go by fees, largest first, and then keep their order.
std::vector<Group> groups(const std::vector<Position>& positions);

// What refreshFigures() did.
enum class Refresh {
    same,      // the new positions are the old ones: nothing changed
    inPlace,   // figures moved; the groups kept their order
    reordered, // figures moved and the groups stand in a new order
    regroup,   // the positions differ in more than figures: nothing changed, make groups() again
};

// Brings `positions`, and `found` that groups() made of them, to `next` when only figures moved:
// the same count and, at every index, the same id, pair, network, exchange and strategy. Then the
// groups and their rows keep their ids, only the positions that changed are copied, only the groups
// that hold one are summed again, and `found` is what groups(next) gives, to the bit and in its
// order.
Refresh refreshFigures(std::vector<Group>& found, std::vector<Position>& positions, const std::vector<Position>& next);

// Pairs whose low APR is shown as "Dynamic".
using VantriData::dynamicAprPairs;
// One of dynamicAprPairs (any letter case) whose APR is below 5 or is not a finite number.
bool isDynamicAprPair(const Json* pair, const Json* apr);

// Bar colours of the strategies that have one ("balance-yield" has none).
const std::map<std::string, std::string, std::less<>>& strategyBarColor();

// One card of the strategies view.
struct StrategyCard {
    int64_t allocs = 0; // positions of the strategy
    std::string color;  // strategyMeta's colour, "var(--text-3)" for an unknown strategy
    std::string id;
    std::string name; // strategyMeta's label, the id for an unknown strategy
    double pct = 0;   // whole percent of the total, each rounded on its own
    double value = 0; // current value (deployed when not priced) plus fees

    Json json() const;
    bool operator==(const StrategyCard&) const = default;
};

// One card per strategy, largest value first, equal values in order of first appearance.
std::vector<StrategyCard> strategyCards(const std::vector<Position>& positions);

// The agent-maturity card's inputs.
struct MaturityInputs {
    double ageDays = 0; // whole days since the first deposit
    double avgApr = 0;
    bool pending = false; // deposits but no position yet
    int64_t positionCount = 0;
    bool show = false;
    double topApr = 0; // 0 in the Brisel view

    Json json() const;
    bool operator==(const MaturityInputs&) const = default;
};

// In the Brisel view the holding's booster APR and age stand in; a preview holding is not the
// user's, so with `briselPreview` its rate counts as 0 and its age as unknown.
MaturityInputs maturityInputs(const Json* summary, const std::vector<Position>& positions, const BriselSummary& brisel,
                              View view, double now, bool briselPreview);

// Twice the age in days, at most 100; 0 for NaN or a negative age.
double maturityPct(double ageDays);
// "Dynamic" when the top APR is below the average, else the top APR with 2 decimals and "%".
std::string topAprLabel(double topApr, double avgApr);

} // namespace kovra::VantriPortfolio
