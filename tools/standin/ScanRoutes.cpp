/*
 * Answers the scan endpoints from the desk, the state's shared store: saved scans by wallet,
 * submitted emails and a queue of scripted outcomes. The control route fills that queue, and each
 * accepted stream request takes one outcome from its front, or plays a normal result when it is
 * empty. A stream composes its events up front and then sends them one by one at a steady pace.
 * Streaming does not store its result; the cached answer comes from what a client posts to the
 * save route.
 */
#include "ScanRoutes.hpp"

#include <memory>

#include "ControlRoutes.hpp"
#include "Encoding/TextCase.hpp"
#include "Envelopes.hpp"
#include "Keys/Accounts.hpp"
#include "PortalFields.hpp"
#include "State.hpp"

namespace kovra::standin::ScanRoutes {
namespace {

// The names the control route accepts. In stream, "end" has no branch of its own: it sends the
// progress events and then closes normally, without a result.
const std::vector<std::string> outcomes = {"result", "error_event", "end", "drop", "status_500"};

// Replies with a bare `error` member, the shape of these endpoints, unlike the control route's
// envelope. It returns void so that handlers can refuse and leave in one statement.
void refuse(Exchange& exchange, int status, const std::string& message)
{
    Json body = Json::emptyObject();
    body.set("error", message);
    exchange.reply(status, body);
}

void ok(Exchange& exchange)
{
    Json body = Json::emptyObject();
    body.set("ok", true);
    exchange.reply(200, body);
}

// The key of a wallet's scan: an EVM address in lower case, any other address as it is.
std::string walletKey(const std::string& wallet)
{
    return Accounts::isEVMAddress(wallet) ? TextCase::lower(wallet) : wallet;
}

bool isWalletType(const std::string& type)
{
    return type == "evm" || type == "solana";
}

// Looks the scan up by the normalised key but answers with the wallet as the caller spelled it, so
// a mixed-case address gets its own spelling back.
void cache(Exchange& exchange)
{
    const std::string wallet = PortalFields::text(exchange.json(), "wallet");
    if (wallet.empty()) return refuse(exchange, 400, "wallet is required");
    const Json desk = exchange.state.desk().read();
    const Json* stored = desk.find("scans")->find(walletKey(wallet));
    // A wallet without a stored scan is not an error: the answer is status 200 with a JSON null.
    if (!stored) return exchange.reply(200, Json());
    Json answer = *stored;
    answer.set("cached", true);
    answer.set("wallet", wallet);
    exchange.reply(200, answer);
}

// One scan's events, written one per call of the content provider.
struct Scan {
    // Held by reference, so the state must outlive every response that is still streaming.
    State& state;
    std::vector<std::string> events;
    bool drop = false;
    // Index of the event to send next; equal to the number of events once all are sent.
    std::size_t next = 0;
};

// Frames one server-sent event. The blank line at the end is what makes a client dispatch it, and
// the data has to fit on its one line.
std::string event(const std::string& name, const Json& data)
{
    return "event: " + name + "\ndata: " + data.dump() + "\n\n";
}

// Checks the request, takes a scripted outcome, prepares the events and leaves the sending to a
// content provider.
void stream(Exchange& exchange)
{
    const std::string wallet = exchange.query("wallet");
    const std::string type = exchange.query("wallet_type");
    auto lookback = PortalFields::whole(exchange, "lookback_days", -1, 1, 3650);
    auto pages = PortalFields::whole(exchange, "max_pages", -1, 1, 150);
    if (wallet.empty() || !isWalletType(type)) return refuse(exchange, 400, "wallet and wallet_type (evm or solana) are required");
    if (!lookback || *lookback < 0 || !pages || *pages < 0)
        return refuse(exchange, 400, "lookback_days (1 to 3650) and max_pages (1 to 150) are required");

    // The outcome when nothing is queued.
    Json script = Json::emptyObject();
    script.set("outcome", "result");
    // Reached only after the parameters passed, so a refused request does not use up a scripted
    // outcome. Reading and removing the entry in one edit keeps two streams from taking the same
    // one.
    exchange.state.desk().edit([&](Json& desk, uint64_t&) {
        JsonArray& queued = *desk.find("scanScript")->array();
        if (queued.empty()) return;
        script = queued.front();
        queued.erase(queued.begin());
    });
    const std::string outcome = *script.find("outcome")->string();
    // Has to come before the stream is set up, since the status cannot change once the body has
    // begun.
    if (outcome == "status_500") return refuse(exchange, 500, "The scan service is unavailable");

    const auto& seeded = exchange.state.seed().portalServices;
    // Shared ownership is needed because the provider runs after this function has returned. The
    // first event starts with a colon, which makes it a comment that clients of the event format
    // ignore.
    auto scan = std::make_shared<Scan>(Scan{exchange.state, {": scanning " + wallet + "\n\n"}, outcome == "drop"});
    for (int64_t step = 1; step <= seeded.scanSteps; ++step) {
        Json progress = Json::emptyObject();
        progress.set("step", step);
        progress.set("of", seeded.scanSteps);
        progress.set("message", "Reading positions (" + std::to_string(step) + " of " + std::to_string(seeded.scanSteps) + ")");
        scan->events.push_back(event("progress", progress));
    }
    if (outcome == "result") {
        // A copy of the seeded result, given this request's wallet, type and lookback so that the
        // answer fits the question.
        Json results = seeded.scanResult;
        results.set("wallet", wallet);
        results.set("wallet_type", type);
        results.set("lookback_days", *lookback);
        results.set("scanned_at", State::isoTime(exchange.state.now()));
        Json data = Json::emptyObject();
        data.set("scan_results", std::move(results));
        scan->events.push_back(event("result", data));
    } else if (outcome == "error_event") {
        Json data = Json::emptyObject();
        if (const Json* message = script.find("message")) data.set("message", *message);
        scan->events.push_back(event("error_event", data));
    }
    exchange.response.status = 200;
    exchange.response.set_header("Cache-Control", "no-cache");
    exchange.response.set_chunked_content_provider("text/event-stream", [scan](size_t, httplib::DataSink& sink) {
        // With all events sent, `done` closes the chunked body properly, whereas returning false
        // makes the library cut the connection.
        if (scan->next == scan->events.size()) {
            // A dropped scan breaks off instead of ending its stream.
            if (scan->drop) return false;
            sink.done();
            return true;
        }
        // No pause before the first event, so the client hears at once. Three steps and a result
        // make five events with four pauses, 600 ms on the state's clock.
        if (scan->next > 0) scan->state.clock().sleepFor(stepDelay);
        const std::string& text = scan->events[scan->next++];
        return sink.write(text.data(), text.size());
    });
}

// Stores one record per wallet key; saving again replaces the earlier scan.
void save(Exchange& exchange)
{
    const auto body = exchange.json();
    const std::string wallet = PortalFields::text(body, "wallet");
    const std::string type = PortalFields::text(body, "wallet_type");
    const Json* results = body && body->isObject() ? body->find("scan_results") : nullptr;
    if (wallet.empty() || !isWalletType(type) || !results || !results->isObject())
        return refuse(exchange, 400, "scan_results (an object), wallet and wallet_type are required");
    Json record = Json::emptyObject();
    record.set("wallet_type", type);
    record.set("scan_results", *results);
    record.set("scanned_at", State::isoTime(exchange.state.now()));
    exchange.state.desk().edit([&](Json& desk, uint64_t&) { desk.find("scans")->set(walletKey(wallet), record); });
    ok(exchange);
}

void submitEmail(Exchange& exchange)
{
    const auto body = exchange.json();
    const std::string email = PortalFields::text(body, "email");
    const std::string wallet = PortalFields::text(body, "wallet");
    const auto at = email.find('@');
    // Asks only for something on both sides of the first "@": "a@b" passes, "@b" and "a@" do not.
    if (at == std::string::npos || at == 0 || at + 1 == email.size() || email.size() > 254)
        return refuse(exchange, 400, "Invalid email");
    if (wallet.empty()) return refuse(exchange, 400, "wallet is required");
    Json record = Json::emptyObject();
    record.set("email", email);
    record.set("wallet", wallet);
    record.set("submitted_at", State::isoTime(exchange.state.now()));
    exchange.state.desk().edit([&](Json& desk, uint64_t&) { desk.find("emails")->push(record); });
    ok(exchange);
}

// Queues an outcome for the coming streams, behind those already waiting.
void script(Exchange& exchange)
{
    const auto body = exchange.json();
    const std::string outcome = PortalFields::text(body, "outcome");
    const Json* message = body && body->isObject() ? body->find("message") : nullptr;
    const Json* count = body && body->isObject() ? body->find("count") : nullptr;
    // A missing count means 1. A count that is not a whole number gives an empty optional, which
    // the check below refuses along with values outside 1 to 100.
    auto times = count ? count->exactInt64() : std::optional<int64_t>(1);
    if (std::find(outcomes.begin(), outcomes.end(), outcome) == outcomes.end() || (message && !message->string()) ||
        !times || *times < 1 || *times > 100)
        return Envelopes::portalError(exchange, 400,
                                      "expected {\"outcome\": \"result\", \"error_event\", \"end\", \"drop\" or "
                                      "\"status_500\", and optional \"message\" and \"count\"}");
    Json entry = Json::emptyObject();
    entry.set("outcome", outcome);
    if (message) entry.set("message", *message);
    // A count of 3 queues three equal entries, and each later stream uses up one of them.
    exchange.state.desk().edit([&](Json& desk, uint64_t&) {
        for (int64_t i = 0; i < *times; ++i) desk.find("scanScript")->push(entry);
    });
    Envelopes::portal(exchange, Json());
}

} // namespace

void add(RouteSet& routes)
{
    Router& portal = routes.service("portal");
    portal.post("/api/il-estimate", cache);
    portal.get("/api/il-estimate-stream", stream);
    portal.post("/api/save-scan", save);
    portal.post("/api/submit-email", submitEmail);
    routes.service("control").post(std::string(ControlRoutes::prefix) + "scan", script);
}

} // namespace kovra::standin::ScanRoutes
