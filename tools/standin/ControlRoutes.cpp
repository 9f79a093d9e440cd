#include "ControlRoutes.hpp"

#include "Encoding/UIntBytes.hpp"
#include "Envelopes.hpp"
#include "Keys/Accounts.hpp"
#include "LocalChains.hpp"
#include "LocalSolana.hpp"
#include "State.hpp"

namespace kovra::standin::ControlRoutes {
namespace {

std::string route(std::string_view name)
{
    return std::string(prefix) + std::string(name);
}

// A text member of the body; none when absent or not a text.
std::optional<std::string> text(const Json& body, std::string_view key)
{
    const Json* value = body.find(key);
    if (!value) return std::nullopt;
    return value->string() ? std::optional(*value->string()) : std::nullopt;
}

// An absent member gives the fallback, which is not checked against the range; a member that is
// present but not an exact integer, or is out of range, gives none. Callers can therefore tell a
// bad value from a missing one.
std::optional<int64_t> whole(const Json& body, std::string_view key, int64_t fallback, int64_t minimum, int64_t maximum)
{
    const Json* value = body.find(key);
    if (!value) return fallback;
    auto number = value->exactInt64();
    if (!number || *number < minimum || *number > maximum) return std::nullopt;
    return number;
}

// A missing, unreadable or non-object body becomes an empty object, so handlers need no separate
// case for it: required members are simply not found.
Json object(Exchange& exchange)
{
    auto body = exchange.json();
    return body && body->isObject() ? *body : Json::emptyObject();
}

void expireSessions(Exchange& exchange)
{
    const Json body = object(exchange);
    Json data = Json::emptyObject();
    // Without a wallet text the state gets none, which asks for the sessions of every wallet to
    // end.
    data.set("expired", exchange.state.expireSessions(text(body, "wallet")));
    Envelopes::portal(exchange, data);
}

void allowList(Exchange& exchange)
{
    const Json body = object(exchange);
    auto wallet = text(body, "wallet");
    const Json* allowed = body.find("allowed");
    // The flag must be a JSON boolean; a text such as "true" is refused. The wallet's form is
    // checked before the state is touched.
    if (!wallet || !Accounts::isEVMAddress(*wallet) || !allowed || !allowed->isBool())
        return Envelopes::portalError(exchange, 400, "expected {\"wallet\": address, \"allowed\": boolean}");
    exchange.state.setAllowed(*wallet, *allowed->boolean());
    Envelopes::portal(exchange, Json());
}

void faults(Exchange& exchange)
{
    const Json body = object(exchange);
    State::Fault fault;
    auto method = text(body, "method");
    auto path = text(body, "path");
    // With these three left out, the fault covers one answer, with status 500 and no delay.
    auto count = whole(body, "count", 1, 1, 1000);
    auto status = whole(body, "status", 500, 100, 599);
    auto delay = whole(body, "delay_ms", 0, 0, 60'000);
    const Json* service = body.find("service");
    const Json* answer = body.find("body");
    const Json* type = body.find("content_type");
    const Json* hangUp = body.find("hang_up");
    // Optional members may be absent, but one of the wrong type refuses the whole request instead
    // of being ignored, so a mistyped fault never half applies.
    if (!method || !path || path->empty() || path->front() != '/' || !count || !status || !delay ||
        (service && !service->string()) || (answer && !answer->string()) || (type && !type->string()) ||
        (hangUp && !hangUp->boolean()))
        return Envelopes::portalError(exchange, 400,
                                      "expected {\"method\", \"path\", and optional \"service\", \"count\", \"status\", "
                                      "\"body\", \"content_type\", \"delay_ms\", \"hang_up\"}");
    fault.service = service ? *service->string() : std::string();
    fault.method = *method;
    fault.path = *path;
    // The ranges given to whole above (at most 1000 and 599) make these narrowing casts lossless.
    fault.remaining = static_cast<int>(*count);
    fault.status = static_cast<int>(*status);
    if (answer) fault.body = *answer->string();
    if (type) fault.contentType = *type->string();
    fault.delay = std::chrono::milliseconds(*delay);
    fault.hangUp = hangUp && *hangUp->boolean();
    exchange.state.addFault(std::move(fault));
    Envelopes::portal(exchange, Json());
}

// The market's next created payment names another recipient and/or asks more than it computed
// (a hostile market, for the wallet's guards); once.
void nextPayment(Exchange& exchange)
{
    const Json body = object(exchange);
    auto payTo = text(body, "payTo");
    auto extra = text(body, "extraGrossWei");
    // text gives none both for an absent member and for one that is not text, so find is asked as
    // well: {"payTo": 5, "extraGrossWei": "10"} is refused, not taken as an extra amount alone.
    // The 0x test keeps the amount to decimal text.
    if ((!payTo && !extra) || (body.find("payTo") && (!payTo || !Accounts::isEVMAddress(*payTo))) ||
        (body.find("extraGrossWei") && (!extra || !UIntBytes::fromText(*extra) || extra->starts_with("0x"))))
        return Envelopes::portalError(exchange, 400, "expected {\"payTo\": address and/or \"extraGrossWei\": decimal text}");
    Json entry = Json::emptyObject();
    if (payTo) entry.set("payTo", *payTo);
    if (extra) entry.set("extraGrossWei", *extra);
    // Nothing is applied here; the entry is only recorded under this name, holding just the
    // members that were given.
    exchange.state.record("market.nextPayment", entry);
    Envelopes::portal(exchange, Json());
}

void advanceClock(Exchange& exchange)
{
    // The fallback of -1 lies outside the accepted range of 0 to 31,622,400 seconds (366 days), so
    // a missing member is told apart from a real 0 and refused below. The minimum of 0 means the
    // clock cannot be moved back.
    auto seconds = whole(object(exchange), "seconds", -1, 0, 366LL * 24 * 3600);
    if (!seconds || *seconds < 0) return Envelopes::portalError(exchange, 400, "expected {\"seconds\": whole number}");
    exchange.state.advance(std::chrono::seconds(*seconds));
    Envelopes::portal(exchange, Json());
}

void touches(Exchange& exchange)
{
    Envelopes::portal(exchange, Json(exchange.state.touches()));
}

void depositRequests(Exchange& exchange)
{
    Envelopes::portal(exchange, Json(exchange.state.depositRequests()));
}

void reset(Exchange& exchange)
{
    // The state is reset before the chains are reverted, so both reverts are handed the state as
    // it stands after the reset.
    exchange.state.reset();
    LocalChains::revert(exchange.state);
    LocalSolana::revert(exchange.state);
    Envelopes::portal(exchange, Json());
}

} // namespace

void add(RouteSet& routes)
{
    Router& control = routes.service("control");
    control.post(route("sessions/expire"), expireSessions);
    control.post(route("allow-list"), allowList);
    control.post(route("faults"), faults);
    control.post(route("clock/advance"), advanceClock);
    control.post(route("market/next-payment"), nextPayment);
    control.get(route("touches"), touches);
    control.get(route("deposit-requests"), depositRequests);
    control.post(route("reset"), reset);
}

} // namespace kovra::standin::ControlRoutes
