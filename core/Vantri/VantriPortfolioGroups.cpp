/*
 * Turns the flat list of positions into pool groups, strategy cards and the inputs of the maturity
 * display. groups() builds the group list from nothing; refreshFigures() later brings that list up
 * to date with new figures and has to end with the same sums and order, so both use the same
 * comparators and the same summing rules. What ties them together is each row's place, its index
 * in the positions vector: the groups and the positions passed to refreshFigures() must therefore
 * belong together. The cards and maturity inputs are computed separately, straight from the
 * positions.
 */
#include "Vantri/VantriPortfolioGroups.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <unordered_map>

#include "Encoding/JS.hpp"
#include "Encoding/TextCase.hpp"
#include "Vantri/VantriPortfolioFigures.hpp"
#include "Wallet/WalletTexts.hpp"

namespace kovra::VantriPortfolio {

namespace {

// Amounts closer than this are the same amount for ordering.
constexpr double kOrderTolerance = 0.000001;
constexpr double kMsPerDay = 86'400'000;

// Largest deployed first; near-equal amounts by fees, largest first.
double byDeployedThenFees(double deployedA, double feesA, double deployedB, double feesB)
{
    // A positive result puts B first: 100 against 250 gives 150, so the 250 leads. finitePart
    // keeps two infinities from subtracting to NaN. Being near-equal does not carry along a chain
    // of amounts, so the outcome can depend on the starting order, which refreshFigures()
    // therefore restores before it sorts.
    const double d = finitePart(deployedB) - finitePart(deployedA);
    if (std::fabs(d) > kOrderTolerance) return d;
    return finitePart(feesB) - finitePart(feesA);
}

double byRowFigures(const GroupRow& a, const GroupRow& b)
{
    return byDeployedThenFees(a.position.deployed, a.position.fees, b.position.deployed, b.position.fees);
}

double byGroupFigures(const Group& a, const Group& b)
{
    return byDeployedThenFees(a.deployed, a.fees, b.deployed, b.fees);
}

// An infinity counts as true here; only 0 and NaN do not.
bool truthy(double x) { return x != 0 && !std::isnan(x); }

double largestApr(const std::vector<Position>& positions)
{
    // Starting from 0 means negative and NaN rates are passed over, and an empty list gives 0.
    double top = 0;
    for (const Position& p : positions)
        if (p.apr > top) top = p.apr;
    return top;
}

// The first deposit: the summary's "first_deposit_at", else the earliest entry of a position.
std::optional<double> firstDeposit(const Json* summary, const std::vector<Position>& positions)
{
    if (const Json* first = summary ? summary->find("first_deposit_at") : nullptr; JS::truthy(first)) {
        const double ms = JS::dateMs(Json(JS::string(first)));
        // A date that does not parse is not an error: the search goes on with the positions'
        // entries.
        if (std::isfinite(ms)) return ms;
    }
    std::optional<double> earliest;
    for (const Position& p : positions) {
        if (!p.entryAt) continue;
        const double ms = JS::dateMs(Json(*p.entryAt));
        // Entries that do not parse are skipped, so one bad date does not hide the others; with
        // none left the result is empty.
        if (std::isfinite(ms) && (!earliest || ms < *earliest)) earliest = ms;
    }
    return earliest;
}

} // namespace

Json Group::json() const
{
    Json rows = Json::emptyArray();
    for (const GroupRow& row : positions) {
        Json entry = row.position.json();
        // The row id is added to the position's own JSON, so a row is a position object with one
        // more key.
        entry.set("_rowId", row.rowId);
        rows.push(std::move(entry));
    }
    Json out = Json::emptyObject();
    out.set("apr", apr);
    out.set("deployed", deployed);
    out.set("dex", dex);
    out.set("fees", fees);
    out.set("id", id);
    out.set("network", network);
    out.set("pair", pair);
    out.set("strategy", strategy);
    out.set("top", top);
    out.set("positions", std::move(rows));
    return out;
}

std::vector<Group> groups(const std::vector<Position>& positions)
{
    // Every group's id stays where its group was made (room for a group per position is kept), so
    // the index reads the ids in place; the key is made in one buffer for every position.
    std::vector<Group> found;
    // This reserve is needed for correctness, not just speed. The index holds views into the ids,
    // and a short id may keep its characters inside the string object, so a reallocation would
    // move them and leave the views dangling. At most one group is added per position, so the
    // capacity is enough.
    found.reserve(positions.size());
    std::vector<double> aprWeighted;
    aprWeighted.reserve(positions.size());
    std::unordered_map<std::string_view, std::size_t> index;
    index.reserve(positions.size());
    std::string key;
    for (std::size_t i = 0; i < positions.size(); ++i) {
        const Position& p = positions[i];
        key.assign(p.pair);
        key += '|';
        // The network goes in by its canonical form, so spellings that canonicalNetwork maps
        // together share a group, while pair and exchange must match exactly.
        key += canonicalNetwork(p.network);
        key += '|';
        key += p.dex;
        auto at = index.find(key);
        if (at == index.end()) {
            // Strategy is not part of the key: the group shows the strategy, and the network
            // spelling, of its first position even if later ones differ.
            Group group;
            group.dex = p.dex;
            group.network = p.network;
            group.pair = p.pair;
            group.strategy = p.strategy;
            group.id = key;
            found.push_back(std::move(group));
            aprWeighted.push_back(0);
            // The view must be of the stored id and not of key, whose buffer the next position
            // overwrites.
            at = index.emplace(found.back().id, found.size() - 1).first;
        }
        Group& group = found[at->second];
        group.top = group.top || p.top;
        group.deployed += finitePart(p.deployed);
        group.fees += finitePart(p.fees);
        // Collects rate times amount, to be divided by the deployed sum at the end: 100 at 10 and
        // 300 at 2 give 1600 / 400 = 4.
        aprWeighted[at->second] += finitePart(p.apr) * finitePart(p.deployed);
        // "key:id:index", the index standing in for an empty id.
        const std::string place = std::to_string(i);
        // At index 4, an id "a7" ends the row id with ":a7:4" and an empty id with ":4:4". The
        // trailing index keeps rows apart even when two positions carry the same id.
        const std::string& id = p.id.empty() ? place : p.id;
        std::string rowId;
        rowId.reserve(key.size() + id.size() + place.size() + 2);
        rowId += key;
        rowId += ':';
        rowId += id;
        rowId += ':';
        rowId += place;
        group.positions.push_back({p, std::move(rowId), i});
    }
    for (std::size_t g = 0; g < found.size(); ++g) {
        Group& group = found[g];
        // Finite amounts can still add up to an infinity, so the sums are checked again before
        // they are divided and compared.
        group.deployed = finitePart(group.deployed);
        group.fees = finitePart(group.fees);
        group.apr = group.deployed > 0 ? finitePart(aprWeighted[g] / group.deployed) : 0;
        group.positions = JS::sorted(std::move(group.positions), byRowFigures);
    }
    return JS::sorted(std::move(found), byGroupFigures);
}

// Expects found to be the groups of positions. A regroup or same result returns before anything is
// written, so on regroup the caller still holds the old groups and positions and has to build new
// ones from next. The other two results leave both arguments updated.
Refresh refreshFigures(std::vector<Group>& found, std::vector<Position>& positions, const std::vector<Position>& next)
{
    // With a different count the places no longer line up.
    if (positions.size() != next.size()) return Refresh::regroup;
    // The places whose positions changed; a change beyond figures (a group's key, name or a row
    // id) makes the groups again.
    std::vector<std::size_t> changed;
    for (std::size_t i = 0; i < next.size(); ++i) {
        const Position& a = positions[i];
        const Position& b = next[i];
        if (a == b) continue;
        // The network is compared as text, so a new spelling regroups even if its canonical form
        // is the same. Strategy is checked because the group holds a copy of it.
        if (a.id != b.id || a.pair != b.pair || a.network != b.network || a.dex != b.dex || a.strategy != b.strategy)
            return Refresh::regroup;
        changed.push_back(i);
    }
    if (changed.empty()) return Refresh::same;

    // Where each place's row stands, and the groups that hold a changed position.
    std::vector<std::pair<std::size_t, std::size_t>> where(positions.size());
    // Must be filled before any group is sorted again, since the row numbers it records are those
    // of the current order.
    for (std::size_t g = 0; g < found.size(); ++g)
        for (std::size_t k = 0; k < found[g].positions.size(); ++k) where[found[g].positions[k].place] = {g, k};
    std::vector<bool> dirty(found.size(), false);
    for (std::size_t i : changed) {
        // Both copies are updated: the one in positions is what the next refresh compares against,
        // the one in the row is what the sums below read.
        positions[i] = next[i];
        const auto [g, k] = where[i];
        found[g].positions[k].position = next[i];
        dirty[g] = true;
    }

    // A changed group is summed again as groups() sums it: its rows in the positions' order, then
    // sorted from that order.
    bool moved = false; // a group's deployed or fees, what the groups are ordered by, changed
    for (std::size_t g = 0; g < found.size(); ++g) {
        if (!dirty[g]) continue;
        Group& group = found[g];
        // Floating-point addition depends on its order, so summing in the displayed order could
        // differ in the last bits from what groups() would give. Places are distinct, which makes
        // this order unambiguous.
        std::sort(group.positions.begin(), group.positions.end(),
                  [](const GroupRow& a, const GroupRow& b) { return a.place < b.place; });
        double deployed = 0;
        double fees = 0;
        double aprWeighted = 0;
        bool top = false;
        for (const GroupRow& row : group.positions) {
            const Position& p = row.position;
            top = top || p.top;
            deployed += finitePart(p.deployed);
            fees += finitePart(p.fees);
            aprWeighted += finitePart(p.apr) * finitePart(p.deployed);
        }
        deployed = finitePart(deployed);
        fees = finitePart(fees);
        // Has to come before the assignments below, which overwrite the old sums. A change in APR
        // or top alone does not count, because groups are not ordered by either.
        moved = moved || deployed != group.deployed || fees != group.fees;
        group.top = top;
        group.deployed = deployed;
        group.fees = fees;
        group.apr = deployed > 0 ? finitePart(aprWeighted / deployed) : 0;
        group.positions = JS::sorted(std::move(group.positions), byRowFigures);
    }
    if (!moved) return Refresh::inPlace;

    // The groups sorted again from the order groups() made them in: by their first position.
    std::vector<std::size_t> first(found.size());
    for (std::size_t g = 0; g < found.size(); ++g) {
        // Starts one past the last place, so any row lowers it. The rows now stand in display
        // order, so the smallest place need not be in the first row.
        std::size_t least = positions.size();
        for (const GroupRow& row : found[g].positions) least = std::min(least, row.place);
        first[g] = least;
    }
    std::vector<std::size_t> order(found.size());
    for (std::size_t g = 0; g < order.size(); ++g) order[g] = g;
    // Groups at places 3, 0 and 5 become the order 1, 0, 2, which is the order in which groups()
    // would have met them.
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return first[a] < first[b]; });
    // Indices are sorted instead of groups, so found keeps its old order while the comparator
    // reads it.
    order = JS::sorted(std::move(order), [&](std::size_t a, std::size_t b) { return byGroupFigures(found[a], found[b]); });
    bool same = true;
    // If each index is at its own position, the new order equals the old one and no group has to
    // move.
    for (std::size_t g = 0; same && g < order.size(); ++g) same = order[g] == g;
    if (same) return Refresh::inPlace;
    std::vector<Group> sorted;
    sorted.reserve(found.size());
    // The order names each group once, so no group is moved from twice.
    for (std::size_t g : order) sorted.push_back(std::move(found[g]));
    found = std::move(sorted);
    return Refresh::reordered;
}

bool isDynamicAprPair(const Json* pair, const Json* apr)
{
    // The text is upper-cased and must then match an entry exactly, so entries of dynamicAprPairs
    // have to be in upper case.
    const std::string text = TextCase::upper(JS::truthy(pair) ? JS::string(pair) : std::string());
    if (std::find(dynamicAprPairs.begin(), dynamicAprPairs.end(), text) == dynamicAprPairs.end()) return false;
    const double rate = JS::number(apr);
    // For a listed pair, a rate that is not a finite number counts as dynamic, and so does 4.9; 5
    // does not.
    return !std::isfinite(rate) || rate < 5;
}

const std::map<std::string, std::string, std::less<>>& strategyBarColor()
{
    // Kept apart from strategyMeta(), whose colours differ: "brisel-seeker" is purple here and the
    // orange theme colour there. "balance-yield" has no row here, so a lookup must allow for a
    // miss.
    static const std::map<std::string, std::string, std::less<>> table = {
        {"brisel-seeker", "#A56BFF"}, {"capital-safe", "var(--orange)"}, {"ultra-safe", "var(--green)"}};
    return table;
}

Json StrategyCard::json() const
{
    Json out = Json::emptyObject();
    out.set("allocs", allocs);
    out.set("color", color);
    out.set("id", id);
    out.set("name", name);
    out.set("pct", pct);
    out.set("value", value);
    return out;
}

std::vector<StrategyCard> strategyCards(const std::vector<Position>& positions)
{
    std::vector<StrategyCard> cards;
    std::unordered_map<std::string, std::size_t> index;
    for (const Position& p : positions) {
        auto [at, added] = index.try_emplace(p.strategy, cards.size());
        // The index entry was made with the size before this push, which is the new card's
        // position. The reference below is taken only afterwards, as the push may reallocate the
        // cards.
        if (added) cards.push_back({0, "", p.strategy, "", 0, 0});
        StrategyCard& card = cards[at->second];
        card.allocs += 1;
        // A current value of 0 or NaN gives way to the deployed amount, and NaN fees add nothing:
        // current 0, deployed 200 and fees 5 give 205.
        card.value += (truthy(p.currentValue) ? p.currentValue : p.deployed) + (truthy(p.fees) ? p.fees : 0);
    }
    double total = 0;
    for (StrategyCard& card : cards) {
        card.value = finitePart(card.value);
        total += card.value;
    }
    total = finitePart(total);
    // A second pass is needed because a share can only be worked out once the total over all cards
    // is known.
    for (StrategyCard& card : cards) {
        if (auto meta = strategyMeta().find(card.id); meta != strategyMeta().end()) {
            card.color = meta->second.color;
            card.name = meta->second.label;
        } else {
            card.color = "var(--text-3)";
            card.name = card.id;
        }
        // Rounds halves up, each card on its own, so shares need not add up to 100: three equal
        // cards show 33 each.
        card.pct = total > 0 ? std::floor(card.value / total * 100 + 0.5) : 0;
    }
    return JS::sorted(std::move(cards), [](const StrategyCard& a, const StrategyCard& b) { return b.value - a.value; });
}

Json MaturityInputs::json() const
{
    Json out = Json::emptyObject();
    out.set("ageDays", ageDays);
    out.set("avgApr", avgApr);
    out.set("pending", pending);
    out.set("positionCount", positionCount);
    out.set("show", show);
    out.set("topApr", topApr);
    return out;
}

MaturityInputs maturityInputs(const Json* summary, const std::vector<Position>& positions, const BriselSummary& brisel,
                              View view, double now, bool briselPreview)
{
    const double gross = grossDeposits(summary);
    MaturityInputs out;
    out.positionCount = static_cast<int64_t>(positions.size());
    if (!positions.empty()) {
        const double booster = JS::number(summary ? summary->find("booster_apr") : nullptr);
        out.avgApr = std::isfinite(booster) && booster > 0 ? booster : deployedWeightedApr(positions);
        out.topApr = largestApr(positions);
        if (auto first = firstDeposit(summary, positions)) {
            // Whole days in milliseconds, rounded down: a deposit two and a half days ago has an
            // age of 2.
            const double age = std::floor((now - *first) / kMsPerDay);
            out.ageDays = age > 0 ? finitePart(age) : 0; // a NaN, negative or future age is no age
        }
    }
    // The Brisel view overrides the rates worked out above. The age is replaced only by a finite
    // Brisel age outside a preview; otherwise the one from the deposits stays.
    if (view == View::brisel) {
        out.avgApr = briselPreview ? 0 : finitePart(brisel.boosterAprPct.value_or(0));
        if (!briselPreview && brisel.ageDays && std::isfinite(*brisel.ageDays)) out.ageDays = *brisel.ageDays;
        out.topApr = 0;
    }
    // A deposit of 500 with no positions yet is both pending and shown; with neither deposits nor
    // positions nothing is shown.
    out.pending = positions.empty() && gross > 0;
    out.show = !positions.empty() || gross > 0;
    return out;
}

double maturityPct(double ageDays)
{
    // Two points a day: 12 days give 24, and 50 days or more give 100. std::min returns its first
    // argument when that is NaN, so the next line still has to catch it.
    const double pct = std::min(ageDays * 2, 100.0);
    return std::isnan(pct) || pct < 0 ? 0 : pct;
}

std::string topAprLabel(double topApr, double avgApr)
{
    // The average can exceed the top rate when it comes from the booster: a top of 8 against a
    // booster of 12 reads "Dynamic". Equal rates show the number.
    if (topApr < avgApr) return "Dynamic";
    return WalletTokens::fixed(topApr, 2) + "%";
}

} // namespace kovra::VantriPortfolio
