// The portal client's plain endpoints around the impermanent-loss scan: the cached result, the
// scan's event stream, saving a scan and registering an e-mail address.
#include <algorithm>
#include <chrono>

#include "Encoding/Graphemes.hpp"
#include "Network/TransportError.hpp"
#include "Vantri/VantriClient.hpp"
#include "Vantri/VantriScanStream.hpp"

namespace kovra {
namespace {

using Method = HTTPClient::Method;

// Status 0 marks a failure that is not reported by its HTTP status. The scan uses it both for a
// stream that never opened and for an answer other than 200, so the user reads the same sentence
// for both. Being noreturn, it can end a branch without a return value.
[[noreturn]] void fetchFailed()
{
    throw VantriError(0, std::nullopt, VantriScanStream::fetchFailedMessage);
}

} // namespace

Json VantriClient::impermanentLossCache(const std::string& wallet)
{
    Json body = Json::emptyObject();
    body.set("wallet", wallet);
    return http_.json(Method::post, "api/il-estimate", {}, body);
}

// The request is built by hand because the answer is read piece by piece while it arrives. Each
// piece goes to the reader until it yields a result; if the stream ends before that,
// reader.finish() decides the outcome. Only TransportError is caught here, so an error of another
// type thrown by the reader passes through unchanged.
Json VantriClient::impermanentLossScan(const std::string& wallet, const std::string& walletType)
{
    HTTPRequest request;
    request.url = http_.url("api/il-estimate-stream",
                            {{"lookback_days", "3650"}, {"max_pages", "150"}, {"wallet", wallet}, {"wallet_type", walletType}});
    request.headers = {{"Accept", "text/event-stream"}};
    // The setting is in seconds: 2.5 becomes 2500 ms. Clamping comes before the multiplication, so
    // a negative setting becomes 0 and a huge one stops at 1e12 ms, which still fits an int64_t.
    request.timeout = std::chrono::milliseconds(static_cast<int64_t>(std::clamp(scanTimeout, 0.0, 1e9) * 1000));
    request.deadline = std::chrono::milliseconds(static_cast<int64_t>(std::clamp(scanDeadline, 0.0, 1e9) * 1000));
    request.redirects = http_.redirects;
    request.maximumResponseBytes = maximumScanBytes;

    VantriScanStream reader;
    std::optional<Json> value;
    int status = 0;
    bool opened = false;
    HTTPResponseHead head;
    try {
        head = http_.session()->stream(
            request,
            [&](const HTTPResponseHead& answer) {
                // These are kept outside the call because head is not assigned when stream()
                // throws; the catch block can then still tell a broken stream from one that never
                // opened.
                opened = true;
                status = answer.status;
            },
            [&](BytesView bytes) {
                if (status != 200) return false; // the answer is a failure whatever it says
                // Once a value is there the callback returns false, so the connection need not run
                // to its end after the result has been read.
                value = reader.feed(bytes);
                return !value;
            });
    } catch (const TransportError& error) {
        // A stream that broke after it opened is reported as it broke; one that never opened, as
        // the scan's own failure. A cancelled scan stays cancelled.
        if (opened || error.kind() == TransportError::Kind::cancelled) throw;
        fetchFailed();
    }
    // The status is checked before the value and before finish(), so the body of a failed answer
    // is never read as a scan result.
    if (head.status != 200) fetchFailed();
    if (value) return *value;
    return reader.finish();
}

// One event has three outcomes: a "result" returns its value, an "error_event" throws, and any
// other name returns nullopt, meaning there is no result yet.
std::optional<Json> VantriClient::scanEvent(std::string_view name, std::string_view data)
{
    if (name == "result") {
        Json parsed;
        try {
            parsed = Json::parse(data);
        } catch (const JsonError&) {
            throw VantriError(0, std::nullopt, "Failed to parse scan results.");
        }
        if (!parsed.isObject()) throw VantriError(0, std::nullopt, "Failed to parse scan results.");
        // The wrapped forms are tried in order: with both keys present "scan_results" wins, and an
        // object with neither key is itself the result. The value is copied out because parsed is
        // local.
        if (const Json* results = parsed.find("scan_results")) return *results;
        if (const Json* results = parsed.find("results")) return *results;
        return parsed;
    }
    if (name == "error_event") {
        // This sentence stands unless the event holds an object whose "message" is a string. The
        // throw comes after the try block, so an unreadable payload still ends the scan as an
        // error.
        std::string message = "Something went wrong while scanning.";
        try {
            Json parsed = Json::parse(data);
            if (const Json* text = parsed.isObject() ? parsed.find("message") : nullptr; text && text->string())
                message = *text->string();
        } catch (const JsonError&) {
        }
        throw VantriError(0, std::nullopt, std::move(message));
    }
    return std::nullopt;
}

// Saving is best effort: whatever fails, from building the body to sending it, is swallowed, and
// the caller gets no sign of it. The catch-all is needed because an exception leaving a noexcept
// function ends the program.
void VantriClient::saveScanResults(const std::string& wallet, const std::string& walletType,
                                   const JsonObject& results) noexcept
{
    try {
        Json body = Json::emptyObject();
        body.set("scan_results", Json(results));
        body.set("wallet", wallet);
        body.set("wallet_type", walletType);
        http_.send(Method::post, "api/save-scan", {}, body);
    } catch (...) {
    }
}

// True means that the request was sent without an exception; false covers every failure alike,
// with no reason given. The address is trimmed but its form is not checked here.
bool VantriClient::submitEmail(const std::string& wallet, const std::string& email) noexcept
{
    try {
        Json body = Json::emptyObject();
        body.set("email", std::string(Graphemes::trimWhitespace(email)));
        body.set("wallet", wallet);
        http_.send(Method::post, "api/submit-email", {}, body);
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace kovra
