/*
 * Turns loosely shaped pool JSON into Pool records, filters them and merges rows that share a key.
 * Each row passes through one of two entry functions, which reject rows without a pair and
 * idle-cash rows in different ways and then share one record builder. The multi-position lists go
 * through a template that also drops dust, while the single-detail path skips that filter and ends
 * in the merge. The parent object travels with each row because a strategy missing on the row is
 * taken from it. No state is kept between calls, and the caller passes in the current time.
 */
#include "Vantri/VantriPools.hpp"

#include <cmath>
#include <string_view>
#include <unordered_map>

#include "Encoding/Graphemes.hpp"
#include "Encoding/JS.hpp"
#include "Encoding/TextCase.hpp"
#include "Vantri/VantriFields.hpp"

namespace kovra::VantriData {

namespace {

constexpr std::string_view kPoolValue[] = {"current_value", "current_value_usdt", "current_value_usd", "value",
                                           "exposure_usd", "deployed", "invested", "deposit_amount_usd",
                                           "deposit_amount_usdt"};
constexpr std::string_view kEntryAt[] = {"entry_at", "entered_at", "created_at", "opened_at", "started_at"};
constexpr std::string_view kApr[] = {"current_apr", "apr", "apy", "fee_apr"};
// The order is the precedence in poolFees: the first of these names with a usable number wins,
// even when that number is 0.
constexpr std::string_view kFees[] = {"fees_collected_usd", "fees", "fees_earned_usd", "fees_usd",
                                      "displayed_fees_usd", "total_fees_usd", "estimated_fees_usd"};
constexpr std::string_view kHarvestedFees[] = {"cumulative_harvested_fees_usd"};
constexpr std::string_view kUnclaimedFees[] = {"latest_unclaimed_fees_usd"};
constexpr std::string_view kStrategy[] = {"strategy_mode", "strategy", "strategy_name", "strategyName"};
constexpr std::string_view kDex[] = {"dex", "protocol"};
constexpr std::string_view kNetwork[] = {"network", "chain"};
constexpr std::string_view kPoolAddress[] = {"pool_address", "address"};
constexpr std::string_view kSource[] = {"source", "fees_source"};
constexpr std::string_view kRawPair[] = {"pair"};

constexpr std::string_view kIdleCash = "Vault Idle Cash";
// Below this a row holds nothing worth a line.
constexpr double kDust = 0.00001;

// A static array gives pools() something to refer to when there are no rows, since it returns a
// reference.
const JsonArray& noRows()
{
    static const JsonArray empty;
    return empty;
}

Pool entryRecord(const Json& row, const Json& parent, std::string pair, Date now)
{
    Pool pool;
    pool.apr = poolApr(row);
    pool.currentValueUsd = pool.deployedUsd = poolValue(row);
    pool.feesCollectedUsd = poolFees(row);
    pool.dex = text(&row, kDex, "");
    pool.entryAt = entryAt(row);
    // Reads the entryAt set on the line before, which holds a value even when the text is empty;
    // keep the two in this order.
    pool.durationLabel = durationSince(*pool.entryAt, now);
    pool.network = text(&row, kNetwork, "");
    pool.pair = std::move(pair);
    pool.poolAddress = text(&row, kPoolAddress, "");
    pool.positionCount = 1;
    pool.source = TextCase::lower(text(&row, kSource, ""));
    pool.strategyName = strategyName(row, parent);
    return pool;
}

// Either figure alone keeps a row: 0 deployed with 0.5 in fees stays, while exactly 0.00001 in
// both is dropped. The position itself is handed on as the parent for the strategy lookup.
template <typename Entry>
std::vector<Pool> lines(const JsonArray& positions, Date now, Entry entry)
{
    std::vector<Pool> out;
    for (const Json& position : positions) {
        for (const Json& row : pools(&position)) {
            auto pool = entry(&row, position, now);
            if (pool && (pool->deployedUsd > kDust || pool->feesCollectedUsd > kDust)) out.push_back(std::move(*pool));
        }
    }
    return out;
}

bool hasText(const std::optional<std::string>& value) { return value && !value->empty(); }

void mergeInto(Pool& into, const Pool& row)
{
    // The sum is held apart because the weighting below still needs the old into.deployedUsd. For
    // example, 10 APR on 100 merged with 20 APR on 300 gives (1000 + 6000) / 400 = 17.5. With no
    // capital on either side there is no weight to divide by, so the higher APR stands.
    double deployed = into.deployedUsd + row.deployedUsd;
    into.apr = deployed > 0 ? (into.apr * into.deployedUsd + row.apr * row.deployedUsd) / deployed
                            : std::max(into.apr, row.apr);
    into.currentValueUsd += row.currentValueUsd;
    into.deployedUsd = deployed;
    into.feesCollectedUsd += row.feesCollectedUsd;
    into.positionCount += row.positionCount;
    if (into.durationLabel == "\u2014" && hasText(row.durationLabel)) into.durationLabel = row.durationLabel;
    if (hasText(row.entryAt)) {
        // The earlier entry wins; a date that does not read never replaces one.
        if (!hasText(into.entryAt) || JS::dateMs(Json(*into.entryAt)) > JS::dateMs(Json(*row.entryAt)))
            into.entryAt = row.entryAt;
    }
}

} // namespace

// The result refers into the value passed in, so that value must outlive its use.
const JsonArray& pools(const Json* value)
{
    const Json* rows = value ? value->find("pools") : nullptr;
    return rows && rows->isArray() ? *rows->array() : noRows();
}

double poolValue(const Json& row) { return number(&row, kPoolValue); }

std::string entryAt(const Json& row) { return text(&row, kEntryAt, ""); }

double poolApr(const Json& row) { return number(&row, kApr); }

std::optional<double> firstNumber(std::span<const Json* const> values)
{
    for (const Json* value : values) {
        // Empty text is skipped before conversion, since JavaScript-style conversion would read it
        // as 0 and end the search there.
        if (JS::isNullish(value) || (value->isString() && value->string()->empty())) continue;
        if (double x = JS::number(value); std::isfinite(x)) return x;
    }
    return std::nullopt;
}

double poolFees(const Json& row)
{
    const Json* values[std::size(kFees)];
    for (std::size_t i = 0; i < std::size(kFees); ++i) values[i] = row.find(kFees[i]);
    // The sum below is reached only when no name in kFees gives a finite number. A "fees" of 2.5
    // is returned as it is; without one, 3 harvested and 1.5 unclaimed give 4.5.
    if (auto fees = firstNumber(values)) return *fees;
    // Two large finite figures can add up to infinity; a stored figure stays finite.
    return finiteOrZero(number(&row, kHarvestedFees) + number(&row, kUnclaimedFees));
}

std::string strategyName(const Json& row, const Json& parent)
{
    const Json* value = coalesce(&row, kStrategy);
    // The parent is asked only when the row has no value at all. Normalising comes after this
    // choice, so a row value that is present but unknown does not fall back to the parent.
    if (JS::isNullish(value)) value = coalesce(&parent, kStrategy);
    return normalizeStrategy(value);
}

std::optional<Pool> poolEntry(const Json* row, const Json& parent, Date now)
{
    const Json empty;
    const Json& object = row ? *row : empty;
    std::string pair = sanitizePair(object);
    // Matches the idle-cash name anywhere in the pair, so a cleaned pair of "Vault Idle Cash /
    // USDT" is dropped here but passes the exact comparison in feesAprPoolEntry.
    if (pair.empty() || pair.find(kIdleCash) != std::string::npos) return std::nullopt;
    return entryRecord(object, parent, std::move(pair), now);
}

std::optional<Pool> feesAprPoolEntry(const Json* row, const Json& parent, Date now)
{
    const Json empty;
    const Json& object = row ? *row : empty;
    std::string pair = sanitizePair(object);
    std::string raw = text(&object, kRawPair, "");
    if (pair.empty() || pair == kIdleCash || Graphemes::trimWhitespace(raw) == kIdleCash) return std::nullopt;
    Pool pool = entryRecord(object, parent, std::move(pair), now);
    pool.source.reset();
    return pool;
}

std::vector<Pool> positionLines(const JsonArray& positions, Date now) { return lines(positions, now, poolEntry); }

std::vector<Pool> feesEarnedAprPools(const JsonArray& positions, Date now)
{
    return lines(positions, now, feesAprPoolEntry);
}

// Applies no dust filter, unlike positionLines, so rows with zero capital and zero fees still
// reach the merge and count as positions.
std::vector<Pool> normalizePools(const Json* detail, Date now)
{
    const Json empty;
    const Json& parent = detail ? *detail : empty;
    std::vector<Pool> rows;
    for (const Json& row : pools(detail))
        if (auto pool = poolEntry(&row, parent, now)) rows.push_back(std::move(*pool));
    return aggregate(rows);
}

// Without canonical names, "BSC" and "bsc" give one key, but two different names of one network
// give two.
std::string mergeKey(const Pool& row, bool canonicalNetworks)
{
    std::string network = canonicalNetworks ? canonicalNetwork(row.network) : TextCase::lower(row.network);
    return TextCase::lower(row.pair) + "::" + network + "::" + TextCase::lower(row.dex);
}

std::vector<Pool> aggregate(const std::vector<Pool>& rows)
{
    std::vector<Pool> merged;
    std::unordered_map<std::string, std::size_t> index;
    for (const Pool& row : rows) {
        // The map holds positions in the vector, not pointers, because push_back may move the
        // records. For a new key the stored position is the size before the push, which is where
        // the row lands.
        auto [at, added] = index.try_emplace(mergeKey(row, false), merged.size());
        if (added) merged.push_back(row);
        else mergeInto(merged[at->second], row);
    }
    // Sorting has to come last, as it breaks the positions held in the index. For a at 100 and b
    // at 300 the comparator gives 200, which is positive and puts b first.
    return JS::sorted(std::move(merged), [](const Pool& a, const Pool& b) { return b.deployedUsd - a.deployedUsd; });
}

} // namespace kovra::VantriData
