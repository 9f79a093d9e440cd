#include "ExplorerRoutes.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <set>

#include "Encoding/JS.hpp"
#include "Encoding/TextCase.hpp"
#include "Envelopes.hpp"
#include "Keys/Accounts.hpp"
#include "PortalFields.hpp"
#include "State.hpp"

namespace kovra::standin::ExplorerRoutes {
namespace {

const std::string prefix = "/api/explorer/";
constexpr int64_t defaultPerPage = 20;
constexpr int64_t defaultDays = 30;
constexpr auto day = std::chrono::hours(24);
const std::vector<std::string> poolModes = {"all", "stable", "volatile"};
const std::vector<std::string> sortFields = {"tvl_usd", "apr", "volume_24h_usd", "reported_apr_pct"};

const SeedPortalServices& seeded(Exchange& exchange)
{
    return exchange.state.seed().portalServices;
}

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
    for (int64_t i = (page.first - 1) * page.second; i < std::min(total, page.first * page.second); ++i)
        items.push_back(all[static_cast<std::size_t>(i)]);
    Json out = Json::emptyObject();
    out.set(key, Json(std::move(items)));
    out.set("page", page.first);
    out.set("per_page", page.second);
    out.set("total", total);
    out.set("total_pages", std::max<int64_t>(1, (total + page.second - 1) / page.second));
    return out;
}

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
    out.set("action_type", memberOf(seededTransaction, "type"));
    for (const char* key : {"wallet_address", "vault_id", "strategy_name", "chain", "dex", "pair", "amount_usd", "status",
                            "created_at", "block_explorer_url"})
        if (const Json* value = seededTransaction.find(key)) out.set(key, *value);
    out.set("submitted_at", memberOf(seededTransaction, "created_at"));
    out.set("confirmed_at", text(seededTransaction, "status") == "confirmed" ? memberOf(seededTransaction, "created_at") : Json());
    return out;
}

// The protocol's own transactions of the seed's activity, newest first: actions, chains and states
// in turn over the seeded pools, with hashes that differ in every digit group.
std::vector<Json> protocolActivity(Exchange& exchange)
{
    static const char* const actions[] = {"swap", "mint", "rebalance", "burn", "collect_fees"};
    static const char* const chains[] = {"bsc", "eth", "base", "arbitrum", "polygon"};
    const auto& services = seeded(exchange);
    const auto& activity = services.explorerActivity;
    std::vector<Json> out;
    const double latest = JS::dateMs(Json(activity.latestAt));
    for (uint64_t i = 0; i < activity.count && !services.explorerPools.empty(); ++i) {
        const Json& pool = services.explorerPools[i % services.explorerPools.size()];
        char digits[17];
        std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>((i + 1) * 0x9E3779B97F4A7C15ULL));
        Json entry = Json::emptyObject();
        entry.set("hash", "0x" + std::string(digits) + digits + digits + digits);
        entry.set("type", actions[i % std::size(actions)]);
        entry.set("wallet_address", "0x0000000000000000000000000000000000000000");
        entry.set("chain", chains[i % std::size(chains)]);
        entry.set("pair", memberOf(pool, "pair"));
        entry.set("dex", memberOf(pool, "dex"));
        entry.set("amount_usd", static_cast<double>(250 + (i * 7919) % 48000));
        entry.set("status", i % 13 == 5 ? "processing" : i % 17 == 9 ? "failed" : "confirmed");
        const auto when = std::chrono::milliseconds(static_cast<int64_t>(latest) - static_cast<int64_t>(i * activity.everyMinutes) * 60'000);
        entry.set("created_at", State::isoTime(Clock::WallTime(when)));
        out.push_back(presented(entry));
    }
    return out;
}

// Every transaction the explorer knows, in the portal's form, newest first.
std::vector<Json> allTransactions(Exchange& exchange)
{
    std::vector<Json> all = protocolActivity(exchange);
    for (const Json& entry : seeded(exchange).explorerTransactions) all.push_back(presented(entry));
    return newestFirst(std::move(all));
}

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
        const Json book = exchange.state.book().read(owner);
        for (const Json& position : *book.find("positions")->array()) {
            // Ledger records are the portal's own bookkeeping of a strategy, not positions it shows.
            const Json* ledger = position.find("is_ledger_position");
            if (ledger && ledger->boolean().value_or(false)) continue;
            Json entry = Json::emptyObject();
            entry.set("id", memberOf(position, "id"));
            entry.set("wallet_address", owner);
            const std::string vault = vaultOf(exchange, text(position, "strategy_name"));
            entry.set("vault_id", vault.empty() ? Json() : Json(vault));
            for (const char* key : {"strategy_name", "status", "pair", "network", "dex", "created_at"})
                entry.set(key, memberOf(position, key));
            entry.set("deposit_amount_usd", figure(position, "deposit_amount_usdt"));
            entry.set("current_value_usd", figure(position, "current_value_usdt"));
            entry.set("pnl_usd", figure(position, "pnl_usdt"));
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
        if (!seen.insert(*vault.find("chain_id")->exactUInt64()).second) continue;
        Json chain = Json::emptyObject();
        chain.set("chain", *vault.find("chain"));
        chain.set("chain_id", *vault.find("chain_id"));
        chains.push_back(std::move(chain));
    }
    JsonArray names;
    for (const auto& name : strategies) names.emplace_back(name);
    Json data = Json::emptyObject();
    data.set("chains", Json(std::move(chains)));
    data.set("strategies", Json(std::move(names)));
    data.set("pool_modes", Json(JsonArray(poolModes.begin(), poolModes.end())));
    data.set("sort_fields", Json(JsonArray(sortFields.begin(), sortFields.end())));
    data.set("default_days", defaultDays);
    data.set("max_per_page", 100);
    Envelopes::portal(exchange, data);
}

void overview(Exchange& exchange)
{
    const auto& services = seeded(exchange);
    double tvl = 0, weighted = 0;
    for (const Json& vault : services.explorerVaults) {
        tvl += figure(vault, "tvl_usd");
        weighted += figure(vault, "tvl_usd") * figure(vault, "apr");
    }
    std::set<std::string> wallets;
    for (const Json& transaction : services.explorerTransactions) wallets.insert(text(transaction, "wallet_address"));
    int64_t active = 0;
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
    auto page = paging(exchange);
    if (!page) return;
    Envelopes::portal(exchange, paged(allTransactions(exchange), *page, "transactions"));
}

void transaction(Exchange& exchange)
{
    const std::string hash = TextCase::lower(exchange.params.at("hash"));
    for (const Json& entry : allTransactions(exchange))
        if (text(entry, "tx_hash") == hash) return Envelopes::portal(exchange, entry);
    Envelopes::portalError(exchange, 404, "Transaction not found");
}

void vaults(Exchange& exchange)
{
    auto wallet = namedWallet(exchange);
    if (!wallet) return;
    const std::vector<Json> positions = wallet->empty() ? std::vector<Json>() : positionsOf(exchange, *wallet);
    JsonArray out;
    for (Json vault : seeded(exchange).explorerVaults) {
        if (!wallet->empty()) {
            int64_t count = 0;
            double value = 0;
            for (const Json& position : positions) {
                if (text(position, "vault_id") != text(vault, "id") || text(position, "status") != "active") continue;
                ++count;
                value += figure(position, "current_value_usd");
            }
            Json share = Json::emptyObject();
            share.set("positions", count);
            share.set("current_value_usd", value);
            vault.set("wallet", std::move(share));
        }
        out.push_back(std::move(vault));
    }
    Envelopes::portal(exchange, Json(std::move(out)));
}

void walletTransactions(Exchange& exchange)
{
    auto wallet = namedWallet(exchange);
    if (!wallet) return;
    if (wallet->empty()) return Envelopes::portalError(exchange, 400, "X-Wallet-Address is required");
    auto page = paging(exchange);
    if (!page) return;
    const std::string strategy = exchange.query("strategy_name");
    std::vector<Json> mine;
    for (const Json& entry : allTransactions(exchange))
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
        if ((!status.empty() && text(position, "status") != status) || (!vault.empty() && text(position, "vault_id") != vault) ||
            (!strategy.empty() && text(position, "strategy_name") != strategy))
            continue;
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
    for (const Json& entry : positionsOf(exchange, *wallet))
        if (id && entry.find("id")->exactInt64() == id) return Envelopes::portal(exchange, entry);
    Envelopes::portalError(exchange, 404, "Position not found");
}

void navHistory(Exchange& exchange)
{
    auto count = days(exchange);
    if (!count) return;
    const Json* vault = nullptr;
    for (const Json& entry : seeded(exchange).explorerVaults)
        if (text(entry, "id") == exchange.params.at("id")) vault = &entry;
    if (!vault) return Envelopes::portalError(exchange, 404, "Vault not found");
    // The value per share grows at the vault's rate, compounded daily, up to today's.
    const double daily = figure(*vault, "apr") / 100 / 365;
    JsonArray points;
    for (int64_t back = *count - 1; back >= 0; --back) {
        Json point = Json::emptyObject();
        point.set("date", dateBefore(exchange, back));
        point.set("nav", std::round(figure(*vault, "nav") / std::pow(1 + daily, static_cast<double>(back)) * 1e6) / 1e6);
        points.push_back(std::move(point));
    }
    Json data = Json::emptyObject();
    data.set("vault_id", *vault->find("id"));
    data.set("days", *count);
    data.set("points", Json(std::move(points)));
    Envelopes::portal(exchange, data);
}

void poolDiscovery(Exchange& exchange)
{
    auto page = paging(exchange);
    if (!page) return;
    const std::string mode = exchange.request.has_param("mode") ? exchange.query("mode") : "all";
    const std::string sortBy = exchange.request.has_param("sort_by") ? exchange.query("sort_by") : "tvl_usd";
    const std::string sortDir = exchange.request.has_param("sort_dir") ? exchange.query("sort_dir") : "desc";
    if (std::find(poolModes.begin(), poolModes.end(), mode) == poolModes.end())
        return Envelopes::portalError(exchange, 400, "mode must be all, stable or volatile");
    if (std::find(sortFields.begin(), sortFields.end(), sortBy) == sortFields.end())
        return Envelopes::portalError(exchange, 400, "sort_by must be tvl_usd, apr, volume_24h_usd or reported_apr_pct");
    if (sortDir != "asc" && sortDir != "desc") return Envelopes::portalError(exchange, 400, "sort_dir must be asc or desc");
    const std::string query = TextCase::lower(exchange.query("query"));
    std::vector<Json> found;
    for (const Json& pool : seeded(exchange).explorerPools) {
        if (mode != "all" && text(pool, "category") != mode) continue;
        const std::string haystack = TextCase::lower(text(pool, "pair") + " " + text(pool, "dex") + " " +
                                                     text(pool, "network") + " " + text(pool, "pool_address"));
        if (!query.empty() && haystack.find(query) == std::string::npos) continue;
        found.push_back(pool);
    }
    // The portal's reported APR is the seeded APR.
    const std::string field = sortBy == "reported_apr_pct" ? "apr" : sortBy;
    std::stable_sort(found.begin(), found.end(), [&](const Json& a, const Json& b) {
        return sortDir == "asc" ? figure(a, field) < figure(b, field) : figure(a, field) > figure(b, field);
    });
    Envelopes::portal(exchange, paged(found, *page, "pools"));
}

void poolHistory(Exchange& exchange)
{
    auto count = days(exchange);
    if (!count) return;
    const std::string address = TextCase::lower(exchange.params.at("pool"));
    const Json* pool = nullptr;
    for (const Json& entry : seeded(exchange).explorerPools)
        if (text(entry, "pool_address") == address) pool = &entry;
    if (!pool) return Envelopes::portalError(exchange, 404, "Pool not found");
    JsonArray points;
    for (int64_t back = *count - 1; back >= 0; --back) {
        // A gentle weekly swing around today's figures, the same on every run.
        const double swing = std::sin(static_cast<double>(back) * 0.9);
        Json point = Json::emptyObject();
        point.set("date", dateBefore(exchange, back));
        point.set("tvl_usd", std::round(figure(*pool, "tvl_usd") * (1 - 0.002 * static_cast<double>(back) + 0.01 * swing)));
        point.set("apr", std::round(figure(*pool, "apr") * (1 + 0.08 * swing) * 100) / 100);
        points.push_back(std::move(point));
    }
    Json data = Json::emptyObject();
    data.set("pool_address", address);
    data.set("days", *count);
    data.set("points", Json(std::move(points)));
    Envelopes::portal(exchange, data);
}

} // namespace

void add(RouteSet& routes)
{
    Router& portal = routes.service("portal");
    portal.get(prefix + "config", config);
    portal.get(prefix + "overview", overview);
    portal.get(prefix + "protocol-transactions", protocolTransactions);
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
