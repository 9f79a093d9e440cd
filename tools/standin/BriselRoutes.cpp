/*
 * Lets a signed-in wallet ask to move part of its portfolio value into Brisel, and keeps the
 * result in the wallet's book. The book takes its availability from the seed on first use; from
 * then on the portal routes and the control route work on that one copy. A reposition must pass
 * the session, the body, the nonce and the signature before the book is opened, and the limits are
 * checked and applied within one edit. A granted amount leaves "max_usd" and is added to the
 * buffer, with a queued request beside it.
 */
#include "BriselRoutes.hpp"

#include <cmath>

#include "ControlRoutes.hpp"
#include "Encoding/Decimal.hpp"
#include "Encoding/TextCase.hpp"
#include "Envelopes.hpp"
#include "Keys/Accounts.hpp"
#include "PortalFields.hpp"
#include "PortalRoutes.hpp"
#include "State.hpp"

namespace kovra::standin::BriselRoutes {
namespace {

const std::string prefix = "/api/v2/portal/";
const std::string availabilityKey = "repositionAvailability";
// One millionth of a dollar, to absorb the rounding in microUsd. With a maximum of 10.0000005,
// asking for all of it rounds up to 10.000001, which still passes because the bound is 10.0000015.
constexpr double tolerance = 0.000001;

// The wallet's availability as seeded, or nothing that may move.
Json seeded(const State& state, const std::string& wallet)
{
    const auto& portfolios = state.seed().portal.portfolios;
    // A seeded object is taken whole, without filling in absent keys; anything else falls through
    // to the disabled default.
    if (auto found = portfolios.find(wallet); found != portfolios.end() && found->second.repositionAvailability.isObject())
        return found->second.repositionAvailability;
    Json none = Json::emptyObject();
    none.set("max_usd", 0);
    none.set("brisel_deposited_usd", 0);
    none.set("enabled", false);
    none.set("in_progress", false);
    return none;
}

// Copies the seed in only when the key is absent, so later changes are not overwritten. The result
// refers into the book and belongs inside the edit that supplied it.
Json& availabilityOf(Json& book, const State& state, const std::string& wallet)
{
    if (!book.find(availabilityKey)) book.set(availabilityKey, seeded(state, wallet));
    return *book.find(availabilityKey);
}

// An absent or non-boolean value counts as false, so availability without "enabled" refuses
// repositions.
bool flag(const Json& availability, std::string_view key)
{
    const Json* value = availability.find(key);
    return value && value->isBool() && *value->boolean();
}

using PortalFields::figure;

// "amount_usd" as the number's own digits rounded half up to whole millionths of a dollar; none
// when it is no positive number or lies past 2^53 millionths, beyond which the portal's numbers
// are no longer exact.
std::optional<int64_t> microUsd(const std::optional<Json>& body)
{
    const Json* amount = body ? body->find("amount_usd") : nullptr;
    if (!amount || !amount->isNumber() || !PortalFields::number(body, "amount_usd")) return std::nullopt;
    // Parsing the digits rather than a double keeps halves exact: 12.3456785 becomes 12345679.
    const auto value = Decimal::parse(amount->dump());
    const auto units = value ? value->units(6, Decimal::Rounding::halfAwayFromZero) : std::nullopt;
    constexpr uint64_t limit = uint64_t{1} << 53;
    const auto narrowed = units ? units->uint64() : std::nullopt;
    // The zero test follows the rounding: 0.0000004 becomes 0 and is refused, while 0.0000005
    // becomes 1. The limit itself is allowed, and it keeps the cast to int64_t lossless.
    if (!narrowed || *narrowed == 0 || *narrowed > limit) return std::nullopt;
    return static_cast<int64_t>(*narrowed);
}

void availability(Exchange& exchange)
{
    auto wallet = PortalRoutes::signedIn(exchange);
    if (!wallet) return;
    Json data;
    // An edit even for a read, since the first call stores the seeded values.
    exchange.state.book().edit(*wallet, [&](Json& book, uint64_t&) { data = availabilityOf(book, exchange.state, *wallet); });
    Envelopes::portal(exchange, data);
}

void reposition(Exchange& exchange)
{
    // The session first: a request refused for its session keeps its nonce for the repeat.
    auto wallet = PortalRoutes::signedIn(exchange);
    if (!wallet) return;
    const auto body = exchange.json();
    const auto micro = microUsd(body);
    const std::string nonce = PortalFields::text(body, "nonce");
    const std::string signature = PortalFields::text(body, "signature");
    if (!micro || nonce.empty() || signature.empty() ||
        PortalFields::text(body, "target_strategy") != "brisel")
        return Envelopes::portalError(exchange, 400,
                                      "amount_usd, nonce, signature and target_strategy \"brisel\" are required");

    // Taken only once the body is complete, so a malformed request does not reach the nonce.
    auto issued = exchange.state.takeNonce(nonce);
    if (!issued) return Envelopes::portalError(exchange, 400, "Invalid or expired nonce");
    if (issued->wallet != *wallet) return Envelopes::portalError(exchange, 400, "Nonce was issued for another wallet");
    // The signature covers the rounded whole number, not the amount as sent: for 12.5 the wallet
    // signs 12500000.
    if (PortalRoutes::signer(message(*wallet, *micro, nonce), signature) != *wallet)
        return Envelopes::portalError(exchange, 400, "Signature does not match wallet");

    // The book's figures are loose numbers, as the portal keeps them.
    const double amount = static_cast<double>(*micro) / 1'000'000;
    // A return inside the edit leaves only the callback, so the refusal is carried out here and
    // answered afterwards.
    std::optional<std::pair<int, std::string>> refused;
    Json data = Json::emptyObject();
    exchange.state.book().edit(*wallet, [&](Json& book, uint64_t& nextId) {
        Json& open = availabilityOf(book, exchange.state, *wallet);
        const double maximum = figure(open, "max_usd");
        if (flag(open, "in_progress")) refused = {409, "A reposition is already in progress."};
        else if (!flag(open, "enabled")) refused = {400, "Reposition into Brisel is not enabled for this portfolio."};
        else if (amount > maximum + tolerance) refused = {400, "Amount exceeds the available portfolio value."};
        // Leaves before the maximum, the id counter or the buffer changes.
        if (refused) return;
        // The clamp stops an amount let through by the tolerance from leaving a negative maximum.
        // "in_progress" stays as it was, so further requests can queue while value remains.
        open.set("max_usd", std::max(0.0, maximum - amount));

        Json request = Json::emptyObject();
        request.set("id", "rp-" + std::to_string(nextId++));
        request.set("amount_usd", JsonNumber::decimal(*micro, 6));
        request.set("status", "queued");
        request.set("target_strategy", "brisel");
        request.set("created_at", State::isoTime(exchange.state.now()));
        Json buffer = book.find("reposition") && book.find("reposition")->isObject() ? *book.find("reposition") : Json();
        if (!buffer.isObject()) {
            buffer = Json::emptyObject();
            buffer.set("buffer_usd", 0);
            buffer.set("requests", Json::emptyArray());
        }
        // Grows by what the maximum lost: from a maximum of 100 and an empty buffer, 40 leaves 60
        // and 40.
        buffer.set("buffer_usd", figure(buffer, "buffer_usd") + amount);
        JsonArray requests = *buffer.find("requests")->array();
        requests.push_back(request);
        buffer.set("requests", Json(std::move(requests)));
        book.set("reposition", std::move(buffer));

        data.set("request_id", *request.find("id"));
        data.set("status", "queued");
        data.set("amount_usd", JsonNumber::decimal(*micro, 6));
        data.set("target_strategy", "brisel");
    });
    if (refused) return Envelopes::portalError(exchange, refused->first, refused->second);
    Envelopes::portal(exchange, data);
}

// Sets the availability of a wallet: any of "max_usd", "enabled" and "in_progress".
void setAvailability(Exchange& exchange)
{
    auto body = exchange.json();
    const std::string wallet = PortalFields::text(body, "wallet");
    const Json* enabled = body ? body->find("enabled") : nullptr;
    const Json* running = body ? body->find("in_progress") : nullptr;
    const Json* maximum = body ? body->find("max_usd") : nullptr;
    // Every field is checked before the edit, so a bad one changes nothing; an absent one keeps
    // its present value.
    if (!Accounts::isEVMAddress(wallet) || (enabled && !enabled->isBool()) || (running && !running->isBool()) ||
        (maximum && !PortalFields::number(body, "max_usd")))
        return Envelopes::portalError(exchange, 400,
                                      "expected {\"wallet\": address, and optional \"max_usd\", \"enabled\", \"in_progress\"}");
    // One lower-case key serves both the book and the seed lookup.
    const std::string key = TextCase::lower(wallet);
    Json data;
    exchange.state.book().edit(key, [&](Json& book, uint64_t&) {
        Json& open = availabilityOf(book, exchange.state, key);
        if (enabled) open.set("enabled", *enabled);
        if (running) open.set("in_progress", *running);
        if (maximum) open.set("max_usd", *maximum);
        data = open;
    });
    Envelopes::portal(exchange, data);
}

} // namespace

// The exact text the wallet must sign. A change to any character, line break or letter case here
// makes signatures made over the former text fail in reposition.
std::string message(std::string_view wallet, int64_t amountMicroUsd, std::string_view nonce)
{
    return "Vantri Reposition into Brisel\nWallet: " + TextCase::lower(wallet) + "\nAmount(micro-USD): " +
           std::to_string(amountMicroUsd) + "\nTarget strategy: brisel\nNonce: " + std::string(nonce);
}

void add(RouteSet& routes)
{
    Router& portal = routes.service("portal");
    portal.get(prefix + "brisel/reposition/availability", availability);
    portal.post(prefix + "brisel/reposition", reposition);
    routes.service("control").post(std::string(ControlRoutes::prefix) + "brisel/availability", setAvailability);
}

} // namespace kovra::standin::BriselRoutes
