/*
 * Shows a wallet's positions and carries its withdrawals from request to payout. exitPosition
 * files its request under the book's "withdrawals", while withdraw files an intent under "intents"
 * and lowers the availability. No timer moves an intent on: settledView works out its stage from
 * its age, and currentView, called by the two routes that read intents, pays it out and stores the
 * outcome the first time it is seen as settled. A GET can therefore send money and change the
 * book. Handlers that edit the book set captured variables inside the edit and answer after it.
 */
#include "PositionRoutes.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "Crypto/Hashes.hpp"
#include "Encoding/Hex.hpp"
#include "Encoding/JS.hpp"
#include "Encoding/Units.hpp"
#include "Envelopes.hpp"
#include "PortalFields.hpp"
#include "PortalRoutes.hpp"
#include "RouterPositions.hpp"
#include "State.hpp"
#include "WithdrawPayout.hpp"

namespace kovra::standin::PositionRoutes {
namespace {

const std::string prefix = "/api/v2/portal/";
// Used when the book names no positionsPerPage of its own, or one that is not an integer.
constexpr int64_t defaultPerPage = 20;
// The statuses an intent does not leave again. One that is not listed counts as under way, which
// blocks a new withdrawal and keeps a request in the pending list, so a new end status belongs
// here too.
const std::vector<std::string> terminalStatuses = {"settled", "partial_settled", "failed", "failed_terminal",
                                                   "cancelled", "expired", "needs_review"};
// How long an intent spends sourcing and bridging before it is paid out: long enough that a
// person (or a picture) sees it bridging.
constexpr std::chrono::seconds sourcingTime{10};
// Counted from created_at, not from the end of sourcing: an intent bridges from second 10 to
// second 60.
constexpr std::chrono::seconds settleTime{60};

using PortalFields::figure;

using PortalFields::textOf;

// The wallet's position of the path's id, or the 404 answer.
std::optional<Json> position(Exchange& exchange, const std::string& wallet)
{
    // An id that cannot be read ends in the same 404 as an unknown one. It is tested before the
    // search because two empty optionals compare equal, so an entry without an integer id would
    // otherwise match it.
    auto id = PortalFields::pathId(exchange, "id");
    if (id) {
        // The same settled view that the positions list is built from. The match is returned by
        // value, since this book ends with the function.
        const Json book = RouterPositions::settledBook(exchange.state, wallet);
        for (const Json& entry : *book.find("positions")->array())
            if (entry.find("id")->exactInt64() == id) return entry;
    }
    Envelopes::portalError(exchange, 404, "Position not found");
    return std::nullopt;
}

void positions(Exchange& exchange)
{
    auto wallet = PortalRoutes::signedIn(exchange);
    if (!wallet) return;
    const Json book = RouterPositions::settledBook(exchange.state, *wallet);
    const Json* seededPage = book.find("positionsPerPage");
    auto page = PortalFields::whole(exchange, "page", 1, 1, 100000);
    // The book's own page size is the default, and the query may ask for 1 to 100. With the page
    // capped at 100000, the products below stay far from overflowing.
    auto perPage = PortalFields::whole(exchange, "per_page", seededPage ? seededPage->exactInt64().value_or(defaultPerPage) : defaultPerPage,
                                       1, 100);
    if (!page || !perPage) return Envelopes::portalError(exchange, 400, "page and per_page must be whole numbers from 1");
    const std::string status = exchange.query("status");
    std::vector<Json> matching;
    // An empty status and "all" both let everything through; other values must match exactly, and
    // an unknown one gives an empty list, not an error.
    for (const Json& entry : *book.find("positions")->array())
        if (status.empty() || status == "all" || textOf(entry, "status") == status) matching.push_back(entry);
    const auto total = static_cast<int64_t>(matching.size());
    JsonArray items;
    // With 45 matches and 20 a page, page 3 covers 40 to 44; a page past the end comes back empty
    // with the true total in meta.
    for (int64_t i = (*page - 1) * *perPage; i < std::min(total, *page * *perPage); ++i)
        items.push_back(matching[static_cast<std::size_t>(i)]);
    Json meta = Json::emptyObject();
    meta.set("page", *page);
    meta.set("per_page", *perPage);
    meta.set("total", total);
    meta.set("total_pages", std::max<int64_t>(1, (total + *perPage - 1) / *perPage));
    // The list as "data", the page beside it: the form both the positions screens and the
    // portfolio page read.
    Json body = Json::emptyObject();
    body.set("ok", true);
    body.set("data", Json(std::move(items)));
    body.set("meta", std::move(meta));
    exchange.reply(200, body);
}

void detail(Exchange& exchange)
{
    auto wallet = PortalRoutes::signedIn(exchange);
    if (!wallet) return;
    auto found = position(exchange, *wallet);
    if (!found) return;
    Json data = *found;
    // The activity is put together from the position itself: one deposit event, then one event for
    // each pool with its collected fees, dated by the pool's entry. It is added only on request.
    if (exchange.query("include") == "activity") {
        JsonArray activity;
        Json opened = Json::emptyObject();
        opened.set("type", "deposit");
        opened.set("amount_usdt", figure(data, "deposit_amount_usdt"));
        opened.set("at", textOf(data, "created_at"));
        opened.set("timestamp", textOf(data, "created_at"));
        Json deposited = Json::emptyObject();
        deposited.set("strategy_name", textOf(data, "strategy_name"));
        deposited.set("deposit_tx_hash", "0x" + std::string(64, 'd'));
        opened.set("event_data", std::move(deposited));
        activity.push_back(std::move(opened));
        for (const Json& pool : *data.find("pools")->array()) {
            Json harvest = Json::emptyObject();
            harvest.set("type", "fees_collected");
            harvest.set("pair", textOf(pool, "pair"));
            harvest.set("amount_usdt", figure(pool, "fees_collected_usd"));
            harvest.set("at", textOf(pool, "entry_at"));
            harvest.set("timestamp", textOf(pool, "entry_at"));
            activity.push_back(std::move(harvest));
        }
        data.set("activity", Json(std::move(activity)));
    }
    const std::string source = exchange.query("live_fee_source");
    // Set only when asked for; the portfolio summary answers null instead.
    if (!source.empty()) data.set("live_fee_source", source);
    Envelopes::portal(exchange, data);
}

// Evenly spaced points from the deposit to today's value.
void snapshots(Exchange& exchange)
{
    auto wallet = PortalRoutes::signedIn(exchange);
    if (!wallet) return;
    const std::string period = exchange.query("period");
    // Gives a point every hour, every 6 hours (7 * 24 / 28) or every day. 0 marks a period that is
    // not known, which is refused before the position is looked up.
    const int points = period == "24h" ? 24 : period == "7d" ? 28 : period == "30d" ? 30 : 0;
    if (points == 0) return Envelopes::portalError(exchange, 400, "period must be 24h, 7d or 30d");
    auto found = position(exchange, *wallet);
    if (!found) return;
    const double start = figure(*found, "deposit_amount_usdt");
    // A position that is no longer active gets a flat line at its deposit amount.
    const double end = textOf(*found, "status") == "active" ? figure(*found, "current_value_usdt") : start;
    const auto span = std::chrono::hours(period == "24h" ? 24 : period == "7d" ? 7 * 24 : 30 * 24);
    const auto now = exchange.state.now();
    JsonArray list;
    for (int i = 0; i < points; ++i) {
        Json point = Json::emptyObject();
        // Counting from i + 1 puts the last point exactly at now with the end value, and the first
        // one step after the period's start. For a deposit of 1000 now worth 1100 over 24h, i = 11
        // gives a share of 0.5: 12 hours ago, at 1050.
        const double share = static_cast<double>(i + 1) / points;
        // span * share is a fractional number of hours, so it is cut to whole seconds before it is
        // added to the clock's time.
        const std::string at = State::isoTime(now - span + std::chrono::duration_cast<std::chrono::seconds>(span * share));
        const double value = std::round((start + (end - start) * share) * 100) / 100;
        // Both namings the portal has used for a point.
        point.set("at", at);
        point.set("timestamp", at);
        point.set("value_usdt", value);
        point.set("current_value_usdt", value);
        list.push_back(std::move(point));
    }
    Envelopes::portal(exchange, Json(std::move(list)));
}

void exitPosition(Exchange& exchange)
{
    auto wallet = PortalRoutes::signedIn(exchange);
    if (!wallet) return;
    auto id = PortalFields::pathId(exchange, "id");
    // Starts as missing, so an id that matches no position needs no branch of its own. The edit
    // sets it, and the answer follows once the edit is over.
    enum { missing, notActive, exiting } outcome = missing;
    Json request;
    const std::string now = State::isoTime(exchange.state.now());
    exchange.state.book().edit(*wallet, [&](Json& book, uint64_t& nextId) {
        for (Json& entry : *book.find("positions")->array()) {
            // Without a readable id nothing matches and the outcome stays missing, so *id is read
            // further down only when there is one.
            if (!id || entry.find("id")->exactInt64() != id) continue;
            // A second exit of the same position stops here with a 409, so no second request is
            // filed for it.
            if (textOf(entry, "status") != "active") {
                outcome = notActive;
                return;
            }
            entry.set("status", "exiting");
            request = Json::emptyObject();
            request.set("id", "ex-" + std::to_string(nextId++));
            request.set("kind", "exit");
            request.set("position_id", *id);
            request.set("amount_usdt", figure(entry, "current_value_usdt"));
            request.set("status", "processing");
            request.set("created_at", now);
            // The request joins the list that transactions shows and sorts by created_at, so it
            // needs that field. Its "processing" status makes availability count it as pending.
            book.find("withdrawals")->push(request);
            outcome = exiting;
            return;
        }
    });
    if (outcome == missing) return Envelopes::portalError(exchange, 404, "Position not found");
    if (outcome == notActive) return Envelopes::portalError(exchange, 409, "Position is not active");
    Json data = Json::emptyObject();
    data.set("position_id", *id);
    data.set("status", "exiting");
    data.set("request_id", *request.find("id"));
    Envelopes::portal(exchange, data);
}

void status(Exchange& exchange)
{
    auto wallet = PortalRoutes::signedIn(exchange);
    if (!wallet) return;
    auto found = position(exchange, *wallet);
    if (!found) return;
    Json data = Json::emptyObject();
    data.set("position_id", *found->find("id"));
    data.set("status", textOf(*found, "status"));
    Envelopes::portal(exchange, data);
}

void journey(Exchange& exchange)
{
    auto wallet = PortalRoutes::signedIn(exchange);
    if (!wallet) return;
    auto found = position(exchange, *wallet);
    if (!found) return;
    const std::string state = textOf(*found, "status");
    JsonArray steps;
    // An empty time becomes null, which the exit steps use because no time is at hand for them
    // here.
    auto step = [&](const char* name, const char* status, const std::string& at) {
        Json entry = Json::emptyObject();
        entry.set("step", name);
        entry.set("status", status);
        entry.set("at", at.empty() ? Json() : Json(at));
        steps.push_back(std::move(entry));
    };
    step("deposit_received", "done", textOf(*found, "created_at"));
    step("deployed", "done", textOf((*found->find("pools")->array())[0], "entry_at"));
    if (state == "exiting") step("exit_requested", "in_progress", {});
    if (state == "exited") step("exited", "done", {});
    Envelopes::portal(exchange, Json(std::move(steps)));
}

void availability(Exchange& exchange)
{
    auto wallet = PortalRoutes::signedIn(exchange);
    if (!wallet) return;
    const Json book = exchange.state.book().read(*wallet);
    Json data = *book.find("availability");
    // Goes by the stored status: exits and fast withdrawals are filed as "processing" and count,
    // best-outcome intents start as "pending" and do not. The sum is shown beside the
    // availability, not taken from it, as withdraw has already lowered that for the intents.
    double pending = 0;
    for (const char* list : {"withdrawals", "intents"})
        for (const Json& request : *book.find(list)->array())
            if (textOf(request, "status") == "processing") pending += figure(request, "amount_usdt");
    data.set("pending_usdt", pending);
    data.set("withdrawable_total_usdt", figure(data, "available_usdt"));
    Envelopes::portal(exchange, data);
}

bool isFinal(const std::string& status)
{
    return std::find(terminalStatuses.begin(), terminalStatuses.end(), status) != terminalStatuses.end();
}

// A made-up transaction hash, the same for the same intent and step: the legs' bridge and claim
// steps happen on chains the stand-in only pretends to reach, and so does a payout when no local
// BNB Chain runs (the in-process test servers).
std::string madeHash(const std::string& id, const std::string& step)
{
    // The hashed text reads like "wd-3/bsc/bridge", so each step of each intent has its own hash.
    // Keccak-256 gives 32 bytes, which are the 64 hex digits a transaction hash has.
    const Hash256 digest = Hashes::keccak256(asBytes(id + "/" + step));
    return "0x" + hex(BytesView(digest.data(), digest.size()));
}

// An intent as it stands at `now`: a fresh one sources from its chains, bridges and settles on
// the stand-in's clock, with its legs and hashes; a final one stays as it is. Without `payable`
// it stays bridging where it would settle (its payout has not gone out yet).
Json settledView(const Json& intent, Clock::WallTime now, bool payable = true)
{
    // Works on a copy and leaves the book alone, so callers may use it just to ask how an intent
    // stands. At 5 seconds an intent is returned as stored, at 30 it is bridging, and at 60 it is
    // settled.
    const std::string status = textOf(intent, "status");
    if (isFinal(status) || status == "cancelled") return intent;
    const double created = JS::dateMs(intent.find("created_at"));
    // Without a readable creation date there is no age to go by, so the intent stays as stored.
    if (!std::isfinite(created)) return intent;
    const auto age = std::chrono::milliseconds(std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() - static_cast<int64_t>(created));
    if (age < sourcingTime) return intent;
    const std::string id = textOf(intent, "id");
    const double amount = figure(intent, "target_amount_usdt");
    const bool settled = payable && age >= settleTime;
    Json view = intent;
    // Two thirds from the BNB Chain pools, the rest bridged from Arbitrum.
    const double first = std::round(amount * 200 / 3) / 100;
    JsonArray legs;
    for (auto [chain, share] : {std::pair<const char*, double>{"bsc", first}, {"arbitrum", amount - first}}) {
        Json leg = Json::objectOf({{"source_chain", chain},
                                   {"source_token_symbol", "USDT"},
                                   {"expected_payout_source_usdt", share},
                                   {"status", settled ? "leg_settled" : "bridging"}});
        // Set in both stages and made from the intent's id, so the hash shown while bridging is
        // still the same once settled. The claim hash comes only with settling.
        leg.set("bridge_tx_hash", madeHash(id, std::string(chain) + "/bridge"));
        if (settled) {
            leg.set("bridged_amount_usdt", share);
            leg.set("claim_tx_hash", madeHash(id, std::string(chain) + "/claim"));
        }
        legs.push_back(std::move(leg));
    }
    view.set("legs", Json(std::move(legs)));
    view.set("expected_payout_usdt", amount);
    if (!settled) {
        view.set("status", "bridging");
        return view;
    }
    view.set("status", "settled");
    view.set("final_payout_usdt", amount);
    view.set("actual_payout_usdt", amount);
    return view;
}

// The intent as the wallet sees it now. The first read that finds it settled pays the USDT out on
// the local BNB Chain and keeps the outcome in the book, so no intent is paid twice. A payout
// that could not be sent leaves it bridging until a later read; one that went out but failed
// stops under review with its hash. Without a local BNB Chain the hash is a made-up one. A payout
// that went out leaves the portfolio's positions (RouterPositions::noteDelivered).
Json currentView(Exchange& exchange, const std::string& wallet, const Json& intent)
{
    const auto now = exchange.state.now();
    Json view = settledView(intent, now);
    // Only an intent that has just come to settle goes on to the payout; one stored as settled, or
    // not there yet, is answered as it is.
    if (textOf(view, "status") != "settled" || textOf(intent, "status") == "settled") return view;
    // Held across the chain's answer: a second reader waits and then finds the outcome kept.
    static std::mutex paying;
    // One mutex serves all wallets, so a slow payout holds up the other wallets' payouts too.
    std::lock_guard lock(paying);
    const std::string id = textOf(intent, "id");
    // The intent passed in was read before the lock was taken, so the book is read again. If
    // another reader has stored a final outcome meanwhile, that one is returned and nothing is
    // paid.
    for (const Json& kept : *exchange.state.book().read(wallet).find("intents")->array())
        if (textOf(kept, "id") == id && isFinal(textOf(kept, "status"))) return kept;
    const WithdrawPayout::Outcome paid = WithdrawPayout::pay(exchange.state, wallet, figure(intent, "target_amount_usdt"));
    using Kind = WithdrawPayout::Outcome::Kind;
    // Nothing is stored, so the next read finds the intent due again and tries once more.
    if (paid.kind == Kind::notSent) return settledView(intent, now, false);
    view.set("final_payout_tx_hash", paid.kind == Kind::noChain ? madeHash(id, "payout") : paid.hash);
    if (paid.kind == Kind::reverted) {
        // This status is final, so a payout that failed on chain is not repeated by later reads.
        view.set("status", "needs_review");
        view.set("actual_payout_usdt", 0);
    }
    // The entry is found again by its id, as this is a new look at the book after the payout. The
    // whole view replaces it, so its legs and hashes are kept from now on.
    exchange.state.book().edit(wallet, [&](Json& book, uint64_t&) {
        for (Json& entry : *book.find("intents")->array())
            if (textOf(entry, "id") == id) entry = view;
        // Paid out: the portfolio counts it as withdrawn from now on.
        if (paid.kind != Kind::reverted) RouterPositions::noteDelivered(book, figure(view, "actual_payout_usdt"), State::isoTime(now));
    });
    return view;
}

// A fast withdrawal or a best-outcome intent: the amount leaves the availability at once.
void withdraw(Exchange& exchange, bool fast)
{
    auto wallet = PortalRoutes::signedIn(exchange);
    if (!wallet) return;
    const auto body = exchange.json();
    auto amount = PortalFields::number(body, "target_amount_usdt");
    const std::string chain = PortalFields::text(body, "destination_chain");
    const std::string token = PortalFields::text(body, "destination_token");
    if (!amount || *amount <= 0) return Envelopes::portalError(exchange, 400, "target_amount_usdt must be a number above 0");
    if (chain.empty() || token.empty())
        return Envelopes::portalError(exchange, 400, "destination_chain and destination_token are required");
    // Refusal and hand-over both leave the edit before anything is written, so the book changes
    // only for an accepted withdrawal.
    std::string refusal;
    bool handOver = false;
    Json record;
    const auto now = exchange.state.now();
    exchange.state.book().edit(*wallet, [&](Json& book, uint64_t& nextId) {
        Json& available = *book.find("availability");
        const double all = figure(available, "available_usdt");
        const double quick = figure(available, "fast_available_usdt");
        // The check for a withdrawal under way comes last and overwrites the message about the
        // amount, so that reason wins when both apply.
        if (*amount < figure(available, "min_withdrawal_usdt")) refusal = "The amount is below the minimum withdrawal";
        else if (*amount > all) refusal = "The amount is more than is available";
        // Asks settledView, not the stored status, so an intent 70 seconds old no longer blocks a
        // new one even if no read has stored its outcome yet.
        for (const Json& intent : *book.find("intents")->array())
            if (!isFinal(textOf(settledView(intent, now), "status"))) refusal = "A withdrawal is already under way";
        if (!refusal.empty()) return;
        // More than leaves at once: the fast route hands over to the best-outcome one.
        if (fast && *amount > quick) {
            handOver = true;
            return;
        }
        available.set("available_usdt", all - *amount);
        // The fast part can never exceed the whole: with 1000 available and 400 fast, taking 300
        // leaves 700 and 400, while taking 800 by best outcome leaves 200 and 200.
        available.set("fast_available_usdt", std::min(quick, all - *amount));
        record = Json::emptyObject();
        record.set("id", (fast ? "wd-" : "bo-") + std::to_string(nextId++));
        record.set("intent_id", *record.find("id"));
        record.set("kind", fast ? "fast" : "best_outcome");
        record.set("status", fast ? "processing" : "pending");
        // The amount is stored under two names because both are read: target_amount_usdt by
        // settledView and currentView, amount_usdt by availability and cancelIntent.
        record.set("target_amount_usdt", *amount);
        record.set("amount_usdt", *amount);
        record.set("destination_chain", chain);
        record.set("destination_token", token);
        record.set("created_at", State::isoTime(now));
        // The cool-off is cut to whole hours. The expiry is recorded for the caller; settledView
        // goes by created_at alone.
        if (!fast)
            record.set("expires_at", State::isoTime(now + std::chrono::hours(static_cast<int>(figure(available, "cooloff_hours")))));
        book.find("intents")->push(record);
    });
    if (!refusal.empty()) return Envelopes::portalError(exchange, 409, refusal);
    if (handOver) return Envelopes::portal(exchange, Json::objectOf({{"fallback", "best_outcome"}}));
    Envelopes::portal(exchange, record, 201);
}

// A route's handler takes just the exchange, so this and the next function fix the flag for the
// shared withdraw.
void fastWithdrawal(Exchange& exchange)
{
    withdraw(exchange, true);
}

void bestOutcomeWithdrawal(Exchange& exchange)
{
    withdraw(exchange, false);
}

void activeIntent(Exchange& exchange)
{
    auto wallet = PortalRoutes::signedIn(exchange);
    if (!wallet) return;
    // The withdrawal under way, else the one that ended last, so the wallet sees how its last
    // withdrawal ended; null before the first.
    Json active;
    Json latest;
    const Json book = exchange.state.book().read(*wallet);
    // withdraw appends new intents, so the last one in the list is the newest. Each pass goes
    // through currentView and may pay out an intent that has come due.
    for (const Json& intent : *book.find("intents")->array()) {
        latest = currentView(exchange, *wallet, intent);
        if (!isFinal(textOf(latest, "status"))) active = latest;
    }
    Envelopes::portal(exchange, Json::objectOf({{"intent", active.isNull() ? std::move(latest) : std::move(active)}}));
}

// Reading one intent can pay it out as well, since the answer comes from currentView. Only the
// wallet's own intents are searched, so another wallet's id gives a 404.
void intent(Exchange& exchange)
{
    auto wallet = PortalRoutes::signedIn(exchange);
    if (!wallet) return;
    const std::string id = exchange.params.count("id") ? exchange.params.find("id")->second : std::string();
    const Json book = exchange.state.book().read(*wallet);
    for (const Json& entry : *book.find("intents")->array())
        if (textOf(entry, "id") == id) return Envelopes::portal(exchange, currentView(exchange, *wallet, entry));
    Envelopes::portalError(exchange, 404, "Withdrawal not found");
}

void cancelIntent(Exchange& exchange)
{
    auto wallet = PortalRoutes::signedIn(exchange);
    if (!wallet) return;
    const std::string id = exchange.params.count("id") ? exchange.params.find("id")->second : std::string();
    enum { missing, final, cancelled } outcome = missing;
    Json result;
    exchange.state.book().edit(*wallet, [&](Json& book, uint64_t&) {
        for (Json& entry : *book.find("intents")->array()) {
            if (textOf(entry, "id") != id) continue;
            // The clock decides here too: from 60 seconds on an intent counts as settled and
            // cannot be cancelled, even while the book still says "pending". While it is bridging
            // it can.
            if (isFinal(textOf(settledView(entry, exchange.state.now()), "status"))) {
                outcome = final;
                return;
            }
            entry.set("status", "cancelled");
            Json& available = *book.find("availability");
            // Gives back what withdraw took off. As the status is now final, a second cancel is
            // refused and the amount is not returned twice.
            available.set("available_usdt", figure(available, "available_usdt") + figure(entry, "amount_usdt"));
            result = entry;
            outcome = cancelled;
            return;
        }
    });
    if (outcome == missing) return Envelopes::portalError(exchange, 404, "Withdrawal not found");
    if (outcome == final) return Envelopes::portalError(exchange, 409, "This withdrawal can no longer be cancelled");
    Envelopes::portal(exchange, result);
}

// How a withdrawal from one position would be taken from its pools.
void breakdown(Exchange& exchange)
{
    auto wallet = PortalRoutes::signedIn(exchange);
    if (!wallet) return;
    // The default of -1 lies outside the accepted range and so marks an absent id. The upper
    // bound, 2^53 - 1, is the largest integer up to which a JavaScript number holds every whole
    // value exactly.
    auto id = PortalFields::whole(exchange, "position_id", -1, 0, (int64_t(1) << 53) - 1);
    if (!id || *id < 0) return Envelopes::portalError(exchange, 400, "position_id is required");
    std::optional<Json> found;
    const Json book = exchange.state.book().read(*wallet);
    for (const Json& entry : *book.find("positions")->array())
        if (entry.find("id")->exactInt64() == *id) found = entry;
    if (!found) return Envelopes::portalError(exchange, 404, "Position not found");
    const double value = figure(*found, "current_value_usdt");
    double amount = value;
    // Without an amount the whole position is broken down; an amount above its value is lowered to
    // that value.
    if (exchange.request.has_param("amount_usdt")) {
        auto asked = Units::readDouble(exchange.query("amount_usdt"));
        if (!asked || !std::isfinite(*asked) || *asked <= 0) return Envelopes::portalError(exchange, 400, "amount_usdt must be above 0");
        amount = std::min(*asked, value);
    }
    JsonArray pools;
    for (const Json& pool : *found->find("pools")->array()) {
        // A position worth 0 would divide by zero, so its pools get a share of 0. A pool of 250 in
        // a position of 1000 has a share of 0.25: asking for 400 takes 100 from it, and share_pct
        // is 25.
        const double share = value > 0 ? figure(pool, "current_value_usdt") / value : 0;
        Json row = Json::emptyObject();
        row.set("pair", textOf(pool, "pair"));
        row.set("pool_address", textOf(pool, "pool_address"));
        row.set("share_pct", std::round(share * 10000) / 100);
        // Each row is rounded by itself, so the rows may miss the amount by a cent or so: 100 from
        // three equal pools gives 33.33 three times.
        row.set("amount_usdt", std::round(amount * share * 100) / 100);
        pools.push_back(std::move(row));
    }
    Json data = Json::emptyObject();
    data.set("position_id", *id);
    data.set("amount_usdt", amount);
    data.set("estimated_fee_usdt", std::round(amount * 0.0015 * 100) / 100);
    data.set("pools", Json(std::move(pools)));
    Envelopes::portal(exchange, data);
}

void pending(Exchange& exchange)
{
    auto wallet = PortalRoutes::signedIn(exchange);
    if (!wallet) return;
    // Here -1 means no filter, so the requests of all positions are listed; breakdown refuses the
    // same value.
    auto positionId = PortalFields::whole(exchange, "position_id", -1, 0, (int64_t(1) << 53) - 1);
    if (!positionId) return Envelopes::portalError(exchange, 400, "position_id must be a whole number");
    const Json book = exchange.state.book().read(*wallet);
    const auto now = exchange.state.now();
    JsonArray list;
    double cooldown = 0;
    double shares = 0;
    const auto nowMs = static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count());
    for (const std::string_view kind : {"withdrawals", "withdrawRequests", "onchainRequests"})
        for (const Json& request : *book.find(kind)->array()) {
            // "completed" is not among terminalStatuses, so it is tested on its own.
            if (isFinal(textOf(request, "status")) || textOf(request, "status") == "completed") continue;
            const Json* of = request.find("position_id");
            // Compared as text, so an id stored as a number or as a string matches alike. With a
            // filter set, a request that names no position is left out.
            if (*positionId >= 0 && (!of || JS::string(of) != std::to_string(*positionId))) continue;
            // An on-chain request of the vault: its shares stay locked until its cool-down ends,
            // when the vault pays it out.
            const double ends = JS::dateMs(request.find("cooldown_ends_at"));
            // A request without a readable end date has no wait. An on-chain one is then dropped
            // by the next line, while the other kinds stay listed.
            const double left = std::isfinite(ends) ? (ends - nowMs) / 1000 : 0;
            if (kind == "onchainRequests" && left <= 0) continue;
            cooldown = std::max(cooldown, left);
            shares += figure(request, "shares_locked");
            list.push_back(request);
        }
    // The longest wait governs the whole list: with 30 and 90 seconds left the answer is 90, and
    // nothing is claimable until that has passed. An empty list is never claimable.
    Json data = Json::objectOf({{"has_pending", !list.empty()},
                                {"is_claimable", !list.empty() && cooldown <= 0},
                                {"cooldown_remaining_sec", std::max(0.0, std::round(cooldown))},
                                {"shares_locked", shares}});
    data.set("requests", Json(std::move(list)));
    Envelopes::portal(exchange, data);
}

} // namespace

void add(RouteSet& routes)
{
    Router& portal = routes.service("portal");
    portal.get(prefix + "positions", positions);
    portal.get(prefix + "positions/:id", detail);
    portal.get(prefix + "positions/:id/snapshots", snapshots);
    portal.post(prefix + "positions/:id/exit", exitPosition);
    portal.get(prefix + "positions/:id/status", status);
    portal.get(prefix + "positions/:id/journey", journey);
    portal.get(prefix + "withdrawals/availability", availability);
    portal.post(prefix + "withdrawals/fast", fastWithdrawal);
    portal.post(prefix + "withdrawals/best-outcome", bestOutcomeWithdrawal);
    // Registered ahead of the ":id" route, whose pattern would fit the word "active" as well; keep
    // this order.
    portal.get(prefix + "withdrawals/best-outcome/active", activeIntent);
    portal.get(prefix + "withdrawals/best-outcome/:id", intent);
    portal.post(prefix + "withdrawals/best-outcome/:id/cancel", cancelIntent);
    portal.get(prefix + "withdrawals/breakdown", breakdown);
    portal.get(prefix + "withdrawals/pending", pending);
}

} // namespace kovra::standin::PositionRoutes
