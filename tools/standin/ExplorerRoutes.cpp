/*
 * Answers the explorer's read requests under one path prefix from the seed, the settled position
 * books and series made up by formula. The add function binds routes to handlers; those that take
 * a wallet header or query check it first and stop when a helper has already sent the 400. Records
 * then pass through one shaping step per kind (presented, positionsOf, poolRow), so that seeded
 * and made-up ones sort, filter and page alike. The made-up transactions and pools depend on the
 * seed and their index alone, so repeated requests page through the same lists.
 */
#include "ExplorerRoutes.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <optional>
#include <set>

#include "Encoding/JS.hpp"
#include "Encoding/TextCase.hpp"
#include "Envelopes.hpp"
#include "Keys/Accounts.hpp"
#include "PortalFields.hpp"
#include "PortfolioRoutes.hpp"
#include "RouterPositions.hpp"
#include "State.hpp"

namespace kovra::standin::ExplorerRoutes {
namespace {

const std::string prefix = "/api/explorer/";
constexpr int64_t defaultPerPage = 20;
// Also the length of the snapshot series in position(), which divides by defaultDays - 1, so it
// must stay above 1.
constexpr int64_t defaultDays = 30;
constexpr auto day = std::chrono::hours(24);
// The portal's modes; the last two are announced and hold no pools yet.
const std::vector<std::string> poolModes = {"all", "ultra_safe", "capital_safe", "balanced", "performance"};
// poolDiscovery sorts finished rows, so a field added here must also be copied by poolRow, and be
// listed in textFields if it holds text; otherwise it is compared as a number.
const std::vector<std::string> sortFields = {"pair", "dex", "network", "tvl_usd", "apr", "volume_24h_usd", "reported_apr_pct"};
const std::set<std::string> textFields = {"pair", "dex", "network"};

// Hands out a reference into the seed, not a copy; navHistory keeps a pointer to one of its vaults
// while it builds the answer.
const SeedPortalServices& seeded(Exchange& exchange)
{
    return exchange.state.seed().portalServices;
}

// A missing member and one that is not a string both read as "", so callers can compare and test
// for emptiness without checking for null first.
std::string text(const Json& object, std::string_view key)
{
    const Json* value = object.find(key);
    return value && value->string() ? *value->string() : std::string();
}

using PortalFields::figure;

// The wallet the header names, lower case; "" for none; none after the 400 answer.
std::optional<std::string> namedWallet(Exchange& exchange)
{
    const std::string header = exchange.header("X-Wallet-Address");
    if (header.empty()) return std::string();
    // The length test insists on "0x" and 40 digits. The result is lower case because later
    // comparisons with wallet addresses are exact, so an address in the seed has to be lower case
    // to match.
    if (!Accounts::isEVMAddress(header) || header.size() != 42) {
        Envelopes::portalError(exchange, 400, "X-Wallet-Address is not a wallet address");
        return std::nullopt;
    }
    return TextCase::lower(header);
}

// Page and page size of the query; none after the 400 answer.
std::optional<std::pair<int64_t, int64_t>> paging(Exchange& exchange)
{
    auto page = PortalFields::whole(exchange, "page", 1, 1, 100000);
    auto perPage = PortalFields::whole(exchange, "per_page", defaultPerPage, 1, 100);
    // Both values are read before the test, so one 400 covers either being wrong. The caller must
    // return on none, since the answer has already gone out.
    if (!page || !perPage) {
        Envelopes::portalError(exchange, 400, "page and per_page must be whole numbers from 1 (per_page at most 100)");
        return std::nullopt;
    }
    return std::pair(*page, *perPage);
}

// One page of the list under `key`, with the paging figures.
Json paged(const std::vector<Json>& all, std::pair<int64_t, int64_t> page, const char* key)
{
    const auto total = static_cast<int64_t>(all.size());
    JsonArray items;
    // Pages count from 1. With 45 items and 20 a page, page 3 runs from index 40 up to min(45, 60)
    // = 45 and holds five. A page past the end starts at or beyond the total, so the loop does not
    // run and the list is empty, without an error.
    for (int64_t i = (page.first - 1) * page.second; i < std::min(total, page.first * page.second); ++i)
        items.push_back(all[static_cast<std::size_t>(i)]);
    Json out = Json::emptyObject();
    out.set(key, Json(std::move(items)));
    out.set("page", page.first);
    out.set("per_page", page.second);
    out.set("total", total);
    // Rounds up: 45 items at 20 a page give (45 + 19) / 20 = 3. An empty list still reports one
    // page.
    out.set("total_pages", std::max<int64_t>(1, (total + page.second - 1) / page.second));
    return out;
}

// The upper bound also keeps poolHistory's falling TVL line above zero, see there.
std::optional<int64_t> days(Exchange& exchange)
{
    auto value = PortalFields::whole(exchange, "days", defaultDays, 1, 365);
    if (!value) Envelopes::portalError(exchange, 400, "days must be a whole number from 1 to 365");
    return value;
}

// "2026-12-14" for the day `back` days before now.
std::string dateBefore(Exchange& exchange, int64_t back)
{
    return State::isoTime(exchange.state.now() - back * day).substr(0, 10);
}

std::vector<Json> newestFirst(std::vector<Json> items)
{
    // ISO times written in one form sort as text in order of time, so nothing is parsed. Entries
    // without a created_at read as "" and go last, and the stable sort keeps entries of the same
    // time in the order they were given.
    std::stable_sort(items.begin(), items.end(),
                     [](const Json& a, const Json& b) { return text(a, "created_at") > text(b, "created_at"); });
    return items;
}

// A member of a record, or null: ledger records in the book carry fewer members than positions, and
// seeded transactions leave out what they do not know.
Json memberOf(const Json& record, const char* key)
{
    const Json* value = record.find(key);
    return value ? *value : Json();
}

// A seeded transaction as the portal's explorer answers it: the transaction hash under both of its
// names, the type as the action, and the submission and confirmation times.
Json presented(const Json& seededTransaction)
{
    Json out = Json::emptyObject();
    const std::string hash = text(seededTransaction, "hash");
    out.set("tx_hash", hash);
    out.set("on_chain_tx_hash", hash);
    // The type, and below it the submission time, are set even when unknown, then as null; the
    // members copied by the loop are left out instead when the record lacks them.
    out.set("action_type", memberOf(seededTransaction, "type"));
    for (const char* key : {"wallet_address", "vault_id", "strategy_name", "chain", "dex", "pair", "amount_usd", "status",
                            "created_at", "block_explorer_url"})
        if (const Json* value = seededTransaction.find(key)) out.set(key, *value);
    out.set("submitted_at", memberOf(seededTransaction, "created_at"));
    // A record holds only one time, so a confirmed transaction shows it as both submission and
    // confirmation. Any other status leaves the confirmation null.
    out.set("confirmed_at", text(seededTransaction, "status") == "confirmed" ? memberOf(seededTransaction, "created_at") : Json());
    return out;
}

// A made-up transaction hash: the i-th multiple of `step` four times over, so that hashes differ in
// every digit group.
std::string madeUpHash(uint64_t i, uint64_t step)
{
    // Sixteen digits and the closing zero byte; four copies give the 64 digits of a transaction
    // hash. Counting from i + 1 keeps the first hash from being all zeros. The product may wrap
    // around 64 bits, which is well defined for unsigned numbers, and with an odd step no two
    // indexes share a hash.
    char digits[17];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>((i + 1) * step));
    return "0x" + std::string(digits) + digits + digits + digits;
}

// The time `i` steps of `everyMinutes` before `latestMs`.
std::string stepsBefore(double latestMs, uint64_t i, uint64_t everyMinutes)
{
    // With everyMinutes 90, i = 2 lies 180 minutes, or 10,800,000 ms, before the latest time.
    // latestMs must be a real time, because casting NaN to an integer is undefined.
    const auto when = std::chrono::milliseconds(static_cast<int64_t>(latestMs) - static_cast<int64_t>(i * everyMinutes) * 60'000);
    return State::isoTime(Clock::WallTime(when));
}

// The protocol's own transactions of the seed's activity, newest first: actions, chains and states
// in turn over the seeded pools, with hashes that differ in every digit group.
std::vector<Json> protocolActivity(Exchange& exchange)
{
    // Both lists have five entries and are indexed by i % 5, so action and chain move together: a
    // swap is on bsc, a mint on eth. Changing the length of one list breaks that pairing.
    static const char* const actions[] = {"swap", "mint", "rebalance", "burn", "collect_fees"};
    static const char* const chains[] = {"bsc", "eth", "base", "arbitrum", "polygon"};
    const auto& services = seeded(exchange);
    const auto& activity = services.explorerActivity;
    std::vector<Json> out;
    const double latest = JS::dateMs(Json(activity.latestAt));
    // The test for an empty pool list guards the remainder below, which would otherwise divide by
    // zero; without seeded pools there is no activity at all.
    for (uint64_t i = 0; i < activity.count && !services.explorerPools.empty(); ++i) {
        const Json& pool = services.explorerPools[i % services.explorerPools.size()];
        Json entry = Json::emptyObject();
        entry.set("hash", madeUpHash(i, 0x9E3779B97F4A7C15ULL));
        entry.set("type", actions[i % std::size(actions)]);
        entry.set("wallet_address", "0x0000000000000000000000000000000000000000");
        entry.set("chain", chains[i % std::size(chains)]);
        entry.set("pair", memberOf(pool, "pair"));
        entry.set("dex", memberOf(pool, "dex"));
        // Spreads the amounts from 250 to 48,249 without a random source: i = 0 gives 250 and i =
        // 1 gives 8,169.
        entry.set("amount_usd", static_cast<double>(250 + (i * 7919) % 48000));
        // Entries 5 and 18 are processing, 9 and 26 failed. Where both rules apply, first at i =
        // 213, processing wins because it is tested first.
        entry.set("status", i % 13 == 5 ? "processing" : i % 17 == 9 ? "failed" : "confirmed");
        entry.set("created_at", stepsBefore(latest, i, activity.everyMinutes));
        out.push_back(presented(entry));
    }
    return out;
}

// The seeded wallet's own operations, made up over its vaults in turn, newest first.
std::vector<Json> walletActivity(Exchange& exchange)
{
    static const char* const types[] = {"deposit", "rebalance", "fee_collect", "rebalance", "withdrawal"};
    const auto& services = seeded(exchange);
    const auto& activity = services.explorerWalletActivity;
    std::vector<Json> out;
    // The latest time is parsed only when there is activity to date, so a seed with none need not
    // carry a readable one.
    const double latest = activity.count > 0 ? JS::dateMs(Json(activity.latestAt)) : 0;
    for (uint64_t i = 0; i < activity.count && !services.explorerVaults.empty(); ++i) {
        const Json& vault = services.explorerVaults[i % services.explorerVaults.size()];
        Json entry = Json::emptyObject();
        // Another odd step than in protocolActivity, so the same index gives a different hash in
        // the two lists and a lookup by hash can tell them apart.
        entry.set("hash", madeUpHash(i, 0xC2B2AE3D27D4EB4FULL));
        entry.set("type", types[i % std::size(types)]);
        entry.set("wallet_address", activity.wallet);
        entry.set("vault_id", memberOf(vault, "id"));
        entry.set("strategy_name", memberOf(vault, "strategy_name"));
        entry.set("chain", memberOf(vault, "chain"));
        entry.set("amount_usd", static_cast<double>(40 + (i * 3571) % 2400));
        // Entries 4, 15, 26 and so on are still processing, and presented then leaves their
        // confirmation time null. The wallet's own operations are never shown as failed.
        entry.set("status", i % 11 == 4 ? "processing" : "confirmed");
        entry.set("created_at", stepsBefore(latest, i, activity.everyMinutes));
        out.push_back(presented(entry));
    }
    return out;
}

// Every transaction the explorer knows, in the portal's form, newest first.
std::vector<Json> allTransactions(Exchange& exchange)
{
    // The operations from walletActivity are not in this list. transaction() and
    // walletTransactions() add them themselves, and so the protocol-wide listing does not show
    // them.
    std::vector<Json> all = protocolActivity(exchange);
    for (const Json& entry : seeded(exchange).explorerTransactions) all.push_back(presented(entry));
    return newestFirst(std::move(all));
}

// The seeded pools and, after them, the made-up ones: pairs, places and figures in turn, each with
// its token addresses, its trades and a pool page on this machine.
std::vector<Json> poolUniverse(Exchange& exchange)
{
    static const char* const tokens[] = {"USDT", "USDC", "DAI", "FDUSD", "WETH", "WBNB", "WBTC", "ARB", "CAKE", "LINK", "AERO"};
    static const char* const dexes[] = {"pancakeswap", "uniswap", "sushiswap", "aerodrome", "curve"};
    static const char* const networks[] = {"bsc", "ethereum", "base", "arbitrum", "polygon"};
    static const double fees[] = {0.01, 0.05, 0.3, 1};
    const auto& services = seeded(exchange);
    std::vector<Json> out(services.explorerPools.begin(), services.explorerPools.end());
    auto hex40 = [](uint64_t seed) {
        char digits[41];
        // 16 + 16 + 8 digits make the 40 of an address, and the array has one more byte for the
        // terminator. The third product is shifted down to its upper 32 bits because %08llx sets a
        // minimum width only: a full 64-bit value would print up to 16 digits and be cut off at
        // the end.
        std::snprintf(digits, sizeof digits, "%016llx%016llx%08llx", static_cast<unsigned long long>(seed * 0x9E3779B97F4A7C15ULL),
                      static_cast<unsigned long long>(seed * 0xBF58476D1CE4E5B9ULL),
                      static_cast<unsigned long long>((seed * 0x94D049BB133111EBULL) >> 32));
        return "0x" + std::string(digits);
    };
    for (uint64_t i = 0; i < services.explorerMadeUpPools; ++i) {
        // i / 11 shifts the second token by one on each round through the eleven tokens, so that
        // pairs vary: i = 0 gives USDT/USDC and i = 11 gives USDT/DAI. Both indexes can coincide,
        // as at i = 5, where a and b are both 5; the pair line then takes the next token and
        // yields WBNB/WBTC.
        const std::size_t a = i % std::size(tokens), b = (i * 3 + 1 + i / std::size(tokens)) % std::size(tokens);
        const std::string network = networks[(i / 2) % std::size(networks)];
        // The offsets 101, 5001 and 9001 give pool, first token and second token separate ranges
        // of seeds. They stay apart for up to 4000 made-up pools; beyond that a second token's
        // address would turn up again as a first token's.
        const std::string address = hex40(i + 101);
        Json pool = Json::emptyObject();
        pool.set("pool_address", address);
        pool.set("pair", std::string(tokens[a]) + "/" + tokens[b == a ? (b + 1) % std::size(tokens) : b]);
        pool.set("dex", dexes[(i / 3) % std::size(dexes)]);
        pool.set("network", network);
        pool.set("category", i % 2 == 0 ? "ultra_safe" : "capital_safe");
        pool.set("fee_tier", fees[i % std::size(fees)]);
        // Whole thousands from 40,000 to 9,039,000: i = 0 gives 40,000 and i = 1 gives 7,959,000.
        const double tvl = 40000.0 + static_cast<double>((i * 7919) % 9000) * 1000;
        pool.set("tvl_usd", tvl);
        // Below the seeded pools' rates and values, so that those lead the first page.
        pool.set("apr", static_cast<double>(10 + (i * 37) % 100) / 10);
        // Daily volume is 4 to 36 percent of the TVL, depending on i % 9; the first pool has
        // 40,000 * 0.04 = 1,600.
        pool.set("volume_24h_usd", std::round(tvl * (0.04 + static_cast<double>(i % 9) / 25)));
        pool.set("token0_address", hex40(i + 5001));
        pool.set("token1_address", hex40(i + 9001));
        pool.set("trades_24h", static_cast<int64_t>(120 + (i * 1931) % 40000));
        pool.set("gecko_terminal_url", "http://127.0.0.1:7999/geckoterminal/" + network + "/pools/" + address);
        // Pools 3, 10, 17 and so on are marked as having no history, for which poolHistory answers
        // an empty list instead of a 404.
        pool.set("history", i % 7 != 3);
        out.push_back(std::move(pool));
    }
    return out;
}

// The strategy name is the only link from a position to a vault. The first vault with that name
// wins, and "" for no match becomes a null vault_id in positionsOf.
std::string vaultOf(Exchange& exchange, const std::string& strategy)
{
    for (const Json& vault : seeded(exchange).explorerVaults)
        if (text(vault, "strategy_name") == strategy) return text(vault, "id");
    return {};
}

// The positions of the wallet (every seeded portfolio's when ""), as the explorer shows them.
std::vector<Json> positionsOf(Exchange& exchange, const std::string& wallet)
{
    std::vector<std::string> wallets;
    if (!wallet.empty()) wallets.push_back(wallet);
    else
        for (const auto& [owner, portfolio] : exchange.state.seed().portal.portfolios) wallets.push_back(owner);
    std::vector<Json> out;
    for (const std::string& owner : wallets) {
        // The book is kept in a named variable so that the array the loop walks stays alive. It
        // must hold a "positions" array, since the lookup is dereferenced without a test.
        const Json book = RouterPositions::settledBook(exchange.state, owner);
        for (const Json& position : *book.find("positions")->array()) {
            // Ledger records are the portal's own bookkeeping of a strategy, not positions it shows.
            const Json* ledger = position.find("is_ledger_position");
            // A missing flag, or one that is not a boolean, counts as an ordinary position.
            if (ledger && ledger->boolean().value_or(false)) continue;
            Json entry = Json::emptyObject();
            entry.set("id", memberOf(position, "id"));
            entry.set("public_id", JS::string(position.find("id")));
            entry.set("position_name", memberOf(position, "pair"));
            const double age = (JS::dateMs(Json(State::isoTime(exchange.state.now()))) - JS::dateMs(memberOf(position, "created_at"))) /
                               86'400'000.0;
            // Whole days, rounded down: 36 hours is 1.5 and shows as 1. An age that is not finite
            // must be caught before the cast, which would be undefined, and a creation time ahead
            // of the clock counts as 0.
            entry.set("duration_days", std::isfinite(age) ? std::max<int64_t>(0, static_cast<int64_t>(age)) : 0);
            entry.set("wallet_address", owner);
            const std::string vault = vaultOf(exchange, text(position, "strategy_name"));
            entry.set("vault_id", vault.empty() ? Json() : Json(vault));
            for (const char* key : {"strategy_name", "status", "pair", "network", "dex", "created_at"})
                entry.set(key, memberOf(position, key));
            // The book's usdt figures go out under usd names one for one, with no rate applied.
            entry.set("deposit_amount_usd", figure(position, "deposit_amount_usdt"));
            entry.set("current_value_usd", figure(position, "current_value_usdt"));
            entry.set("pnl_usd", figure(position, "pnl_usdt"));
            entry.set("fees_earned_usd", figure(position, "fees_earned_usdt"));
            entry.set("pools", memberOf(position, "pools"));
            out.push_back(std::move(entry));
        }
    }
    return newestFirst(std::move(out));
}

void config(Exchange& exchange)
{
    std::set<std::string> strategies;
    JsonArray chains;
    std::set<uint64_t> seen;
    for (const Json& vault : seeded(exchange).explorerVaults) {
        strategies.insert(text(vault, "strategy_name"));
        // insert reports whether the chain id is new, so each chain is listed once, from the first
        // vault on it. The strategy has to be recorded before this line, or the strategies of
        // further vaults on the same chain would be lost. Each vault needs a chain_id that reads
        // as an unsigned whole number.
        if (!seen.insert(*vault.find("chain_id")->exactUInt64()).second) continue;
        Json chain = Json::emptyObject();
        chain.set("chain", *vault.find("chain"));
        chain.set("chain_id", *vault.find("chain_id"));
        chains.push_back(std::move(chain));
    }
    JsonArray names;
    // The set has already removed duplicates and put the names in alphabetical order.
    for (const auto& name : strategies) names.emplace_back(name);
    Json data = Json::emptyObject();
    data.set("chains", Json(std::move(chains)));
    data.set("strategies", Json(std::move(names)));
    data.set("pool_modes", Json(JsonArray(poolModes.begin(), poolModes.end())));
    data.set("sort_fields", Json(JsonArray(sortFields.begin(), sortFields.end())));
    data.set("default_days", defaultDays);
    // Must agree with the upper bound that paging() enforces for per_page.
    data.set("max_per_page", 100);
    Envelopes::portal(exchange, data);
}

void overview(Exchange& exchange)
{
    const auto& services = seeded(exchange);
    double tvl = 0, weighted = 0;
    for (const Json& vault : services.explorerVaults) {
        tvl += figure(vault, "tvl_usd");
        // Weights each vault's rate by its TVL: 1,000,000 at 10 and 3,000,000 at 6 average (10 +
        // 18) / 4 = 7. The divisions below answer 0 when there is no TVL.
        weighted += figure(vault, "tvl_usd") * figure(vault, "apr");
    }
    std::set<std::string> wallets;
    for (const Json& transaction : services.explorerTransactions) wallets.insert(text(transaction, "wallet_address"));
    int64_t active = 0;
    // The empty wallet asks for the positions of every seeded portfolio; ledger records are
    // already left out there.
    for (const Json& position : positionsOf(exchange, ""))
        if (text(position, "status") == "active") ++active;
    Json data = Json::emptyObject();
    data.set("tvl_usd", tvl);
    data.set("avg_apr", tvl > 0 ? weighted / tvl : 0);
    data.set("vault_count", static_cast<int64_t>(services.explorerVaults.size()));
    data.set("pool_count", static_cast<int64_t>(services.explorerPools.size()));
    data.set("transaction_count", static_cast<int64_t>(services.explorerTransactions.size()));
    data.set("wallet_count", static_cast<int64_t>(wallets.size()));
    data.set("active_positions", active);
    data.set("updated_at", State::isoTime(exchange.state.now()));
    // The headline figures the explorer's overview shows.
    Json hero = Json::emptyObject();
    hero.set("total_tvl_usd", tvl);
    hero.set("weighted_apr_pct", tvl > 0 ? weighted / tvl : 0);
    hero.set("pools_universe_total", static_cast<int64_t>(services.explorerPools.size() + services.explorerVaults.size()));
    data.set("hero", std::move(hero));
    Envelopes::portal(exchange, data);
}

void protocolTransactions(Exchange& exchange)
{
    // Paging is checked before the list is built, so a bad query costs no work.
    auto page = paging(exchange);
    if (!page) return;
    Envelopes::portal(exchange, paged(allTransactions(exchange), *page, "transactions"));
}

void transaction(Exchange& exchange)
{
    // The comparison is exact and the requested hash is lowered first, so seeded hashes must be
    // lower case to be found. The made-up ones are printed that way.
    const std::string hash = TextCase::lower(exchange.params.at("hash"));
    for (const Json& entry : allTransactions(exchange))
        if (text(entry, "tx_hash") == hash) return Envelopes::portal(exchange, entry);
    for (const Json& entry : walletActivity(exchange))
        if (text(entry, "tx_hash") == hash) return Envelopes::portal(exchange, entry);
    Envelopes::portalError(exchange, 404, "Transaction not found");
}

// What the wallet holds in each vault: its positions there, and the portal's own records of the
// vault's strategy (ledger positions), which count towards the value but show no position.
struct Holding {
    int64_t positions = 0;
    double value = 0;
    double deposited = 0;
    // Addresses in lower case, so one pool written in two ways counts once. vaults() merges these
    // sets, and a pool used by several vaults counts once there too.
    std::set<std::string> pools;
};

Holding holdingOf(Exchange& exchange, const std::string& wallet, const Json& vault)
{
    Holding out;
    // Without a wallet the holding is all zeros, which lets vaults() list the vaults to a visitor
    // who names none.
    if (wallet.empty()) return out;
    const Json book = RouterPositions::settledBook(exchange.state, wallet);
    for (const Json& position : *book.find("positions")->array()) {
        // Only active entries count, matched by strategy name alone. Two vaults sharing a strategy
        // name would each include the same position.
        if (text(position, "status") != "active" || text(position, "strategy_name") != text(vault, "strategy_name")) continue;
        const Json* ledger = position.find("is_ledger_position");
        // A ledger record adds to value and deposit below, but is not counted as a position.
        if (!(ledger && ledger->boolean().value_or(false))) ++out.positions;
        out.value += figure(position, "current_value_usdt");
        out.deposited += figure(position, "deposit_amount_usdt");
        // The Brisel vault's shares sit in no pool: its ledger record's one pool has no address.
        if (const Json* pools = position.find("pools"); pools && pools->array())
            for (const Json& pool : *pools->array())
                if (const std::string address = text(pool, "pool_address"); !address.empty())
                    out.pools.insert(TextCase::lower(address));
    }
    return out;
}

double cents(double value)
{
    // Rounds to two decimals, halves away from zero: 12.346 becomes 12.35.
    return std::round(value * 100) / 100;
}

void vaults(Exchange& exchange)
{
    auto wallet = namedWallet(exchange);
    if (!wallet) return;
    JsonArray out;
    std::set<std::string> pools;
    double total = 0, weighted = 0;
    for (const Json& seededVault : seeded(exchange).explorerVaults) {
        Json vault = Json::emptyObject();
        // This and the members in the loop below are dereferenced without a test, so every seeded
        // vault must have them all.
        vault.set("vault_id", *seededVault.find("id"));
        for (const char* key : {"name", "strategy_name", "chain", "chain_id", "deposit_token", "tvl_usd", "apr", "nav", "inception_at"})
            vault.set(key, *seededVault.find(key));
        const Holding held = holdingOf(exchange, *wallet, seededVault);
        vault.set("user_position_count", held.positions);
        vault.set("user_value_usd", cents(held.value));
        vault.set("user_deposited_usd", cents(held.deposited));
        // Shares are value over value per share, to four decimals: 250 at a nav of 1.2 gives
        // 208.3333. The nav must not be zero.
        vault.set("user_shares", std::round(held.value / figure(seededVault, "nav") * 1e4) / 1e4);
        pools.insert(held.pools.begin(), held.pools.end());
        // The sums use the unrounded values; rounding happens once, in the summary, so cents do
        // not drift with the number of vaults.
        total += held.value;
        weighted += held.value * figure(seededVault, "apr");
        out.push_back(std::move(vault));
    }
    Json summary = Json::emptyObject();
    summary.set("pool_count", static_cast<int64_t>(pools.size()));
    // The wallet's holdings are the portfolio's: its vaults, the deposits waiting for a pool and
    // the fees its pools harvested.
    const double holdings = wallet->empty() ? 0 : figure(PortfolioRoutes::summaryOf(exchange.state, *wallet), "total_current_value_usdt");
    summary.set("total_holdings_usdt", cents(holdings));
    summary.set("total_current_value_usdt", cents(total));
    // Rates weighted by holding: 300 at 8 and 100 at 12 give 3,600 / 400 = 9. A wallet holding
    // nothing gets 0 and no division by zero.
    summary.set("weighted_apr_pct", total > 0 ? std::round(weighted / total * 100) / 100 : 0.0);
    Json data = Json::emptyObject();
    data.set("wallet_summary", std::move(summary));
    data.set("vaults", Json(std::move(out)));
    Envelopes::portal(exchange, data);
}

void walletTransactions(Exchange& exchange)
{
    auto wallet = namedWallet(exchange);
    if (!wallet) return;
    // Unlike the vault and position routes, which accept a missing header, this one has no general
    // view to fall back on.
    if (wallet->empty()) return Envelopes::portalError(exchange, 400, "X-Wallet-Address is required");
    auto page = paging(exchange);
    if (!page) return;
    const std::string strategy = exchange.query("strategy_name");
    std::vector<Json> all = allTransactions(exchange);
    for (Json& entry : walletActivity(exchange)) all.push_back(std::move(entry));
    std::vector<Json> mine;
    // The two lists are joined before sorting, because each is in order only by itself. Filtering
    // keeps that order, and as it comes before paging, the totals count the wallet's matching
    // entries only.
    for (const Json& entry : newestFirst(std::move(all)))
        if (text(entry, "wallet_address") == *wallet && (strategy.empty() || text(entry, "strategy_name") == strategy))
            mine.push_back(entry);
    Envelopes::portal(exchange, paged(mine, *page, "transactions"));
}

void positions(Exchange& exchange)
{
    auto wallet = namedWallet(exchange);
    if (!wallet) return;
    const std::string status = exchange.query("status");
    const std::string vault = exchange.query("vault_id");
    const std::string strategy = exchange.query("strategy_name");
    JsonArray out;
    for (Json& position : positionsOf(exchange, *wallet)) {
        // The filters add up, and an empty one excludes nothing. A null vault_id reads as "", so a
        // position without a vault drops out as soon as a vault is asked for.
        if ((!status.empty() && text(position, "status") != status) || (!vault.empty() && text(position, "vault_id") != vault) ||
            (!strategy.empty() && text(position, "strategy_name") != strategy))
            continue;
        // The pools are part of the single position's answer only; the list leaves them out.
        position.object()->erase("pools");
        out.push_back(std::move(position));
    }
    Envelopes::portal(exchange, Json(std::move(out)));
}

void position(Exchange& exchange)
{
    auto wallet = namedWallet(exchange);
    if (!wallet) return;
    auto id = PortalFields::pathId(exchange, "id");
    for (Json entry : positionsOf(exchange, *wallet)) {
        // Both sides are optionals, and two empty ones compare equal. Without the !id test an
        // unreadable id in the path would match a position whose own id is not a whole number.
        if (!id || entry.find("id")->exactInt64() != id) continue;
        // A month of daily values, from the entry value towards today's.
        const double entryValue = figure(entry, "deposit_amount_usd"), current = figure(entry, "current_value_usd");
        JsonArray snapshots;
        for (int64_t back = defaultDays - 1; back >= 0; --back) {
            // Runs from 0 at the oldest of the 30 days (back = 29) to 1 today. From a deposit of
            // 1,000 to a value of 1,290 the line rises by 10 a day, so back = 10 stands at 1,190
            // before the wobble of at most 0.4 percent.
            const double share = 1 - static_cast<double>(back) / (defaultDays - 1);
            const double wobble = 1 + 0.004 * std::sin(static_cast<double>(back) * 1.3);
            Json snapshot = Json::emptyObject();
            snapshot.set("date", dateBefore(exchange, back));
            // Today's point skips the wobble, so the series ends on the current value shown beside
            // it.
            snapshot.set("value_usd", cents((entryValue + (current - entryValue) * share) * (back == 0 ? 1 : wobble)));
            snapshots.push_back(std::move(snapshot));
        }
        entry.set("snapshots", Json(std::move(snapshots)));
        return Envelopes::portal(exchange, entry);
    }
    Envelopes::portalError(exchange, 404, "Position not found");
}

void navHistory(Exchange& exchange)
{
    auto wallet = namedWallet(exchange);
    if (!wallet) return;
    auto count = days(exchange);
    if (!count) return;
    const Json* vault = nullptr;
    for (const Json& entry : seeded(exchange).explorerVaults)
        if (text(entry, "id") == exchange.params.at("id")) vault = &entry;
    if (!vault) return Envelopes::portalError(exchange, 404, "Vault not found");
    // The value per share grows at the vault's rate, compounded daily, up to today's; the value is
    // the wallet's holding (the vault's whole TVL without a wallet) at that value per share.
    const double daily = figure(*vault, "apr") / 100 / 365;
    const double today = wallet->empty() ? figure(*vault, "tvl_usd") : holdingOf(exchange, *wallet, *vault).value;
    JsonArray points;
    for (int64_t back = *count - 1; back >= 0; --back) {
        // At an apr of 36.5 the daily rate is 0.001; ten days back growth is about 1.010045, and a
        // nav of 1.25 today was 1.237568. At back = 0 growth is 1, so the last point is today's
        // figure. The same divisor serves the wallet's value, as if its present shares had been
        // held throughout.
        const double growth = std::pow(1 + daily, static_cast<double>(back));
        Json point = Json::emptyObject();
        point.set("date", dateBefore(exchange, back));
        point.set("nav", std::round(figure(*vault, "nav") / growth * 1e6) / 1e6);
        point.set("total_value_usd", cents(today / growth));
        points.push_back(std::move(point));
    }
    Envelopes::portal(exchange, Json(std::move(points)));
}

// A pool as the explorer's table and detail read it.
Json poolRow(const Json& pool)
{
    Json row = Json::emptyObject();
    for (const char* key : {"pool_address", "pair", "dex", "network", "category", "fee_tier", "tvl_usd", "apr", "volume_24h_usd",
                            "token0_address", "token1_address", "trades_24h", "gecko_terminal_url"})
        if (const Json* value = pool.find(key)) row.set(key, *value);
    // The portal's reported APR is the seeded APR.
    row.set("reported_apr_pct", memberOf(pool, "apr"));
    return row;
}

void poolDiscovery(Exchange& exchange)
{
    auto page = paging(exchange);
    if (!page) return;
    // The default applies only when the parameter is absent. An empty "mode=" is looked up as ""
    // and refused, and the two sort parameters behave the same way.
    const std::string mode = exchange.request.has_param("mode") ? exchange.query("mode") : "all";
    const std::string sortBy = exchange.request.has_param("sort_by") ? exchange.query("sort_by") : "tvl_usd";
    const std::string sortDir = exchange.request.has_param("sort_dir") ? exchange.query("sort_dir") : "desc";
    if (std::find(poolModes.begin(), poolModes.end(), mode) == poolModes.end())
        return Envelopes::portalError(exchange, 400, "mode must be all, ultra_safe, capital_safe, balanced or performance");
    if (std::find(sortFields.begin(), sortFields.end(), sortBy) == sortFields.end())
        return Envelopes::portalError(exchange, 400,
                                      "sort_by must be pair, dex, network, tvl_usd, apr, volume_24h_usd or reported_apr_pct");
    if (sortDir != "asc" && sortDir != "desc") return Envelopes::portalError(exchange, 400, "sort_dir must be asc or desc");
    const std::string query = TextCase::lower(exchange.query("query"));
    std::vector<Json> found;
    Json counts = Json::emptyObject();
    for (const std::string& each : poolModes) counts.set(each, int64_t{0});
    for (const Json& pool : poolUniverse(exchange)) {
        // The four texts are joined with spaces, so a query may span two of them: "usdc
        // pancakeswap" finds a USDT/USDC pool there.
        const std::string haystack = TextCase::lower(text(pool, "pair") + " " + text(pool, "dex") + " " +
                                                     text(pool, "network") + " " + text(pool, "pool_address"));
        if (!query.empty() && haystack.find(query) == std::string::npos) continue;
        const std::string category = text(pool, "category");
        counts.set("all", *counts.find("all")->exactInt64() + 1);
        // Counted after the text query but before the mode filter, so the counts cover every mode
        // whichever is selected. A pool's category must be one of poolModes, as only those have a
        // counter to read.
        counts.set(category, *counts.find(category)->exactInt64() + 1);
        if (mode != "all" && category != mode) continue;
        found.push_back(poolRow(pool));
    }
    const std::string field = sortBy == "reported_apr_pct" ? "apr" : sortBy;
    // Both directions use a strict comparison, as sorting requires; negating the ascending one
    // would make equal elements precede each other. Stability keeps ties in the order of
    // poolUniverse, so pages do not overlap between requests.
    std::stable_sort(found.begin(), found.end(), [&](const Json& a, const Json& b) {
        if (textFields.count(field)) {
            const std::string x = TextCase::lower(text(a, field)), y = TextCase::lower(text(b, field));
            return sortDir == "asc" ? x < y : x > y;
        }
        return sortDir == "asc" ? figure(a, field) < figure(b, field) : figure(a, field) > figure(b, field);
    });
    Json data = paged(found, *page, "pools");
    Json meta = Json::emptyObject();
    // Repeats the paging figures that paged() already put at the top level, so both places agree.
    for (const char* key : {"page", "per_page", "total", "total_pages"}) meta.set(key, *data.find(key));
    data.set("meta", std::move(meta));
    data.set("counts", std::move(counts));
    Envelopes::portal(exchange, data);
}

void poolHistory(Exchange& exchange)
{
    auto count = days(exchange);
    if (!count) return;
    const std::string address = TextCase::lower(exchange.params.at("pool"));
    std::optional<Json> pool;
    // The requested address is in lower case and compared exactly, so a seeded pool is found only
    // if its address is lower case as well.
    for (Json& entry : poolUniverse(exchange))
        if (text(entry, "pool_address") == address) pool = std::move(entry);
    if (!pool) return Envelopes::portalError(exchange, 404, "Pool not found");
    JsonArray points;
    const Json* kept = pool->find("history");
    // A pool without the flag counts as having a history. With the flag false the loop never
    // starts and the answer is a successful empty list.
    for (int64_t back = *count - 1; back >= 0 && (!kept || kept->boolean().value_or(true)); --back) {
        // A gentle weekly swing around today's figures, the same on every run.
        const double swing = std::sin(static_cast<double>(back) * 0.9);
        Json point = Json::emptyObject();
        point.set("date", dateBefore(exchange, back));
        // TVL falls by 0.2 percent of today's figure per day back. At the longest range, back =
        // 364, the factor is still about 0.27, so it stays positive. The sine is zero at back = 0,
        // which leaves today's TVL and APR at the pool's own figures.
        point.set("tvl_usd", std::round(figure(*pool, "tvl_usd") * (1 - 0.002 * static_cast<double>(back) + 0.01 * swing)));
        point.set("apr_pct", std::round(figure(*pool, "apr") * (1 + 0.08 * swing) * 100) / 100);
        point.set("volume_24h_usd", std::round(figure(*pool, "volume_24h_usd") * (1 + 0.15 * std::cos(static_cast<double>(back)))));
        points.push_back(std::move(point));
    }
    Envelopes::portal(exchange, Json(std::move(points)));
}

} // namespace

void add(RouteSet& routes)
{
    Router& portal = routes.service("portal");
    portal.get(prefix + "config", config);
    portal.get(prefix + "overview", overview);
    portal.get(prefix + "protocol-transactions", protocolTransactions);
    // The names after the colons are the keys the handlers look up in exchange.params, so the two
    // must be changed together.
    portal.get(prefix + "tx/:hash", transaction);
    portal.get(prefix + "vaults", vaults);
    portal.get(prefix + "transactions", walletTransactions);
    portal.get(prefix + "positions", positions);
    portal.get(prefix + "positions/:id", position);
    portal.get(prefix + "vaults/:id/nav-history", navHistory);
    portal.get(prefix + "pool-discovery", poolDiscovery);
    portal.get(prefix + "pool/:pool/history", poolHistory);
}

} // namespace kovra::standin::ExplorerRoutes
