/*
 * Turns loose portal rows into position records, sums records or pool rows into one card per
 * strategy, and decides which deposits stay in the list. Each record field is read from a list of
 * synonymous keys, so rows of differing shape end up alike. Both kinds of card go through one
 * template that groups, names and sorts, while the caller supplies just the sums. The deposit
 * filter takes two steps: a lookup from identifier to status is built first, and each deposit is
 * then judged by its own statuses together with those found there. No state is kept between calls.
 */
#include "Vantri/VantriPositions.hpp"

#include <cmath>
#include <string_view>

#include "Encoding/Graphemes.hpp"
#include "Encoding/JS.hpp"
#include "Encoding/TextCase.hpp"
#include "Vantri/VantriFields.hpp"
#include "Vantri/VantriTexts.hpp"

namespace kovra::VantriData {

namespace {

// The order inside a list matters: the synonyms are handed to the field readers in this order, so
// moving a key can change which figure of a row is used.
constexpr std::string_view kApr[] = {"current_apr", "apr", "apy", "fee_apr"};
constexpr std::string_view kCreatedAt[] = {"created_at"};
constexpr std::string_view kCurrentValue[] = {"current_value_usdt", "current_value_usd"};
constexpr std::string_view kDepositAmount[] = {"deposit_amount_usdt", "invested"};
constexpr std::string_view kDetailId[] = {"id", "position_id", "positionId", "public_id", "uuid"};
constexpr std::string_view kDex[] = {"dex"};
constexpr std::string_view kEntryAt[] = {"entry_at", "entryAt", "created_at"};
constexpr std::string_view kFees[] = {"fees_earned_usdt", "unclaimed_fees_usdt", "fees_usdt", "total_fees_usdt"};
constexpr std::string_view kId[] = {"id", "position_id", "positionId"};
constexpr std::string_view kNetwork[] = {"network", "chain"};
constexpr std::string_view kPairLabel[] = {"pair_base", "pair", "pool_name"};
constexpr std::string_view kToken0[] = {"token0_symbol"};
constexpr std::string_view kToken1[] = {"token1_symbol"};
constexpr std::string_view kPnlPercent[] = {"pnl_pct", "pnlPercent"};
constexpr std::string_view kPnlUsd[] = {"pnl_usdt", "pnlAmount"};
constexpr std::string_view kStatus[] = {"status"};
constexpr std::string_view kStrategy[] = {"strategy_mode", "strategy", "strategy_name", "strategyName"};

constexpr std::string_view kDepositStatus[] = {"status"};
constexpr std::string_view kDepositOwnStatuses[] = {"status", "event_status", "deposit_status", "tx_status"};
constexpr std::string_view kDepositIdentifiers[] = {"tx_hash", "uuid", "id"};

std::string trimmed(std::string text) { return std::string(Graphemes::trimWhitespace(text)); }

std::string folded(std::string_view text) { return TextCase::lower(Graphemes::trimWhitespace(text)); }

// Trimmed and lower-cased String() of a loose value, "" for no value.
std::string folded(const Json* value) { return folded(JS::isNullish(value) ? std::string() : JS::string(value)); }

std::string folded(const Json* object, std::string_view key)
{
    return folded(object ? object->find(key) : nullptr);
}

// A ready label wins over the token symbols. Otherwise "ETH" and "USDC" give "ETH/USDC", while a
// lone symbol stands without a slash and no symbols give "".
std::string pairLabel(const Json* value)
{
    std::string label = trimmed(text(value, kPairLabel, ""));
    if (!label.empty()) return label;
    std::string first = trimmed(text(value, kToken0, ""));
    std::string second = trimmed(text(value, kToken1, ""));
    if (first.empty() || second.empty()) return first + second;
    return first + "/" + second;
}

// The id as text, kept beside the numeric id because a uuid is no number. Only the value that
// coalesce picks is tested: when it is empty text the result is none, and the remaining keys are
// not tried. A numeric 42 gives "42".
std::optional<std::string> detailId(const Json* value)
{
    const Json* id = coalesce(value, kDetailId);
    if (JS::isNullish(id) || (id->isString() && id->string()->empty())) return std::nullopt;
    return JS::string(id);
}

std::string strategyOf(const Position& position) { return normalizeStrategy(position.strategyName); }
// A pool row without a strategy name gets the id that normalizeStrategy gives for no value, so it
// is still counted in a card instead of being dropped.
std::string strategyOf(const Pool& row) { return row.strategyName ? normalizeStrategy(*row.strategyName) : normalizeStrategy(nullptr); }

// The callback sees the members of one group and fills in the sums; id and name are set here
// afterwards, so whatever a callback put there would be overwritten.
template <typename Row, typename Card>
std::vector<Strategy> cards(const std::vector<Row>& rows, Card card)
{
    auto grouped = groups(rows, [](const Row& row) { return strategyOf(row); });
    std::vector<Strategy> out;
    out.reserve(grouped.size());
    for (const auto& [id, members] : grouped) {
        Strategy strategy = card(members);
        strategy.id = id;
        strategy.name = strategyLabel(id);
        out.push_back(std::move(strategy));
    }
    // The comparator follows the JS convention, where a positive result puts b first: for a = 100
    // and b = 250 it gives 150, so the larger value leads.
    return JS::sorted(std::move(out), [](const Strategy& a, const Strategy& b) { return b.currentValueUsd - a.currentValueUsd; });
}

// A current value that is 0 or NaN has not been priced yet; the capital put in stands for it.
double pricedValue(double current, double invested) { return current != 0 && !std::isnan(current) ? current : invested; }

} // namespace

Position position(const Json* value)
{
    Position p;
    p.apr = number(value, kApr);
    p.createdAt = text(value, kCreatedAt, "");
    p.currentValueUsd = number(value, kCurrentValue);
    p.depositAmountUsd = number(value, kDepositAmount);
    p.detailId = detailId(value);
    p.dex = trimmed(text(value, kDex, ""));
    // Left unset, not empty, when no key holds a text, so that a reader can tell a missing entry
    // time; createdAt is "" in that case.
    if (std::string entry = text(value, kEntryAt, ""); !entry.empty()) p.entryAt = std::move(entry);
    p.feesUsd = number(value, kFees);
    p.id = number(value, kId);
    p.network = trimmed(text(value, kNetwork, ""));
    p.pairLabel = pairLabel(value);
    p.pnlPercent = number(value, kPnlPercent);
    p.pnlUsd = number(value, kPnlUsd);
    // Any text other than "exited" becomes "active", so a record holds just these two statuses.
    p.status = text(value, kStatus, "active") == "exited" ? "exited" : "active";
    p.strategyName = normalizeStrategy(coalesce(value, kStrategy));
    return p;
}

std::vector<Strategy> strategies(const std::vector<Position>& positions)
{
    return cards(positions, [](const std::vector<Position>& members) {
        Strategy s;
        s.activePositions = static_cast<double>(members.size());
        double weighted = 0;
        for (const Position& p : members) {
            s.currentValueUsd += pricedValue(p.currentValueUsd, p.depositAmountUsd) + p.feesUsd;
            s.investedUsd += p.depositAmountUsd;
            // Each result is weighted by its deposit: 100 at 10 % and 300 at 2 % sum to 1600, and
            // divided by 400 give 4 %. A deposit of 0 weighs 1, so its result is not lost.
            weighted += (p.depositAmountUsd == 0 ? 1 : p.depositAmountUsd) * p.pnlPercent;
        }
        // Without any capital the divisor is the member count, which matches the weights of 1:
        // results of 4 % and 8 % give 6 %.
        s.pnlPercent = weighted / (s.investedUsd > 0 ? s.investedUsd : static_cast<double>(members.size()));
        return s;
    });
}

std::vector<Strategy> strategiesFromPools(const std::vector<Pool>& pools)
{
    return cards(pools, [](const std::vector<Pool>& members) {
        Strategy s;
        for (const Pool& row : members) {
            // A row stands for at least one position, also when its count is 0 or NaN.
            s.activePositions += row.positionCount > 1 ? row.positionCount : 1;
            s.currentValueUsd += pricedValue(row.currentValueUsd, row.deployedUsd) + row.feesCollectedUsd;
            s.investedUsd += row.deployedUsd;
        }
        // Pool results come from the sums, with collected fees counted as value: 1000 invested,
        // now worth 1080 plus 20 in fees, gives 10 %.
        s.pnlPercent = s.investedUsd > 0 ? (s.currentValueUsd - s.investedUsd) / s.investedUsd * 100 : 0;
        return s;
    });
}

double averageApr(const std::vector<Pool>& pools)
{
    double deployed = 0, weighted = 0;
    for (const Pool& row : pools) deployed += row.deployedUsd;
    // The negated comparison also catches a NaN sum, which "deployed <= 0" would let through to
    // the division.
    if (pools.empty() || !(deployed > 0)) return 0;
    for (const Pool& row : pools) weighted += row.deployedUsd * row.apr;
    return weighted / deployed;
}

double topPoolApr(const std::vector<Pool>& pools)
{
    double top = 0;
    for (const Pool& row : pools)
        if (row.apr > top) top = row.apr;
    return top;
}

DepositStatuses depositStatusLookup(const JsonArray& deposits)
{
    DepositStatuses lookup;
    for (const Json& deposit : deposits) {
        std::string status = folded(coalesce(&deposit, kDepositStatus));
        // One deposit is entered under each identifier it carries, so it can be found by whichever
        // of them another row shares.
        for (std::string_view key : kDepositIdentifiers)
            if (std::string id = folded(&deposit, key); !id.empty()) lookup[id] = status;
    }
    return lookup;
}

bool includeDeposit(const Json* deposit, const DepositStatuses& lookup)
{
    std::vector<std::string> candidates;
    for (std::string_view key : kDepositOwnStatuses) candidates.push_back(folded(deposit, key));
    for (std::string_view key : kDepositIdentifiers)
        if (auto found = lookup.find(folded(deposit, key)); found != lookup.end())
            candidates.push_back(folded(found->second));
    for (const std::string& status : candidates) {
        if (status.empty()) continue;
        // A part of the text is enough, so "refund_pending" and "refunded" both exclude the
        // deposit. Empty statuses are passed over: a deposit about which nothing is known stays in
        // the list.
        if (status.find("failed") != std::string::npos || status.find("refund") != std::string::npos) return false;
    }
    return true;
}

} // namespace kovra::VantriData
