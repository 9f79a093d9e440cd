// The portfolio page reads the portal's loose JSON: the summary, the ledger records, the position
// details and the Brisel holding. Whatever their shape, nothing crashes, every figure a row, group,
// card or stat holds is finite, no position is lost or made up on the way from rows to groups and
// cards, and the dollar texts keep their form. One input plays every part.
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>

#include "Encoding/Json.hpp"
#include "Vantri/VantriPortfolio.hpp"

using namespace kovra;
using namespace kovra::VantriPortfolio;

namespace {

// abort rather than assert, because assert vanishes when NDEBUG is defined and the broken rule
// would then pass unnoticed.
void require(bool condition)
{
    if (!condition) std::abort();
}

// Refuses NaN as well as both infinities, so a division by zero or an overflow inside a reader
// shows up here.
bool isFinite(double x) { return std::isfinite(x); }

// One rule set for positions from records, from pool rows, from the combined list and after
// reconcile, so a new source should go through it too.
void checkPosition(const Position& p)
{
    require(isFinite(p.apr) && isFinite(p.currentValue) && isFinite(p.deployed) && isFinite(p.fees));
    // The scale may be absent; only one that is present has to be finite.
    require(!p.deployedScale || isFinite(*p.deployedScale));
    require(!p.pair.empty() && !p.strategy.empty());
}

void checkBrisel(const BriselSummary& brisel)
{
    require(isFinite(brisel.currentValueUsd) && isFinite(brisel.returnsPct) && isFinite(brisel.returnsUsd) &&
            isFinite(brisel.totalDepositedUsd));
    const BriselVaultFigures figures = briselVaultFigures(brisel);
    require(figures.current.starts_with("$") && figures.deposited.starts_with("$"));
    // The sign is compulsory, so a return of zero needs one too, and the minus is U+2212 rather
    // than the ASCII hyphen.
    require(figures.returns.starts_with("+$") || figures.returns.starts_with("\u2212$"));
}

// Gives null both when the member is missing and when it is not an array, so callers need only one
// test before their fallback.
const JsonArray* arrayAt(const Json& value, std::string_view key)
{
    const Json* member = value.find(key);
    return member ? member->array() : nullptr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Json value;
    try {
        // Fragments let a bare number, string or null through as the whole input, which the
        // readers below must also survive.
        value = Json::parse(text, {.allowFragments = true, .maxDepth = 64});
    } catch (const JsonError&) {
        return 0;
    }
    // A fixed clock makes a saved input replay with the same result.
    const double now = 1717243200000;
    // Without a "summary" member the whole input serves as the summary, so the fuzzer need not
    // find the wrapper first.
    const Json* summary = value.find("summary") ? value.find("summary") : &value;
    // A "records" member that is not an array, as in {"records":5}, counts as missing and list
    // reads the whole input instead.
    const JsonArray records = arrayAt(value, "records") ? *arrayAt(value, "records") : list(&value);
    Details details;
    // Only an object fills the details; anything else leaves them empty, and positions must cope
    // with records that have none.
    if (const Json* given = value.find("details"); given && given->object())
        for (const auto& member : *given->object()) details[member.key] = member.value;

    for (const Json& record : records) {
        checkPosition(normalizePosition(&record, now));
        if (const JsonArray* pools = arrayAt(record, "pools"))
            for (const Json& pool : *pools) checkPosition(poolToPosition(&pool, &record, now));
    }
    (void)detailIds(records);
    require(isFinite(holdings(summary)) && isFinite(deployedTarget(summary)) && isFinite(grossDeposits(summary)));

    const std::vector<Position> rows = positions(summary, records, details, now);
    for (const Position& row : rows) checkPosition(row);
    // The reconciled rows are checked and dropped; the group and card totals below are measured
    // against the unreconciled rows.
    for (const Position& row : reconcile(rows, summary)) checkPosition(row);
    require(isFinite(deployedWeightedApr(rows)));

    // Groups of two and one positions must come from exactly three rows. Only the number is
    // compared, so one lost row and one doubled row would cancel out.
    std::size_t grouped = 0;
    for (const Group& group : groups(rows)) {
        require(isFinite(group.apr) && isFinite(group.deployed) && isFinite(group.fees));
        grouped += group.positions.size();
    }
    require(grouped == rows.size());
    int64_t allocated = 0;
    for (const StrategyCard& card : strategyCards(rows)) {
        require(isFinite(card.pct) && isFinite(card.value));
        allocated += card.allocs;
    }
    require(allocated == static_cast<int64_t>(rows.size()));

    // The preview flag comes back with the holding and must travel with it into headerApr and
    // maturityInputs below.
    const auto [brisel, preview] = resolveBriselHoldings(&value, true);
    checkBrisel(brisel);
    checkBrisel(normalizeBriselHoldings(&value));
    const Stats figures = stats(summary, rows, 12.5);
    require(isFinite(figures.capitalDeployedUsd) && isFinite(figures.executionSavingsUsd) && isFinite(figures.feesEarnedUsd) &&
            isFinite(figures.netDepositsUsd) && figures.netDepositsUsd >= 0);
    for (const FeeAprItem& item : figures.feeAprItems) require(isFinite(item.apr));
    require(figures.feeAprItems.size() <= 2);
    require(isFinite(headerApr(summary, rows, brisel, preview)));
    for (View view : {View::ultraSafe, View::brisel}) {
        const MaturityInputs maturity = maturityInputs(summary, rows, brisel, view, now, preview);
        require(isFinite(maturity.ageDays) && isFinite(maturity.avgApr) && isFinite(maturity.topApr));
        // Whatever finite age the input leads to, the percentage has to stay within 0 and 100.
        const double pct = maturityPct(maturity.ageDays);
        require(pct >= 0 && pct <= 100);
        (void)topAprLabel(maturity.topApr, maturity.avgApr);
    }
    // The input stands in for the amount whatever its kind. Starting with "$" also means that no
    // sign may come before it.
    require(money(&value, true).starts_with("$") && money(&value, false).starts_with("$"));
    const std::string returns = briselReturns(&value);
    require(returns.starts_with("+$") || returns.starts_with("\u2212$"));
    (void)netInfo(&value);
    (void)dexInfo(&value);
    (void)duration(&value, now);
    (void)normalizeStrategy(&value);
    (void)stripPairSuffix(&value);
    (void)canonicalNetwork(&value);
    return 0;
}
