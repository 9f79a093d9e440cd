#include "FeedbackRoutes.hpp"

#include <algorithm>

#include "Encoding/Graphemes.hpp"
#include "Envelopes.hpp"
#include "PortalRoutes.hpp"
#include "State.hpp"

namespace kovra::standin::FeedbackRoutes {
namespace {

const std::string prefix = "/api/v2/portal/feedback/";
constexpr std::size_t textLimit = 2000;

// The seeded cycle when it is open now.
const Json* activeCycle(Exchange& exchange)
{
    const Json& cycle = exchange.state.seed().portalServices.feedback;
    if (!cycle.isObject()) return nullptr;
    const std::string now = State::isoTime(exchange.state.now());
    if (now < *cycle.find("starts_at")->string() || now >= *cycle.find("ends_at")->string()) return nullptr;
    return &cycle;
}

bool submitted(const Json& desk, const std::string& wallet, const Json& cycle)
{
    const Json* answers = desk.find("feedback")->find(wallet);
    return answers && answers->find(*cycle.find("id")->string());
}

// Why an answer to the question does not do; "" when it does.
std::string problem(const Json& question, const Json* answer)
{
    const std::string id = *question.find("id")->string();
    const std::string kind = *question.find("kind")->string();
    if (!answer || answer->isNull())
        return *question.find("required") == Json(true) ? "Answer the question \"" + id + "\"" : std::string();
    if (kind == "rating") {
        auto stars = answer->isNumber() ? answer->exactInt64() : std::nullopt;
        if (!stars || *stars < 1 || *stars > 5) return "\"" + id + "\" takes a rating from 1 to 5";
    } else if (kind == "choice") {
        const JsonArray& options = *question.find("options")->array();
        if (!answer->string() || std::find(options.begin(), options.end(), *answer) == options.end())
            return "\"" + id + "\" takes one of its options";
    } else if (!answer->string() || Graphemes::count(*answer->string()) > textLimit) {
        return "\"" + id + "\" takes a text of at most 2000 characters";
    }
    return {};
}

void active(Exchange& exchange)
{
    auto wallet = PortalRoutes::signedIn(exchange);
    if (!wallet) return;
    const Json* cycle = activeCycle(exchange);
    if (!cycle) return Envelopes::portal(exchange, Json());
    Json data = *cycle;
    data.set("submitted", submitted(exchange.state.desk().read(), *wallet, *cycle));
    Envelopes::portal(exchange, data);
}

void submit(Exchange& exchange)
{
    auto wallet = PortalRoutes::signedIn(exchange);
    if (!wallet) return;
    const Json* cycle = activeCycle(exchange);
    if (!cycle) return Envelopes::portalError(exchange, 409, "No feedback survey is open");
    const auto body = exchange.json();
    const Json* id = body && body->isObject() ? body->find("cycle_id") : nullptr;
    if (!id || *id != *cycle->find("id")) return Envelopes::portalError(exchange, 400, "cycle_id must name the open survey");
    const Json* answers = body->find("answers");
    if (!answers || !answers->isObject()) return Envelopes::portalError(exchange, 400, "answers must be an object");
    const JsonArray& questions = *cycle->find("questions")->array();
    for (const auto& member : *answers->object())
        if (std::none_of(questions.begin(), questions.end(), [&](const Json& q) { return *q.find("id") == Json(member.key); }))
            return Envelopes::portalError(exchange, 400, "There is no question \"" + member.key + "\"");
    for (const Json& question : questions)
        if (auto why = problem(question, answers->find(*question.find("id")->string())); !why.empty())
            return Envelopes::portalError(exchange, 400, why);
    bool again = false;
    exchange.state.desk().edit([&](Json& desk, uint64_t&) {
        again = submitted(desk, *wallet, *cycle);
        if (again) return;
        Json& feedback = *desk.find("feedback");
        if (!feedback.find(*wallet)) feedback.set(*wallet, Json::emptyObject());
        feedback.find(*wallet)->set(*id->string(), *answers);
    });
    if (again) return Envelopes::portalError(exchange, 409, "You already answered this survey");
    Json data = Json::emptyObject();
    data.set("cycle_id", *id);
    data.set("submitted", true);
    Envelopes::portal(exchange, data);
}

} // namespace

void add(RouteSet& routes)
{
    Router& portal = routes.service("portal");
    portal.get(prefix + "active", active);
    portal.post(prefix + "submit", submit);
}

} // namespace kovra::standin::FeedbackRoutes
