/*
 * Serves a seeded questionnaire and keeps one set of answers per wallet. Both handlers first ask
 * PortalRoutes::signedIn for the wallet and stop when there is none, then take the cycle from
 * activeCycle, which judges it by the State's clock. submit checks the whole body before it
 * touches the desk, so a refused request leaves an earlier submission as it was. What it stores
 * under the desk's "feedback" object, keyed by wallet, is what active hands back as the previous
 * submission.
 */
#include "FeedbackRoutes.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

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
    // A seed whose feedback entry is not an object has no survey at all, which callers treat like
    // a closed one.
    const Json& cycle = exchange.state.seed().portalServices.feedback;
    if (!cycle.isObject()) return nullptr;
    const std::string now = State::isoTime(exchange.state.now());
    // The times are compared as text, which gives time order only while the seed writes them in
    // the same form as State::isoTime. The start belongs to the cycle and the end does not.
    if (now < *cycle.find("starts_at")->string() || now >= *cycle.find("ends_at")->string()) return nullptr;
    return &cycle;
}

std::string quoted(const Json& question)
{
    return "\"" + *question.find("text")->string() + "\"";
}

bool longText(const Json& value)
{
    // A value that is not a string counts as too long, so one call covers both refusals. The
    // length comes from Graphemes::count, not from the number of bytes.
    return !value.string() || Graphemes::count(*value.string()) > textLimit;
}

// Why the response does not answer the question; "" when it does.
std::string problem(const Json& question, const Json& response)
{
    const std::string type = *question.find("question_type")->string();
    const char* field = type == "free_text"                                  ? "text_value"
                        : type == "single_select" || type == "multi_select" ? "selected_values"
                                                                             : "scale_value";
    const Json* value = response.find(field);
    // submit has already found "question_version_id" in the response, so a size of two means that
    // id and the expected field and nothing else.
    if (!value || response.object()->size() != 2) return quoted(question) + " takes \"" + field + "\" alone";
    if (type == "scale_1_5" || type == "nps_0_10") {
        const int low = type == "scale_1_5" ? 1 : 0, high = type == "scale_1_5" ? 5 : 10;
        auto point = value->number();
        // JSON has one number type, so wholeness is tested by value: 4.0 passes for 4, while 4.5
        // differs from its floor and fails.
        if (!point || *point != std::floor(*point) || *point < low || *point > high)
            return quoted(question) + " takes a whole number from " + std::to_string(low) + " to " + std::to_string(high);
    } else if (type == "free_text") {
        // longText has to come first, because it refuses a non-string before the trim dereferences
        // it. A text of white space alone counts as empty.
        if (longText(*value) || Graphemes::trimWhitespace(*value->string()).empty())
            return quoted(question) + " takes a text of 1 to 2000 characters";
    } else {
        const JsonArray& options = *question.find("options")->array();
        const JsonArray* chosen = value->array();
        const std::size_t most = type == "single_select" ? 1 : options.size();
        std::set<std::string> distinct;
        const bool fits = chosen && !chosen->empty() && chosen->size() <= most &&
                          std::all_of(chosen->begin(), chosen->end(), [&](const Json& option) {
                              // Membership is tested before the insert, so only a seeded option is
                              // read as a string. The insert reports false for a repeat, so ["a",
                              // "a"] is refused even where several options may be chosen.
                              return std::find(options.begin(), options.end(), option) != options.end() &&
                                     distinct.insert(*option.string()).second;
                          });
        if (!fits)
            return quoted(question) + (type == "single_select" ? " takes one of its options" : " takes some of its options");
    }
    return {};
}

void active(Exchange& exchange)
{
    auto wallet = PortalRoutes::signedIn(exchange);
    if (!wallet) return;
    Json data = Json::emptyObject();
    const Json* cycle = activeCycle(exchange);
    if (!cycle) {
        // The answer keeps the same four keys while no cycle is open. A submission already stored
        // for the wallet is not shown then.
        data.set("cycle", Json());
        data.set("categories", Json::emptyArray());
        data.set("already_submitted", false);
        data.set("previous_submission", Json());
        return Envelopes::portal(exchange, data);
    }
    Json record = Json::emptyObject();
    for (const char* key : {"cycle_id", "title", "starts_at", "ends_at"}) record.set(key, *cycle->find(key));
    // Held in a local because `previous` points into it until the answer has been built.
    const Json desk = exchange.state.desk().read();
    const Json* previous = desk.find("feedback")->find(*wallet);
    data.set("cycle", record);
    data.set("categories", *cycle->find("categories"));
    data.set("already_submitted", previous != nullptr);
    data.set("previous_submission", previous ? *previous : Json());
    Envelopes::portal(exchange, data);
}

void submit(Exchange& exchange)
{
    auto wallet = PortalRoutes::signedIn(exchange);
    if (!wallet) return;
    const Json* cycle = activeCycle(exchange);
    if (!cycle) return Envelopes::portalError(exchange, 409, "No feedback survey is open");
    const auto body = exchange.json();
    if (!body || !body->isObject()) return Envelopes::portalError(exchange, 400, "The body must be a JSON object");
    const Json* id = body->find("cycle_id");
    if (!id || *id != *cycle->find("cycle_id")) return Envelopes::portalError(exchange, 400, "cycle_id must name the open survey");
    const Json* responses = body->find("responses");
    if (!responses || !responses->isArray()) return Envelopes::portalError(exchange, 400, "responses must be an array");
    const Json* notes = body->find("category_notes");
    if (notes && !notes->isObject()) return Envelopes::portalError(exchange, 400, "category_notes must be an object");

    // The cycle's questions by version id, each answered at most once.
    std::map<std::string, const Json*> questions;
    // Questions are keyed by the dumped JSON of their id, so the id may be a number or a string;
    // the string "7" keeps its quotes and stays apart from the number 7. The pointers refer into
    // the seeded cycle.
    for (const Json& category : *cycle->find("categories")->array())
        for (const Json& question : *category.find("questions")->array()) questions[question.find("version_id")->dump()] = &question;
    Json byVersion = Json::emptyObject();
    for (const Json& response : *responses->array()) {
        const Json* version = response.isObject() ? response.find("question_version_id") : nullptr;
        if (!version || !questions.count(version->dump()))
            return Envelopes::portalError(exchange, 400, "Each response names a question of the survey");
        const Json& question = *questions.at(version->dump());
        if (auto why = problem(question, response); !why.empty()) return Envelopes::portalError(exchange, 400, why);
        const std::string key = version->dump();
        if (byVersion.find(key)) return Envelopes::portalError(exchange, 400, quoted(question) + " is answered twice");
        Json answer = response;
        // The id becomes the key, so it is dropped from the value: {"question_version_id": 7,
        // "scale_value": 4} is kept as "7": {"scale_value": 4}.
        answer.object()->erase("question_version_id");
        byVersion.set(key, std::move(answer));
    }
    // Required questions can be checked only now, when byVersion holds every accepted response.
    for (const Json& category : *cycle->find("categories")->array())
        for (const Json& question : *category.find("questions")->array())
            if (*question.find("is_required") == Json(true) && !byVersion.find(question.find("version_id")->dump()))
                return Envelopes::portalError(exchange, 400, "Answer " + quoted(question));
    // Stays an empty object when no notes were sent, so a stored submission has both keys either
    // way.
    Json kept = Json::emptyObject();
    if (notes) {
        for (const auto& [category, note] : *notes->object()) {
            if (longText(note)) return Envelopes::portalError(exchange, 400, "A note is a text of at most 2000 characters");
            kept.set(category, note);
        }
    }
    Json submission = Json::emptyObject();
    submission.set("responses_by_version", std::move(byVersion));
    submission.set("category_notes", std::move(kept));
    // The submission is complete before the edit starts, and setting it under the wallet replaces
    // the earlier one as a whole; answers are not merged.
    exchange.state.desk().edit([&](Json& desk, uint64_t&) { desk.find("feedback")->set(*wallet, submission); });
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
