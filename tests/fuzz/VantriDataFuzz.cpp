// The portal's loose JSON goes straight into the VantriData readers. Whatever its shape, size or
// depth, they must not crash, and every figure a record takes from the portal must be finite.
// One input plays every part: a position, a pool row, a detail, a list of positions and a summary.
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "Encoding/JS.hpp"
#include "Encoding/Json.hpp"
#include "Encoding/UTF8.hpp"
#include "Vantri/VantriData.hpp"

using namespace kovra;
using namespace kovra::VantriData;

namespace {

void require(bool condition)
{
    if (!condition) std::abort();
}

bool isFinite(double x) { return std::isfinite(x); }

// Holds only for rows fresh from a reader, which stand for one position each. Rows merged by
// aggregate can carry a higher count and must not be passed here.
void checkRead(const Pool& pool)
{
    require(isFinite(pool.apr) && isFinite(pool.currentValueUsd) && isFinite(pool.deployedUsd) && isFinite(pool.feesCollectedUsd));
    require(pool.positionCount == 1 && pool.currentValueUsd == pool.deployedUsd && !pool.pair.empty());
}

void checkRead(const Position& p)
{
    require(isFinite(p.apr) && isFinite(p.currentValueUsd) && isFinite(p.depositAmountUsd) && isFinite(p.feesUsd) && isFinite(p.id) &&
            isFinite(p.pnlPercent) && isFinite(p.pnlUsd));
    require(p.status == "active" || p.status == "exited");
    // A missing detail id is expressed as no value, never as an empty string.
    require(!p.detailId || !p.detailId->empty());
}

void checkRead(const Metrics& m)
{
    // metrics sees only the summary, so it has to leave topPoolApr at zero; topPoolApr is worked
    // out from the pool lines instead.
    require(isFinite(m.averageApr) && isFinite(m.boosterApr) && isFinite(m.capitalBufferUsd) && isFinite(m.capitalDeployedUsd) &&
            isFinite(m.executionSavingsUsd) && isFinite(m.feesEarnedUsd) && isFinite(m.lpCurrentValueUsd) &&
            isFinite(m.netDepositsUsd) && m.netDepositsUsd >= 0 && m.topPoolApr == 0 && isFinite(m.totalHoldingsUsd));
}

// Adds up the positions behind the rows rather than the rows, so the total survives merging: two
// rows of one position each and one merged row of two both give 2. Whole numbers this small add
// exactly in a double, which lets the caller compare with ==.
double count(const std::vector<Pool>& rows)
{
    double total = 0;
    for (const Pool& row : rows) total += row.positionCount;
    return total;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    Json value;
    try {
        value = Json::parse(text, {.allowFragments = true});
    } catch (const JsonError&) {
        // Text that is not JSON still gets used, as one string value, provided it is valid UTF-8;
        // this gives the text helpers at the end plain strings to read.
        if (!UTF8::isValid(text)) return 0;
        value = Json(std::string(text));
    }
    const Date now{std::chrono::milliseconds(1717243200000)};

    const Json* positionsMember = value.find("positions");
    // An array is the list itself, an object may carry one under "positions", and anything else
    // becomes a list of one. So {"id":7} is read as a single position, and only an empty array
    // leaves the loop below without work.
    const JsonArray positions = value.isArray() ? *value.array()
                                : positionsMember && positionsMember->isArray() ? *positionsMember->array()
                                                                                : JsonArray{value};
    const Json* summaryMember = value.find("summary");
    const Json* summary = summaryMember ? summaryMember : &value;

    checkRead(metrics(summary));
    require(isFinite(capitalDeployed(summary)));
    // Here the whole input is read as one position, even when it is an array.
    checkRead(position(&value));
    std::vector<Position> records;
    for (const Json& item : positions) {
        // The records are kept because strategies needs the full list after the loop.
        records.push_back(position(&item));
        checkRead(records.back());
        for (const Json& row : pools(&item)) {
            // Both readers may turn a row down by returning nothing, so only accepted rows are
            // checked; the raw figures of every row must be finite regardless.
            if (auto pool = poolEntry(&row, item, now)) checkRead(*pool);
            if (auto pool = feesAprPoolEntry(&row, item, now)) checkRead(*pool);
            require(isFinite(poolValue(row)) && isFinite(poolApr(row)) && isFinite(poolFees(row)));
        }
    }
    // The input plays the pool row and its parent position at once.
    if (auto pool = poolEntry(&value, value, now)) checkRead(*pool);

    // Merging keeps every row it was given.
    auto lines = positionLines(positions, now);
    require(count(aggregate(lines)) == count(lines));
    auto detail = normalizePools(&value, now);
    auto breakdown = reconciledBreakdown(positions, summary, now);
    // Reconciling may merge or drop lines but must not end up with more than it started from.
    require(breakdown.size() <= lines.size());
    auto portal = portalPoolBreakdown(positions, summary, now);
    auto pending = pendingRows(summary, now);
    // Pending rows come from the summary alone, yet they obey the same single-position rules as
    // pool rows.
    for (const Pool& row : pending) checkRead(row);
    // Both flags are tried in all four combinations on the same rows.
    for (bool canonical : {false, true})
        for (bool folded : {false, true}) (void)mergePending(breakdown, pending, summary, canonical, folded);
    (void)injectPending(portal, pending, summary);
    (void)feesEarnedAprPools(positions, now);

    (void)strategies(records);
    (void)strategiesFromPools(detail);
    (void)averageApr(lines);
    (void)topPoolApr(lines);
    // The lookup is built from the full list before any position is tested against it.
    auto lookup = depositStatusLookup(positions);
    for (const Json& item : positions) (void)includeDeposit(&item, lookup);
    (void)groupByDay(positions);

    // JS::string gives text for any kind of value, so the helpers below run even when the input is
    // a number, null or an object.
    const std::string loose = JS::string(&value);
    (void)timeAgo(loose, now);
    (void)durationSince(loose, now);
    (void)address(loose);
    (void)titleCase(loose);
    (void)ilAddressType(loose);
    (void)canonicalNetwork(&value);
    (void)normalizeStrategy(&value);
    (void)sanitizePair(value);
    return 0;
}
