/*
 * Records a wallet's router deposits and paid-out withdrawals as notes in its book, and works out
 * from those notes what the portfolio shows at a given moment. Writing and reading are split: the
 * note functions append plain events, while settledBook replays them on the book it has read, so a
 * deposit moves from pending to active by the passing of time, without another write. The replay
 * order matters: deposits are placed first, withdrawals are then drawn from the resulting
 * positions, and the vault holding's record comes last. New positions borrow their pools from the
 * seed.
 */
#include "RouterPositions.hpp"

#include <algorithm>
#include <chrono>
#include <utility>

#include "Encoding/ISO8601.hpp"
#include "Encoding/TextCase.hpp"
#include "PortalFields.hpp"
#include "State.hpp"

namespace kovra::standin::RouterPositions {
namespace {

using PortalFields::figure;
using PortalFields::textOf;

// Matches a substring in lower case, so "brisel_seeker" and other spellings containing the word
// take the vault path instead of becoming a position of their own.
bool isBrisel(const std::string& strategy)
{
    return TextCase::lower(strategy).find("brisel") != std::string::npos;
}

// A deposit noted at 12:00:00 is unsettled at 12:00:19 and settled at 12:00:20, since the bound is
// inclusive. A time that cannot be read leaves `at` empty, and such a deposit stays unsettled
// however late it is.
bool settled(const Json& deposit, Clock::WallTime now)
{
    // A duration in double keeps the fraction of a second, so the comparison does not jump by
    // whole seconds.
    const double nowSeconds = std::chrono::duration<double>(now.time_since_epoch()).count();
    const auto at = ISO8601::seconds(textOf(deposit, "at"), false);
    return at && nowSeconds - *at >= settleSeconds;
}

// The pools of the strategy's first seeded active position, as a share of `usd` each, entered at `at`.
JsonArray poolsFor(const State& state, const std::string& strategy, double usd, const std::string& at)
{
    // The first match in the portfolios' iteration order wins, whichever wallet it belongs to; the
    // seeded position serves only as a template for the split.
    for (const auto& [wallet, portfolio] : state.seed().portal.portfolios)
        for (const Json& position : portfolio.positions) {
            if (textOf(position, "strategy_name") != strategy || textOf(position, "status") != "active") continue;
            double total = 0;
            for (const Json& pool : *position.find("pools")->array()) total += figure(pool, "deployed_usdt");
            // Guards the division below. Written as a negation it also skips a total that is not a
            // number, and the search goes on to the next position of the strategy.
            if (!(total > 0)) continue;
            JsonArray pools;
            for (const Json& pool : *position.find("pools")->array()) {
                // Copying the whole pool keeps its address, pair, network and APR; the members set
                // below are those that depend on the new deposit.
                Json share = pool;
                // With seeded pools of 600 and 400 and a deposit of 500, the parts are 500 * 600 /
                // 1000 = 300 and 500 * 400 / 1000 = 200, so they add up to the deposit.
                const double part = usd * figure(pool, "deployed_usdt") / total;
                share.set("deployed_usdt", part);
                share.set("current_value_usdt", part);
                share.set("fees_collected_usd", 0);
                share.set("entry_at", at);
                pools.push_back(std::move(share));
            }
            return pools;
        }
    return {};
}

// Builds the position row a deposit becomes. Value equals deposit and gains are zero, because the
// row is computed afresh from the note at each reading.
Json positionOf(const State& state, const Json& deposit, int64_t id)
{
    const std::string strategy = textOf(deposit, "strategy");
    const std::string at = textOf(deposit, "at");
    const double usd = figure(deposit, "usd");
    const JsonArray pools = poolsFor(state, strategy, usd, at);
    // The first pool stands for the whole position in `dex`, `pair` and `current_apr`. A strategy
    // without a usable seeded position gives no pools, and then these fall back to empty texts and
    // 0.
    const Json* first = pools.empty() ? nullptr : &pools.front();
    Json row = Json::objectOf({{"id", id},
                               {"status", "active"},
                               {"strategy_name", strategy},
                               {"network", textOf(deposit, "chain")},
                               {"dex", first ? textOf(*first, "dex") : ""},
                               {"pair", first ? textOf(*first, "pair") : ""},
                               {"deposit_amount_usdt", usd},
                               {"current_value_usdt", usd},
                               {"fees_earned_usdt", 0},
                               {"current_apr", first ? figure(*first, "current_apr") : 0},
                               {"pnl_usdt", 0},
                               {"pnl_pct", 0},
                               {"created_at", at},
                               {"tx_hash", textOf(deposit, "tx_hash")}});
    row.set("pools", Json(pools));
    return row;
}

// The holding with `usd` more deposited and held, its returns unchanged; a new one without any.
Json raised(const Json& holding, double usd)
{
    // Anything but an object, such as null, counts as no holding yet and starts from zeros, so the
    // sums below work the same in both cases.
    Json out = holding.isObject() ? holding
                                  : Json::objectOf({{"total_deposited_usd", 0}, {"current_value_usd", 0}, {"returns_usd", 0},
                                                    {"returns_pct", 0}, {"actual_apr_pct", 0}, {"age_days", 0},
                                                    {"booster_apr_pct", 0}, {"booster_usd", 0}});
    const double deposited = figure(out, "total_deposited_usd") + usd;
    out.set("total_deposited_usd", deposited);
    out.set("current_value_usd", figure(out, "current_value_usd") + usd);
    // The percentage is recomputed because the base grew: returns of 50 on 1000 are 5 percent, and
    // after raising by another 1000 the same 50 are 2.5 percent. A deposited sum of 0 gives 0
    // instead of a division by zero.
    out.set("returns_pct", deposited > 0 ? figure(out, "returns_usd") / deposited * 100 : 0);
    return out;
}

// The vault holding as the portal lists it among the positions: a ledger record of the Brisel
// strategy, so that the capital in the positions' pools is the capital the summary counts. Its
// vault shares are withdrawn through the vault, not as capital of a position.
const char* const vaultSharesSource = "brisel_vault_user_shares";

// Expresses the holding as one record with a single pool of the same value. It carries both the
// ledger flag and the vault source, and withdrawable refuses a record for either of them.
Json briselRecord(const Json& holding, Clock::WallTime now)
{
    const double value = figure(holding, "current_value_usd");
    // The cast drops a part of a day: an age of 3.7 days counts as 72 hours back from now.
    const auto age = std::chrono::hours(24) * static_cast<int64_t>(figure(holding, "age_days"));
    const std::string since = State::isoTime(now - age);
    Json pool = Json::objectOf({{"pair", "Brisel vault"},
                                {"network", "arbitrum"},
                                {"dex", "brisel"},
                                {"current_value_usd", value},
                                {"current_apr", figure(holding, "actual_apr_pct")},
                                {"fees_collected_usd", 0},
                                {"source", vaultSharesSource},
                                {"entry_at", since}});
    Json record = Json::objectOf({{"id", briselLedgerId},
                                  {"is_ledger_position", true},
                                  {"status", "active"},
                                  {"strategy_name", "brisel_seeker"},
                                  {"source", vaultSharesSource},
                                  {"network", "arbitrum"},
                                  {"pair", "Brisel vault"},
                                  {"deposit_amount_usdt", figure(holding, "total_deposited_usd")},
                                  {"current_value_usdt", value},
                                  {"pnl_usdt", figure(holding, "returns_usd")},
                                  {"pnl_pct", figure(holding, "returns_pct")},
                                  {"created_at", since}});
    record.set("pools", Json(JsonArray{std::move(pool)}));
    return record;
}

// Ledger records and vault shares are not withdrawn as a position's capital (the portal's
// withdrawals draw on the pools of the strategies' positions only).
bool withdrawable(const Json& position)
{
    // The mere presence of `is_ledger_position` excludes a record; its value is not looked at.
    // Rows from positionOf carry neither that member nor a `source`, so they pass both tests.
    if (textOf(position, "status") != "active" || position.find("is_ledger_position")) return false;
    const std::string source = textOf(position, "source");
    return source.empty() || (source != "capital_safe" && source != vaultSharesSource && source != "collateral_positions");
}

// A pool's own capital and the member that holds it; the idle-cash placeholder holds none.
std::pair<double, const char*> poolCapital(const Json& pool)
{
    // The null key tells takeOut to leave this pool untouched, while the 0 keeps it out of the
    // total that the withdrawal is divided by.
    if (textOf(pool, "pair") == "Vault Idle Cash") return {0, nullptr};
    // The key is returned along with the amount so that the caller writes the reduced capital back
    // to the same member it was read from.
    const char* key = pool.find("current_value_usdt") ? "current_value_usdt" : "current_value_usd";
    return {figure(pool, key), key};
}

// Takes `usd` out of the withdrawable positions' pools, each in proportion to its capital; what
// went in and the gain shrink by the same share, the harvested fees stay.
void takeOut(JsonArray& positions, double usd)
{
    // A first pass sums the capital of the pools that may be drawn on; the share to keep can only
    // be known once that total is complete.
    double total = 0;
    for (const Json& position : positions)
        if (withdrawable(position))
            for (const Json& pool : *position.find("pools")->array()) total += poolCapital(pool).first;
    // Without capital there is nothing to draw on and no valid divisor; an amount of zero or less
    // must not raise the positions.
    if (!(total > 0) || !(usd > 0)) return;
    // Taking 250 out of pools of 600 and 400 keeps 0.75 of each, leaving 450 and 300. Taking 1500
    // is capped at the full 1000, so `kept` is 0 and no pool turns negative.
    const double kept = 1 - std::min(1.0, usd / total);
    for (Json& position : positions) {
        if (!withdrawable(position)) continue;
        // The pools are changed in a copy and set back once the loop is through.
        JsonArray pools = *position.find("pools")->array();
        double taken = 0;
        for (Json& pool : pools) {
            const auto [capital, key] = poolCapital(pool);
            if (!key) continue;
            pool.set(key, capital * kept);
            // `deployed_usdt` is scaled only where it exists, so a pool without that member does
            // not gain one.
            if (pool.find("deployed_usdt")) pool.set("deployed_usdt", figure(pool, "deployed_usdt") * kept);
            taken += capital * (1 - kept);
        }
        position.set("pools", Json(std::move(pools)));
        // The value falls by the dollars taken from the pools rather than by the share, so a part
        // of it that the counted pools do not hold, such as idle cash, remains.
        position.set("current_value_usdt", figure(position, "current_value_usdt") - taken);
        for (const char* key : {"deposit_amount_usdt", "pnl_usdt"})
            if (position.find(key)) position.set(key, figure(position, key) * kept);
    }
}

// A recorded deposit the portal has not placed yet, as the summary lists it: headed for the
// first pool its position will have.
Json pendingRow(const State& state, const Json& deposit)
{
    // Building the future position first makes the pending row name the same pool the settled one
    // will show. The id 0 is a filler: it is not copied into the row.
    const Json position = positionOf(state, deposit, 0);
    const JsonArray& pools = *position.find("pools")->array();
    const Json* first = pools.empty() ? nullptr : &pools.front();
    return Json::objectOf({{"pool_address", first ? textOf(*first, "pool_address") : ""},
                           {"pair", textOf(position, "pair")},
                           {"network", first ? textOf(*first, "network") : textOf(deposit, "chain")},
                           {"dex", textOf(position, "dex")},
                           {"deposit_amount_usd", figure(deposit, "usd")},
                           {"current_apr", figure(position, "current_apr")},
                           {"strategy", textOf(deposit, "strategy")},
                           {"entry_at", textOf(deposit, "at")}});
}

} // namespace

// Appends one deposit to the book unless its hash is already there. The comparison ignores letter
// case; deposits with an empty hash cannot be told apart and are each appended.
void note(Json& book, const std::string& strategy, double usd, const std::string& chain, const std::string& at,
          const std::string& hash)
{
    // The list is created on first use, so readers of the book have to cope with its absence.
    if (!book.find("routerDeposits")) book.set("routerDeposits", Json::emptyArray());
    JsonArray& noted = *book.find("routerDeposits")->array();
    // A transaction is credited once, even when two records of it arrive together.
    if (!hash.empty())
        for (const Json& deposit : noted)
            if (TextCase::lower(textOf(deposit, "tx_hash")) == TextCase::lower(hash)) return;
    noted.push_back(Json::objectOf({{"strategy", strategy}, {"usd", usd}, {"chain", chain}, {"at", at}, {"tx_hash", hash}}));
}

// Takes the time before entering the edit, then does the duplicate check and the append inside one
// edit of the wallet's book.
void note(State& state, const std::string& wallet, const std::string& strategy, double usd, const std::string& chain,
          const std::string& hash)
{
    const std::string now = State::isoTime(state.now());
    state.book().edit(wallet, [&](Json& book, uint64_t&) { note(book, strategy, usd, chain, now, hash); });
}

// Adds up settled vault deposits, leaving out those whose transaction the book's own `deposits`
// list already holds. If that list has hash 0xAB, a noted 0xab of 100 adds nothing, while a noted
// 0xcd of 50 adds 50.
double settledVaultDeposits(const Json& book, Clock::WallTime now)
{
    const Json* noted = book.find("routerDeposits");
    const Json* listed = book.find("deposits");
    double total = 0;
    // A missing or malformed list is read as an empty one, so a book without noted deposits gives
    // 0.
    for (const Json& deposit : noted && noted->isArray() ? *noted->array() : JsonArray{}) {
        if (!isBrisel(textOf(deposit, "strategy")) || !settled(deposit, now)) continue;
        const std::string hash = TextCase::lower(textOf(deposit, "tx_hash"));
        bool inList = false;
        for (const Json& entry : listed && listed->isArray() ? *listed->array() : JsonArray{})
            inList = inList || TextCase::lower(textOf(entry, "tx_hash")) == hash;
        if (!inList) total += figure(deposit, "usd");
    }
    return total;
}

// Each call appends an entry; there is no hash to recognise a repeat by, so the caller must call
// it once per payout.
void noteDelivered(Json& book, double usd, const std::string& at)
{
    if (!book.find("deliveredWithdrawals")) book.set("deliveredWithdrawals", Json::emptyArray());
    book.find("deliveredWithdrawals")->array()->push_back(Json::objectOf({{"usd", usd}, {"at", at}}));
}

double deliveredUsd(const Json& book)
{
    double total = 0;
    if (const Json* delivered = book.find("deliveredWithdrawals"); delivered && delivered->isArray())
        for (const Json& withdrawal : *delivered->array()) total += figure(withdrawal, "usd");
    return total;
}

// Works on the book value it has read and returns it changed; there is no edit of the state here,
// so each call starts again from the notes.
Json settledBook(State& state, const std::string& wallet)
{
    Json book = state.book().read(wallet);
    const auto now = state.now();
    JsonArray positions = *book.find("positions")->array();
    JsonArray pending = *book.find("pendingPositions")->array();
    Json holding = *book.find("brisel");
    int64_t id = firstPositionId;
    const Json* deposits = book.find("routerDeposits");
    for (const Json& deposit : deposits && deposits->isArray() ? *deposits->array() : JsonArray{}) {
        // The id is used up for every noted deposit, also for vault and pending ones. With a vault
        // deposit noted first, the second deposit is 20002 whether or not others have settled, so
        // a position keeps its id.
        const int64_t own = id++;
        const bool brisel = isBrisel(textOf(deposit, "strategy"));
        if (!settled(deposit, now)) {
            // An unsettled vault deposit appears nowhere yet: it gets no pending row, and the
            // holding grows only after settling.
            if (!brisel) pending.push_back(pendingRow(state, deposit));
        } else if (brisel) {
            holding = raised(holding, figure(deposit, "usd"));
        } else {
            positions.push_back(positionOf(state, deposit, own));
        }
    }
    // Runs after the deposits are placed, so their pools share in the withdrawal too. Each
    // withdrawal is applied to what the earlier ones left.
    if (const Json* delivered = book.find("deliveredWithdrawals"); delivered && delivered->isArray())
        for (const Json& withdrawal : *delivered->array()) takeOut(positions, figure(withdrawal, "usd"));
    // Appended after the withdrawals and only for a holding with value, so an empty vault leaves
    // no record among the positions.
    if (holding.isObject() && figure(holding, "current_value_usd") > 0) positions.push_back(briselRecord(holding, now));
    book.set("positions", Json(std::move(positions)));
    book.set("pendingPositions", Json(std::move(pending)));
    book.set("brisel", std::move(holding));
    return book;
}

} // namespace kovra::standin::RouterPositions
