/*
 * Answers the portal's agent-name, summary, transaction, vault, strategy and deposit requests.
 * Each handler that add registers first asks PortalRoutes::signedIn for the wallet and returns at
 * once without one. Names, strategy rates and vault settings are looked up in the seed, while the
 * other figures come from the wallet's book. createDeposit is the one handler here that edits the
 * book: deposits and transactions list its record straight away, and settledDeposits lets it into
 * the summary once it is old enough. summaryOf works its figures out anew on each call and edits
 * nothing itself.
 */
#include "PortfolioRoutes.hpp"

#include <algorithm>
#include <chrono>

#include "CallData.hpp"
#include "DepositChain.hpp"
#include "Encoding/ISO8601.hpp"
#include "Encoding/JS.hpp"
#include "Encoding/TextCase.hpp"
#include "Encoding/Units.hpp"
#include "Envelopes.hpp"
#include "PortalFields.hpp"
#include "PortalRoutes.hpp"
#include "RouterPositions.hpp"
#include "State.hpp"

namespace kovra::standin::PortfolioRoutes {
namespace {

const std::string prefix = "/api/v2/portal/";
constexpr int64_t transactionsPerPage = 20;
// Counted in bytes, as name.size() gives them. The refusal text in checkAgentName spells the
// number out, so the two have to change together.
constexpr std::size_t agentNameLimit = 24;

using PortalFields::figure;
using PortalFields::textOf;

// Takes "0x" and 64 hex digits of either case, 66 characters in all; "0X" is refused. The size is
// tested first, so begin() + 2 stays inside the string.
bool isTxHash(const std::string& text)
{
    if (text.size() != 66 || text.substr(0, 2) != "0x") return false;
    return std::all_of(text.begin() + 2, text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
}

void checkAgentName(Exchange& exchange)
{
    auto wallet = PortalRoutes::signedIn(exchange);
    if (!wallet) return;
    const std::string name = exchange.query("name");
    Json data = Json::emptyObject();
    data.set("name", name);
    std::string reason;
    // The first rule broken gives the reason: a name of 30 characters with a "!" in it is told
    // about its length, not its characters. The character ranges are plain ASCII, so accented
    // letters are refused.
    if (name.empty()) reason = "Enter a name";
    else if (name.size() > agentNameLimit) reason = "Use at most 24 characters";
    else if (!std::all_of(name.begin(), name.end(), [](char c) {
                 return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' ||
                        c == '-' || c == '_';
             }))
        reason = "Use letters, digits, spaces, - and _ only";
    bool taken = false;
    if (reason.empty()) {
        // The wallet's own profile is passed over, so a wallet may keep its present name. Case is
        // ignored: "Alpha" is taken if another profile has "alpha".
        for (const auto& [owner, profile] : exchange.state.seed().portal.profiles) {
            const Json* other = profile.find("agent_name");
            if (owner != *wallet && other && other->string() && TextCase::lower(*other->string()) == TextCase::lower(name))
                taken = true;
        }
        if (taken) reason = "This name is taken";
    }
    // A taken name is well formed, so it is valid but not available; a malformed one is neither.
    // At this point a reason without taken can only come from the form checks.
    data.set("valid", reason.empty() || taken);
    data.set("available", reason.empty());
    data.set("reason", reason.empty() ? Json() : Json(reason));
    Envelopes::portal(exchange, data);
}

// Identifiers createDeposit gives; the seed's own deposits are in the seeded summary already.
constexpr int64_t firstRecordedDepositId = 10000;

// Adds up the deposits that createDeposit recorded, told from the seed's by their identifier. Age
// since created_at decides, not a "settled" status; refunded deposits and those with a date that
// cannot be read are left out.
double settledDeposits(const Json& book, Clock::WallTime now)
{
    const double nowSeconds = std::chrono::duration<double>(now.time_since_epoch()).count();
    double total = 0;
    for (const Json& deposit : *book.find("deposits")->array()) {
        const Json* id = deposit.find("id");
        const Json* status = deposit.find("status");
        const Json* created = deposit.find("created_at");
        // A missing or non-integer id counts as 0, which is below the first recorded one, so such
        // an entry is skipped.
        if (!id || id->exactInt64().value_or(0) < firstRecordedDepositId || !created || !created->string()) continue;
        if (status && status->string() && *status->string() == "refunded") continue;
        const auto at = ISO8601::seconds(*created->string(), false);
        // Deposits recorded here join the gross deposits once settled, so a page that follows a
        // fresh deposit sees it arrive.
        if (at && nowSeconds - *at >= RouterPositions::settleSeconds) total += figure(deposit, "amount_usdt");
    }
    return total;
}

// A pool's own value (its harvested fees are counted beside it); none for the portal's idle-cash
// placeholder, which holds no capital of a pool.
double poolCapital(const Json& pool)
{
    if (textOf(pool, "pair") == "Vault Idle Cash") return 0;
    // The key's presence decides, not its value: a current_value_usdt of 0 is taken as 0, and
    // current_value_usd is read only where the first key is absent.
    return pool.find("current_value_usdt") ? figure(pool, "current_value_usdt") : figure(pool, "current_value_usd");
}

void summary(Exchange& exchange)
{
    auto wallet = PortalRoutes::signedIn(exchange);
    if (!wallet) return;
    Json data = summaryOf(exchange.state, *wallet);
    const std::string source = exchange.query("live_fee_source");
    // Handed back as it was asked, or null; it has no effect on the figures.
    data.set("live_fee_source", source.empty() ? Json() : Json(source));
    Envelopes::portal(exchange, data);
}

// Deposits and withdrawals as one list, newest first.
void transactions(Exchange& exchange)
{
    auto wallet = PortalRoutes::signedIn(exchange);
    if (!wallet) return;
    const std::string type = exchange.query("type");
    if (type != "all" && type != "deposit" && type != "withdrawal")
        return Envelopes::portalError(exchange, 400, "type must be all, deposit or withdrawal");
    auto page = PortalFields::whole(exchange, "page", 1, 1, 100000);
    if (!page) return Envelopes::portalError(exchange, 400, "page must be a whole number from 1");
    const Json book = exchange.state.book().read(*wallet);
    std::vector<Json> items;
    // Tags a copy of each entry with its kind, so the merged list can be told apart. The kind also
    // serves as the filter, so it must be spelled as the query's type is.
    auto add = [&](const char* kind, const char* list) {
        if (type != "all" && type != kind) return;
        for (const Json& entry : *book.find(list)->array()) {
            Json item = entry;
            item.set("type", kind);
            items.push_back(std::move(item));
        }
    };
    add("deposit", "deposits");
    add("withdrawal", "withdrawals");
    // Dates are compared as text, which is time order as long as they share one ISO format. Being
    // stable, the sort keeps deposits before withdrawals of the same instant, as they were added
    // first.
    std::stable_sort(items.begin(), items.end(), [](const Json& a, const Json& b) {
        return *a.find("created_at")->string() > *b.find("created_at")->string();
    });
    const auto total = static_cast<int64_t>(items.size());
    JsonArray slice;
    // With 45 items, page 3 runs from 40 to 44. Page 4 would start at 60, beyond the total, and
    // gives an empty list rather than an error.
    for (int64_t i = (*page - 1) * transactionsPerPage; i < std::min(total, *page * transactionsPerPage); ++i)
        slice.push_back(items[static_cast<std::size_t>(i)]);
    Json data = Json::emptyObject();
    data.set("items", Json(std::move(slice)));
    data.set("page", *page);
    data.set("per_page", transactionsPerPage);
    data.set("total", total);
    // Rounds up: 41 items give (41 + 19) / 20 = 3 pages. An empty list still counts as one page.
    data.set("total_pages", std::max<int64_t>(1, (total + transactionsPerPage - 1) / transactionsPerPage));
    Envelopes::portal(exchange, data);
}

void vaultConfig(Exchange& exchange)
{
    if (!PortalRoutes::signedIn(exchange)) return;
    const SeedVault& vault = exchange.state.seed().portalServices.vault;
    Json data = Json::emptyObject();
    data.set("chain", "bsc");
    data.set("chain_id", vault.chainId);
    auto chain = exchange.state.chain(vault.chainId);
    data.set("rpc_url", chain ? chain->rpc : std::string());
    data.set("vault_address", TextCase::lower(vault.address));
    data.set("token_symbol", "USDT");
    Envelopes::portal(exchange, data);
}

void strategyTopApr(Exchange& exchange)
{
    if (!PortalRoutes::signedIn(exchange)) return;
    const std::string strategy = exchange.query("strategy");
    if (strategy.empty()) return Envelopes::portalError(exchange, 400, "strategy is required");
    // Stays empty until a pool of the strategy is seen, which tells an unknown strategy from one
    // whose best rate is 0. The search covers the seeded portfolios of all wallets, not just the
    // caller's.
    std::optional<double> best;
    for (const auto& [wallet, portfolio] : exchange.state.seed().portal.portfolios)
        for (const Json& position : portfolio.positions) {
            if (*position.find("strategy_name")->string() != strategy) continue;
            for (const Json& pool : *position.find("pools")->array())
                best = std::max(best.value_or(0), figure(pool, "current_apr"));
        }
    if (!best) return Envelopes::portalError(exchange, 404, "Unknown strategy");
    Json data = Json::emptyObject();
    data.set("strategy", strategy);
    data.set("top_apr_pct", *best);
    Envelopes::portal(exchange, data);
}

void deposits(Exchange& exchange)
{
    auto wallet = PortalRoutes::signedIn(exchange);
    if (!wallet) return;
    // Looked up and answered in one expression, so the pointer from find is not kept beyond the
    // book that read returned.
    Envelopes::portal(exchange, *exchange.state.book().read(*wallet).find("deposits"));
}

// The dollars of a mined intake-router deposit from the wallet, at the seed's prices; none after
// the refusal was answered ("Deposit pending confirmation" until the chain has the hash).
std::optional<double> minedDepositUsd(Exchange& exchange, const std::string& wallet, const SeedIntakeChain& chain,
                                      const std::string& hash)
{
    // The values go in by position and most are plain strings, so swapping two would still compile
    // but answer with the wrong message.
    DepositChain::Expected expected{"", "tx_hash", chain.intakeRouter, "deposit(address,uint256,uint256)",
                                    "The deposit failed on chain", "The transaction did not call the intake router",
                                    "The transaction is not a deposit", "Deposit pending confirmation", 0};
    auto input = DepositChain::minedCall(exchange, wallet, chain.chainId, hash, expected);
    if (!input) return std::nullopt;
    auto usd = DepositChain::routerDepositUsd(exchange.state, chain.chainId, *input);
    // Answered here because the call itself was accepted; with this, both empty returns leave an
    // answer behind and the caller just returns.
    if (!usd) Envelopes::portalError(exchange, 400, "The deposit moved no token the portal takes");
    return usd;
}

void createDeposit(Exchange& exchange)
{
    auto wallet = PortalRoutes::signedIn(exchange);
    if (!wallet) return;
    const auto body = exchange.json();
    auto amount = PortalFields::number(body, "amount_usdt");
    const std::string source = PortalFields::text(body, "source_chain");
    const std::string hash = PortalFields::text(body, "tx_hash");
    const SeedIntakeChain* chain = DepositChain::intakeChain(exchange.state, source);
    // Decides where the amount comes from. With the source chain running, the body's amount_usdt
    // is not even required, as the mined transaction's value replaces it below.
    const bool running = chain && exchange.state.chain(chain->chainId);
    if (!running && (!amount || *amount <= 0)) return Envelopes::portalError(exchange, 400, "amount_usdt must be a number above 0");
    if (!chain) return Envelopes::portalError(exchange, 400, "Unsupported source chain");
    if (!isTxHash(hash)) return Envelopes::portalError(exchange, 400, "tx_hash must be a transaction hash");
    const std::string approval = PortalFields::text(body, "approval_tx_hash");
    // The approval is optional: absent or null passes, but anything else given must be a full
    // hash, so an empty string is refused.
    if (body && body->isObject() && body->find("approval_tx_hash") && !JS::isNullish(body->find("approval_tx_hash")) &&
        !isTxHash(approval))
        return Envelopes::portalError(exchange, 400, "approval_tx_hash must be a transaction hash");
    if (running) {
        // The portal credits a deposit once its chain has it, at what the chain shows.
        amount = minedDepositUsd(exchange, *wallet, *chain, hash);
        if (!amount) return;
    }

    Json record;
    bool duplicate = false;
    const std::string now = State::isoTime(exchange.state.now());
    // The search for a duplicate and the append share one edit, so both work on the same book. The
    // outcome is carried out in captured variables and answered afterwards.
    exchange.state.book().edit(*wallet, [&](Json& book, uint64_t& nextId) {
        JsonArray& list = *book.find("deposits")->array();
        // Hex digits may be written in either case, so the same hash in capitals is still a
        // duplicate. Only this wallet's deposits are compared.
        for (const Json& existing : list)
            if (TextCase::lower(*existing.find("tx_hash")->string()) == TextCase::lower(hash)) duplicate = true;
        if (duplicate) return;
        record = Json::emptyObject();
        // The 10000 has to equal firstRecordedDepositId, or settledDeposits would take these
        // records for the seed's. A nextId of 7 gives 10007 and moves on to 8.
        record.set("id", 10000 + nextId++);
        record.set("tx_hash", hash);
        record.set("amount_usdt", *amount);
        record.set("source_chain", source);
        const std::string strategy = PortalFields::text(body, "strategy_name");
        record.set("strategy_name", strategy.empty() ? Json() : Json(strategy));
        if (!approval.empty()) record.set("approval_tx_hash", approval);
        record.set("status", "pending");
        record.set("created_at", now);
        list.push_back(record);
        // Noted only for a deposit read from its chain, with the same time and hash as the record.
        if (running) RouterPositions::note(book, strategy, *amount, source, now, hash);
    });
    if (duplicate) return Envelopes::portalError(exchange, 409, "This deposit is already recorded");
    Envelopes::portal(exchange, record, 201);
}

} // namespace

Json summaryOf(State& state, const std::string& wallet)
{
    const Json book = RouterPositions::settledBook(state, wallet);
    // A copy of the stored summary: keys not set below keep their stored values, and the additions
    // further down do not pile up from one call to the next.
    Json data = *book.find("summary");
    // The figures follow the positions as they change: the capital in the active positions'
    // pools (the vault holding among them), the fees those pools harvested, and the deposits
    // waiting for a pool.
    double capital = 0, fees = 0, waiting = 0;
    int64_t active = 0;
    for (const Json& position : *book.find("positions")->array()) {
        // A position that exitPosition has set to "exiting" drops out here, with its capital and
        // its fees.
        if (textOf(position, "status") != "active") continue;
        ++active;
        for (const Json& pool : *position.find("pools")->array()) {
            capital += poolCapital(pool);
            fees += figure(pool, "fees_collected_usd");
        }
    }
    for (const Json& row : *book.find("pendingPositions")->array()) waiting += figure(row, "deposit_amount_usd");
    // Capital 1000, waiting 200, savings 5 and fees 30 make holdings of 1235.
    const double holdings = capital + waiting + figure(data, "execution_savings_usdt") + fees;
    data.set("total_deployed_live_usdt", capital);
    data.set("total_lp_current_value_usdt", capital);
    data.set("total_buffered_usdt", waiting);
    data.set("displayed_fees_usdt", fees);
    data.set("fees_earned_usdt", fees);
    data.set("total_current_value_usdt", holdings);
    // Added on top of the stored totals, and only when above 0, so without new deposits both keys
    // stay just as they were.
    if (const double settled = settledDeposits(book, state.now()) + RouterPositions::settledVaultDeposits(book, state.now());
        settled > 0) {
        for (const char* key : {"total_deposit_input_usdt", "total_invested_usdt"})
            data.set(key, figure(data, key) + settled);
    }
    // The withdrawals paid out since the seed, which left the positions' pools.
    if (const double delivered = RouterPositions::deliveredUsd(book); delivered > 0)
        data.set("total_withdrawn_usdt", figure(data, "total_withdrawn_usdt") + delivered);
    data.set("active_positions", active);
    data.set("pending_positions", *book.find("pendingPositions"));
    return data;
}

void add(RouteSet& routes)
{
    Router& portal = routes.service("portal");
    portal.get(prefix + "me/agent-name/check", checkAgentName);
    portal.get(prefix + "portfolio/summary", summary);
    portal.get(prefix + "portfolio/transactions", transactions);
    portal.get(prefix + "wallet/vault-config", vaultConfig);
    portal.get(prefix + "strategy-top-apr", strategyTopApr);
    portal.get(prefix + "deposits", deposits);
    portal.post(prefix + "deposits", createDeposit);
}

} // namespace kovra::standin::PortfolioRoutes
