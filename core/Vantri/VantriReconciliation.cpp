/*
 * Fits pool rows to the totals of a summary and blends pending positions into them. The
 * reconciling path turns positions into lines, scales the live ones so that live and ledger rows
 * together meet the summary's capital and fees, and only then aggregates and sorts. The portal
 * breakdown aggregates first and scales all rows alike, with no ledger split. Pending rows are
 * read from the summary itself and are either merged by key or appended as rows of their own,
 * after which the summary's fees are shared out again by capital. The functions keep no state
 * between calls and leave their inputs unchanged.
 */
#include "Vantri/VantriReconciliation.hpp"

#include <string>
#include <string_view>
#include <unordered_map>

#include "Encoding/JS.hpp"
#include "Vantri/VantriFields.hpp"
#include "Vantri/VantriPools.hpp"

namespace kovra::VantriData {

namespace {

constexpr std::string_view kCurrentValue[] = {"total_lp_current_value_usdt", "total_current_value_usdt"};
// Under this much deployed capital the summary holds only what is pending.
constexpr double kMinimumDeployed = 0.01;
// A pending row must hold more than this much capital to be listed.
constexpr double kDust = 0.00001;

// A row without a source counts as live, so it gets scaled.
bool isLedger(const Pool& row)
{
    std::string_view source = row.source ? std::string_view(*row.source) : std::string_view();
    return source == "capital_safe" || source.starts_with("ledger_");
}

// target ÷ actual when both are above 0, else 1 (nothing to scale to or from).
double factor(double target, double actual) { return target > 0 && actual > 0 ? target / actual : 1; }

// Positive when b is larger, which puts the larger value first; the sorts take this signed
// difference, not a bool.
double compareDescending(double a, double b) { return b - a; }

// In list order.
double sum(const std::vector<Pool>& rows, double Pool::*field)
{
    double total = 0;
    for (const Pool& row : rows) total += row.*field;
    return total;
}

std::vector<Pool> byCapitalThenApr(std::vector<Pool> rows)
{
    return JS::sorted(std::move(rows), [](const Pool& a, const Pool& b) {
        return a.deployedUsd != b.deployedUsd ? compareDescending(a.deployedUsd, b.deployedUsd) : compareDescending(a.apr, b.apr);
    });
}

std::vector<Pool> byCapital(std::vector<Pool> rows)
{
    return JS::sorted(std::move(rows), [](const Pool& a, const Pool& b) { return compareDescending(a.deployedUsd, b.deployedUsd); });
}

// The existing rows, unless the summary holds (almost) nothing deployed, then the pending ones.
std::vector<Pool> withPending(const std::vector<Pool>& pools, const std::vector<Pool>& pending, const Json* summary)
{
    std::vector<Pool> rows;
    if (capitalDeployed(summary) >= kMinimumDeployed) rows = pools;
    rows.insert(rows.end(), pending.begin(), pending.end());
    return rows;
}

// Each row's fees become its share of capital in `base` times the summary's fees.
void shareFees(std::vector<Pool>& rows, double base, double fees)
{
    if (!(base > 0 && fees > 0)) return;
    for (Pool& row : rows) row.feesCollectedUsd = row.deployedUsd / base * fees;
}

} // namespace

// Ledger rows are taken as exact and only live rows absorb the difference. With 1000 deployed in
// the summary, 200 in ledger rows and 400 in live rows, the target is 800 and each live row's
// capital doubles. The result lists live rows first, then ledger rows.
std::vector<Pool> reconcile(const std::vector<Pool>& pools, const Json* summary)
{
    std::vector<Pool> live, ledger;
    for (const Pool& row : pools) (isLedger(row) ? ledger : live).push_back(row);
    if (live.empty()) return pools;

    // When ledger rows alone reach or exceed the summary, the target is not above 0, so the factor
    // is 1 and live rows stay unscaled.
    const double targetDeployed = capitalDeployed(summary) - sum(ledger, &Pool::deployedUsd);
    const double targetFees = number(summary, kSummaryFees) - sum(ledger, &Pool::feesCollectedUsd);
    const double capital = factor(targetDeployed, sum(live, &Pool::deployedUsd));
    const double fees = factor(targetFees, sum(live, &Pool::feesCollectedUsd));
    for (Pool& row : live) {
        // Value moves with capital, so a row's ratio of value to capital survives the scaling.
        row.currentValueUsd *= capital;
        row.deployedUsd *= capital;
        row.feesCollectedUsd *= fees;
    }
    live.insert(live.end(), ledger.begin(), ledger.end());
    return live;
}

std::vector<Pool> reconciledLines(const JsonArray& positions, const Json* summary, Date now)
{
    return reconcile(positionLines(positions, now), summary);
}

std::vector<Pool> reconciledBreakdown(const JsonArray& positions, const Json* summary, Date now)
{
    return byCapitalThenApr(aggregate(reconciledLines(positions, summary, now)));
}

std::vector<Pool> portalPoolBreakdown(const JsonArray& positions, const Json* summary, Date now)
{
    std::vector<Pool> entries;
    for (const Json& position : positions)
        for (const Json& row : pools(&position))
            if (auto pool = poolEntry(&row, position, now)) entries.push_back(std::move(*pool));
    std::vector<Pool> rows = aggregate(entries);
    if (rows.empty()) return rows;

    const double capital = factor(capitalDeployed(summary), sum(rows, &Pool::deployedUsd));
    // Value has its own summary total here, so its factor can differ from the one for capital;
    // fees are not scaled.
    const double value = factor(number(summary, kCurrentValue), sum(rows, &Pool::currentValueUsd));
    for (Pool& row : rows) {
        row.currentValueUsd *= value;
        row.deployedUsd *= capital;
    }
    return JS::sorted(std::move(rows), [](const Pool& a, const Pool& b) {
        return a.apr != b.apr ? compareDescending(a.apr, b.apr) : compareDescending(a.deployedUsd, b.deployedUsd);
    });
}

std::vector<Pool> pendingRows(const Json* summary, Date now)
{
    std::vector<Pool> out;
    const Json* list = summary ? summary->find("pending_positions") : nullptr;
    if (!list || !list->isArray()) return out;
    const Json noParent;
    for (const Json& row : *list->array())
        if (auto pool = poolEntry(&row, noParent, now); pool && pool->deployedUsd > kDust) out.push_back(std::move(*pool));
    return out;
}

// Rows with the same key become one, with their APR weighted by capital: 100 at 10 and 300 at 20
// give (1000 + 6000) / 400 = 17.5.
std::vector<Pool> mergePending(const std::vector<Pool>& pools, const std::vector<Pool>& pending, const Json* summary,
                               bool canonical, bool walletFoldedFees)
{
    if (pending.empty()) return pools;
    std::vector<Pool> merged;
    std::vector<double> weighted;
    std::unordered_map<std::string, std::size_t> index;
    for (const Pool& row : withPending(pools, pending, summary)) {
        // The stored index is the slot the new row is about to take, so merged and weighted must
        // grow together.
        auto [at, added] = index.try_emplace(mergeKey(row, canonical), merged.size());
        if (added) {
            merged.push_back(row);
            weighted.push_back(row.apr * row.deployedUsd);
            continue;
        }
        Pool& into = merged[at->second];
        into.currentValueUsd += row.currentValueUsd;
        into.deployedUsd += row.deployedUsd;
        into.feesCollectedUsd += row.feesCollectedUsd;
        into.positionCount += row.positionCount;
        weighted[at->second] += row.apr * row.deployedUsd;
    }
    // A row without capital keeps the APR of the first row under its key, which avoids dividing by
    // zero.
    for (std::size_t i = 0; i < merged.size(); ++i)
        if (merged[i].deployedUsd > 0) merged[i].apr = weighted[i] / merged[i].deployedUsd;

    // With the buffered amount in the base, the shares need not add up to the summary's fees.
    const double base = walletFoldedFees ? capitalDeployed(summary) + number(summary, kSummaryBuffered)
                                         : sum(merged, &Pool::deployedUsd);
    shareFees(merged, base, number(summary, kSummaryFees));
    return byCapitalThenApr(std::move(merged));
}

// Unlike mergePending, this keeps a pending row apart from an existing row of the same pool, and
// leaves each APR as it was.
std::vector<Pool> injectPending(const std::vector<Pool>& pools, const std::vector<Pool>& pending, const Json* summary)
{
    // Without pending rows, both fees and order stay as they came in.
    if (pending.empty()) return pools;
    std::vector<Pool> rows = withPending(pools, pending, summary);
    // The base is the rows' own capital, so the shares add up to the summary's fees: 100 of 400
    // deployed gets 5 of 20.
    shareFees(rows, sum(rows, &Pool::deployedUsd), number(summary, kSummaryFees));
    return byCapital(std::move(rows));
}

} // namespace kovra::VantriData
