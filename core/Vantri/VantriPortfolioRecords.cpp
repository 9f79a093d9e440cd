/*
 * Turns the portal's JSON rows into Position values and then fits them, as a set, to the portfolio
 * summary. Most of it serves positions(): pools of ledger records and of fetched details pass
 * through poolToPosition() and normalizePosition(), reconcile() scales them down to the summary's
 * deployed total, pending rows join, and the best APR gets the top mark. detailIds() has to run
 * earlier, since it names the records whose details positions() later looks up by id text. Nothing
 * here keeps state between calls; the time is passed in as `now`, so equal input gives equal
 * output.
 */
#include "Vantri/VantriPortfolioRecords.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Encoding/Graphemes.hpp"
#include "Encoding/JS.hpp"
#include "Encoding/TextCase.hpp"
#include "Encoding/TextPatterns.hpp"
#include "Vantri/VantriPools.hpp"
#include "Vantri/VantriTexts.hpp"
#include "Wallet/WalletTexts.hpp"

namespace kovra::VantriPortfolio {

namespace {

// Each figure's keys in the order they are tried.
constexpr std::string_view kApr[] = {"current_apr", "apr", "apy", "fee_apr"};
constexpr std::string_view kDeployed[] = {"current_value",       "current_value_usdt",  "current_value_usd",
                                          "value",               "exposure_usd",        "deployed",
                                          "invested",            "deposit_amount_usd",  "deposit_amount_usdt"};
constexpr std::string_view kFees[] = {"fees_collected_usd", "fees",         "fees_earned_usd",   "fees_usd",
                                      "displayed_fees_usd", "total_fees_usd", "estimated_fees_usd"};
// This and the next figure are two parts of one sum, used by pickFees() when no key of kFees has a
// usable number.
constexpr std::string_view kHarvestedFees[] = {"cumulative_harvested_fees_usd"};
constexpr std::string_view kUnclaimedFees[] = {"latest_unclaimed_fees_usd"};

// Leaves out "total_deployed_usdt", which kDeployedTarget accepts as its last choice; holdings()
// therefore does not count it.
constexpr std::string_view kLiveDeployed[] = {"total_deployed_live_usdt", "total_lp_current_value_usdt"};
constexpr std::string_view kBuffered[] = {"total_buffered_usdt"};
constexpr std::string_view kSummaryFees[] = {"displayed_fees_usdt", "total_fees_usdt"};
constexpr std::string_view kExecutionGap[] = {"execution_gap_usdt", "execution_savings_usdt", "total_bridge_cost_usdt"};
constexpr std::string_view kPendingSettlement[] = {"pending_settlement_usdt"};
constexpr std::string_view kDeployedTarget[] = {"total_deployed_live_usdt", "total_lp_current_value_usdt",
                                                "total_deployed_usdt"};
constexpr std::string_view kGrossDeposits[] = {"total_deposit_input_usdt", "total_invested_usdt", "total_invested"};

// Aliases are compared after lower-casing, so they have to be written in lower case here. The
// direction differs by network: "arb" becomes the longer "arbitrum", while "ethereum" becomes the
// shorter "eth".
constexpr std::pair<std::string_view, std::string_view> kNetworkAliases[] = {
    {"arb", "arbitrum"}, {"ethereum", "eth"}, {"mainnet", "eth"}, {"matic", "polygon"}, {"op", "optimism"}};

const std::string kEmDash = "\u2014";
constexpr double kMsPerDay = 86'400'000, kMsPerHour = 3'600'000, kMsPerMinute = 60'000;
// A row moves less than this is dust and never becomes a position.
constexpr double kDust = 0.00001;
// Below this deployed total the summary holds nothing but what is pending.
constexpr double kMinimumTarget = 0.01;
// A smaller gap between the rows and the summary is rounding, not something to scale away.
constexpr double kReconcileTolerance = 0.01;

// A null row reads as a row without the key, which lets the readers below accept an absent summary
// or record.
const Json* member(const Json* row, std::string_view key) { return row ? row->find(key) : nullptr; }

// String(value || ""): the text of a truthy value, else "".
std::string orText(const Json* value) { return JS::truthy(value) ? JS::string(value) : std::string(); }

// A whole number of at least 0 as plain decimal digits, however large.
std::string wholeText(double x) { return WalletTokens::fixed(x, 0); }

bool isAsciiDigits(std::string_view text)
{
    // The empty check is needed because all_of() is true for an empty range.
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Trims a second time because taking off a trailing parenthesised part can leave the blank that
// stood before it.
std::string stripPairText(std::string_view text)
{
    std::string_view trimmed = Graphemes::trimWhitespace(text);
    return std::string(Graphemes::trimWhitespace(TextPatterns::withoutTrailingParenthesised(trimmed)));
}

// None when no key gives a usable number, so a caller can tell "no figure" from a figure and pick
// its own fallback; coalescedNumber() returns a plain number and cannot say that.
std::optional<double> firstUsable(const Json* row, Keys keys)
{
    std::vector<const Json*> values;
    values.reserve(keys.size());
    for (std::string_view key : keys) values.push_back(member(row, key));
    return VantriData::firstNumber(values);
}

// Either figure is enough: a pool with nothing deployed but fees of 2 stays a row. NaN fails both
// comparisons and counts as dust.
bool worthTaking(const Position& p) { return p.deployed > kDust || p.fees > kDust; }

// Appends to `out` in pool order. The parent record supplies the strategy and, for a pool without
// an address or id, part of the row's id.
void takePools(const Json* pools, const Json& parent, double now, bool skipIdleCash, std::vector<Position>& out)
{
    if (!pools || !pools->isArray()) return;
    for (const Json& pool : *pools->array()) {
        if (!pool.isObject()) continue;
        // Compares the raw pair text exactly, before any suffix is stripped. positions() asks for
        // this with fetched details but not with ledger records, whose idle cash stays a row.
        if (skipIdleCash && orText(pool.find("pair")) == "Vault Idle Cash") continue;
        Position p = poolToPosition(&pool, &parent, now);
        if (worthTaking(p)) out.push_back(std::move(p));
    }
}

// The summary's pending rows that hold more than dust.
std::vector<Position> pendingPositions(const Json* summary, double now)
{
    std::vector<Position> out;
    const Json* rows = member(summary, "pending_positions");
    if (!rows || !rows->isArray()) return out;
    for (const Json& row : *rows->array()) {
        if (!row.isObject()) continue;
        Json copy = row;
        // Replaces any id of the row's own, so a pending row stands apart from a held one in the
        // same pool: address "0xab", pair "ETH/USDC" and network "base" give
        // "pending-0xab-ETH/USDC-base". The change is made on a copy; the summary stays as it was.
        copy.set("id", "pending-" + orText(row.find("pool_address")) + "-" + JS::string(row.find("pair")) + "-" +
                           JS::string(row.find("network")));
        Position p = normalizePosition(&copy, now);
        // Tests the deployed amount alone, unlike worthTaking(): fees without a deposit do not
        // make a pending row.
        if (p.deployed > kDust) out.push_back(std::move(p));
    }
    return out;
}

} // namespace

Json Position::json() const
{
    Json out = Json::emptyObject();
    out.set("apr", apr);
    out.set("currentValue", currentValue);
    out.set("deployed", deployed);
    // Left out altogether when reconcile() did not scale the row, whereas a missing entry time
    // below is written as null.
    if (deployedScale) out.set("deployedScale", *deployedScale);
    out.set("dex", dex);
    out.set("duration", duration);
    out.set("entryAt", entryAt ? Json(*entryAt) : Json());
    out.set("fees", fees);
    out.set("id", id);
    out.set("network", network);
    out.set("pair", pair);
    out.set("pool_address", poolAddress);
    out.set("source", source);
    out.set("strategy", strategy);
    out.set("top", top);
    return out;
}

Json BriselSummary::json() const
{
    auto optional = [](const std::optional<double>& x) { return x ? Json(*x) : Json(); };
    Json out = Json::emptyObject();
    out.set("actualAprPct", optional(actualAprPct));
    out.set("ageDays", optional(ageDays));
    out.set("boosterAprPct", optional(boosterAprPct));
    out.set("boosterUsd", optional(boosterUsd));
    out.set("currentValueUsd", currentValueUsd);
    out.set("returnsPct", returnsPct);
    out.set("returnsUsd", returnsUsd);
    out.set("totalDepositedUsd", totalDepositedUsd);
    return out;
}

std::string_view rawValue(View view)
{
    return view == View::brisel ? "brisel" : "ultra-safe";
}

// The inverse of rawValue(). The match is exact, and other text gives none rather than a default
// view.
std::optional<View> view(std::string_view raw)
{
    if (raw == "ultra-safe") return View::ultraSafe;
    if (raw == "brisel") return View::brisel;
    return std::nullopt;
}

double coalescedNumber(const Json* row, Keys keys)
{
    return VantriData::number(row, keys);
}

double firstNumber(const Json* row, Keys keys, double fallback)
{
    return firstUsable(row, keys).value_or(fallback);
}

// A member whose value is null still counts as present; it is the key that is asked about.
bool own(const Json* value, std::string_view key)
{
    return value && value->isObject() && value->find(key);
}

// Shows the two largest units and drops the rest: 93,784,000 ms is 1 day, 2 hours and 3 minutes
// and gives "1d 2h". Below an hour it is minutes alone, so a fresh position shows "0m". A missing
// or unreadable time gives the dash.
std::string duration(const Json* value, double now)
{
    if (!JS::truthy(value)) return kEmDash;
    const double ms = JS::dateMs(Json(JS::string(value)));
    if (std::isnan(ms)) return kEmDash;
    double diff = now - ms;
    // The negated comparison also catches NaN, so the divisions below work on a finite number of
    // at least 0.
    if (!(diff > 0) || !std::isfinite(diff)) diff = 0; // a time in the future has no age yet
    const double days = std::floor(diff / kMsPerDay);
    const double hours = std::floor(std::fmod(diff, kMsPerDay) / kMsPerHour);
    const double minutes = std::floor(std::fmod(diff, kMsPerHour) / kMsPerMinute);
    if (days >= 1) return wholeText(days) + "d " + wholeText(hours) + "h";
    if (hours >= 1) return wholeText(hours) + "h " + wholeText(minutes) + "m";
    return wholeText(minutes) + "m";
}

std::string normalizeStrategy(const Json* value)
{
    // The text rule is the portal's one; only how the value is read differs from VantriData's.
    return VantriData::normalizeStrategy(std::string_view(orText(value)));
}

double pickApr(const Json* row) { return coalescedNumber(row, kApr); }

double pickDeployed(const Json* row) { return coalescedNumber(row, kDeployed); }

// A ready total wins over the parts. Without one, harvested fees of 12 and unclaimed fees of 3
// give 15.
double pickFees(const Json* row)
{
    if (auto fees = firstUsable(row, kFees)) return *fees;
    // Two large finite figures can add up to infinity; a stored figure stays finite.
    return finitePart(coalescedNumber(row, kHarvestedFees) + coalescedNumber(row, kUnclaimedFees));
}

std::string stripPairSuffix(const Json* value) { return stripPairText(orText(value)); }

std::string canonicalNetwork(const Json* value) { return canonicalNetwork(std::string_view(orText(value))); }

// A name that is no alias comes back lower-cased, unknown networks included: "MATIC" gives
// "polygon", "Base" gives "base".
std::string canonicalNetwork(std::string_view text)
{
    std::string name = TextCase::lower(text);
    for (auto [alias, id] : kNetworkAliases)
        if (name == alias) return std::string(id);
    return name;
}

// Accepts a null row, which gives a position with dashes for pair and duration. Text fields that
// other code compares (dex, network, source) are lower-cased here, and reconcile() relies on that
// for the source.
Position normalizePosition(const Json* row, double now)
{
    Position p;
    std::string pair;
    if (const Json* source = JS::logicalOr({member(row, "pair_base"), member(row, "pair"), member(row, "pool_name")});
        JS::truthy(source)) {
        pair = stripPairSuffix(source);
    } else {
        // With one symbol known the other side is a question mark, "ETH/?"; with neither the pair
        // stays empty and becomes the dash.
        std::string t0 = orText(member(row, "token0_symbol")), t1 = orText(member(row, "token1_symbol"));
        if (!t0.empty() || !t1.empty()) pair = stripPairText((t0.empty() ? "?" : t0) + "/" + (t1.empty() ? "?" : t1));
    }
    p.pair = pair.empty() ? kEmDash : pair;

    p.deployed = p.currentValue = pickDeployed(row);
    if (const Json* entry = JS::logicalOr({member(row, "entry_at"), member(row, "entered_at"), member(row, "created_at")});
        JS::truthy(entry))
        p.entryAt = JS::string(entry);
    p.apr = pickApr(row);
    p.fees = pickFees(row);
    p.dex = TextCase::lower(orText(member(row, "dex")));
    p.duration = duration(member(row, "entry_at"), now);
    p.id = orText(JS::logicalOr({member(row, "id"), member(row, "position_id"), member(row, "pool_address")}));
    // Lower-cased but not folded: "arb" stays "arb" here, so comparing networks across positions
    // needs canonicalNetwork().
    p.network = TextCase::lower(orText(JS::logicalOr({member(row, "network"), member(row, "chain")})));
    p.poolAddress = orText(member(row, "pool_address"));
    p.source = TextCase::lower(orText(JS::logicalOr({member(row, "source"), member(row, "fees_source")})));
    p.strategy = normalizeStrategy(JS::logicalOr({member(row, "strategy_mode"), member(row, "strategy")}));
    p.top = JS::truthy(member(row, "is_top_apr"));
    return p;
}

// Works on a copy of the pool and rewrites the two keys that normalizePosition() reads first, "id"
// and "strategy_mode", so that the values chosen here win over the pool's own.
Position poolToPosition(const Json* pool, const Json* parent, double now)
{
    Json copy = pool && pool->isObject() ? *pool : Json::emptyObject();
    const Json fallbackId(JS::string(member(parent, "id")) + "-" + JS::string(member(pool, "pair")));
    // The pool address comes before the pool's id. The last choice is the parent's id and the
    // pair, such as "7-ETH/USDC"; it contains at least the hyphen, so there is a value to
    // dereference.
    copy.set("id", *JS::logicalOr({member(pool, "pool_address"), member(pool, "id"), &fallbackId}));
    const Json* strategy =
        JS::logicalOr({member(parent, "strategy_name"), member(parent, "strategy"), member(pool, "strategy_name")});
    // With no strategy name found, the pool's own "strategy_mode" is removed too, which leaves its
    // "strategy" as the source.
    if (strategy) copy.set("strategy_mode", Json(*strategy));
    else copy.object()->erase("strategy_mode");
    return normalizePosition(&copy, now);
}

// Adds five different figures. The keys within one list are alternative names for a single figure
// and are not added together.
double holdings(const Json* summary)
{
    return finitePart(coalescedNumber(summary, kLiveDeployed) + coalescedNumber(summary, kBuffered) +
                      coalescedNumber(summary, kSummaryFees) + coalescedNumber(summary, kExecutionGap) +
                      coalescedNumber(summary, kPendingSettlement));
}

double deployedTarget(const Json* summary) { return coalescedNumber(summary, kDeployedTarget); }

double grossDeposits(const Json* summary) { return coalescedNumber(summary, kGrossDeposits); }

// Scales liquidity rows down, not up, to the summary's deployed total: rows of 600 and 400 against
// a target of 900 get the scale 0.9 and become 540 and 360, while a target of 1100 leaves them
// alone. Rows of source "capital_safe" count neither in the sum nor in the scaling.
std::vector<Position> reconcile(const std::vector<Position>& positions, const Json* summary)
{
    std::vector<Position> liquidity, capital;
    for (const Position& p : positions) (p.source == "capital_safe" ? capital : liquidity).push_back(p);
    const double target = deployedTarget(summary);
    double sum = 0;
    for (const Position& p : liquidity) sum += p.deployed;
    if (!(target > 0 && sum > 0 && target < sum && std::fabs(sum - target) >= kReconcileTolerance)) return positions;

    const double scale = target / sum;
    for (Position& p : liquidity) {
        // A current value of 0 or NaN means not priced, and the deployed amount stands in. It is
        // read before it is scaled on the line after, otherwise the scale would apply twice.
        const bool priced = p.currentValue != 0 && !std::isnan(p.currentValue);
        p.currentValue = (priced ? p.currentValue : p.deployed) * scale;
        p.deployed *= scale;
        p.deployedScale = scale;
    }
    // After scaling, the capital rows stand behind the liquidity rows; the early return above
    // keeps the caller's order.
    liquidity.insert(liquidity.end(), capital.begin(), capital.end());
    return liquidity;
}

// Weights each APR by its amount: 300 at 10 and 100 at 2 give 3200 / 400 = 8. A total that is 0,
// negative or NaN gives 0 instead of a division.
double deployedWeightedApr(const std::vector<Position>& positions)
{
    double deployed = 0, weighted = 0;
    for (const Position& p : positions) deployed += p.deployed;
    if (!(deployed > 0)) return 0;
    for (const Position& p : positions) weighted += p.deployed * p.apr;
    return finitePart(weighted / deployed);
}

// Needs both the mark and a list of pools. A marked record without that list is handled as an
// ordinary one, so detailIds() may ask for its details.
bool isLedgerRecord(const Json* row)
{
    const Json* flag = member(row, "is_ledger_position");
    const bool marked = (flag && flag->isBool() && *flag->boolean()) || orText(member(row, "id")).starts_with("ledger:") ||
                        orText(member(row, "ledger_id")).starts_with("ledger:");
    const Json* pools = member(row, "pools");
    return marked && pools && pools->isArray();
}

// Skips ledger records because they bring their pools along. Order and duplicates are kept.
std::vector<std::string> detailIds(const JsonArray& records)
{
    std::vector<std::string> ids;
    for (const Json& record : records) {
        if (isLedgerRecord(&record)) continue;
        // Only plain digits go into the query: the portal's position ids are whole numbers.
        if (std::string id = JS::string(record.find("id")); isAsciiDigits(id)) ids.push_back(std::move(id));
    }
    return ids;
}

// Ledger pools come first, then the pools of the details, each in record order. An ordinary record
// without a matching detail adds no row, so if the details request fails only ledger and pending
// rows are left.
std::vector<Position> positions(const Json* summary, const JsonArray& records, const Details& details, double now)
{
    std::vector<Position> rows;
    for (const Json& record : records)
        if (isLedgerRecord(&record)) takePools(record.find("pools"), record, now, false, rows);
    for (const Json& record : records) {
        if (isLedgerRecord(&record)) continue;
        auto detail = details.find(JS::string(record.find("id")));
        if (detail != details.end()) takePools(detail->second.find("pools"), record, now, true, rows);
    }
    // Done before the pending rows join, so their amounts neither enter the sum that is compared
    // with the target nor get scaled.
    std::vector<Position> list = reconcile(rows, summary);

    if (std::vector<Position> pending = pendingPositions(summary, now); !pending.empty()) {
        if (deployedTarget(summary) < kMinimumTarget) list.clear();
        list.insert(list.end(), pending.begin(), pending.end());
        double total = 0;
        for (const Position& p : list) total += finitePart(p.deployed);
        // The second key is read when the first is absent or null. With pending rows present, a
        // positive total replaces every row's own fees by its share: fees of 10 over rows of 300
        // and 100 become 7.5 and 2.5.
        const double fees = JS::number(JS::coalesce({member(summary, "displayed_fees_usdt"), member(summary, "total_fees_usdt")}));
        if (std::isfinite(fees) && total > 0 && fees > 0)
            for (Position& p : list) p.fees = finitePart(finitePart(p.deployed) / total * fees);
    }

    if (!list.empty()) {
        // The strict comparison leaves the mark with the earliest of equal APRs. Rows the portal
        // flagged with "is_top_apr" keep their mark, so more than one row can carry it.
        std::size_t best = 0;
        for (std::size_t i = 1; i < list.size(); ++i)
            if (list[i].apr > list[best].apr) best = i;
        list[best].top = true;
    }
    return list;
}

// Keeps the order and the marks already set. The strategy was normalized when the position was
// made, hence the exact comparison.
std::vector<Position> ultraPositions(const std::vector<Position>& positions)
{
    std::vector<Position> out;
    for (const Position& p : positions)
        if (p.strategy != "brisel-seeker") out.push_back(p);
    return out;
}

} // namespace kovra::VantriPortfolio
