/*
 * Sends backup records to a server and turns what comes back into typed errors. The constructor is
 * private, so make() checks an address with acceptsAddress() before a transport exists to use it.
 * upload() and remove() both send through exchange(), which reports transport failures as the
 * network kind, then judge the HTTP status themselves. A status they do not accept goes to
 * error(), which picks the kind from the status and the wording from the kind or from the server's
 * JSON.
 */
#include "Backend/BackupTransport.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "Backend/BackendHTTP.hpp"
#include "Network/WebAddress.hpp"
#include "Settings/BundleSettings.hpp"

namespace kovra {
namespace {

using Kind = BackupTransportError::Kind;

// One table serves both directions, rawValue() and kindOf(), so a kind and its text cannot drift
// apart. A new kind needs a row here, or its text comes out empty and cannot be read back.
constexpr std::pair<Kind, std::string_view> rawValues[] = {
    {Kind::network, "network"},       {Kind::badRequest, "bad_request"}, {Kind::quota, "quota"},
    {Kind::tooLarge, "too_large"},    {Kind::checksum, "checksum"},      {Kind::rateLimited, "rate_limited"},
    {Kind::server, "server"},
};

// Malformed JSON and valid JSON of another shape, such as [1], both give none, so callers have one
// case to handle instead of an exception.
std::optional<Json> objectOf(BytesView body)
{
    try {
        Json value = Json::parse(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
        if (value.isObject()) return value;
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

} // namespace

std::string_view BackupTransportError::rawValue(Kind kind)
{
    for (const auto& [each, raw] : rawValues)
        if (each == kind) return raw;
    return {};
}

// The match is on the whole text and its letter case: "bad_request" gives badRequest,
// "Bad_Request" gives none.
std::optional<Kind> BackupTransportError::kindOf(std::string_view raw)
{
    for (const auto& [kind, each] : rawValues)
        if (each == raw) return kind;
    return std::nullopt;
}

BackupTransportError::BackupTransportError(Kind kind, std::string message, std::optional<int> status,
                                           std::optional<double> retryAfter)
    : Error(std::move(message)), kind_(kind), status_(status), retryAfter_(retryAfter)
{
}

bool BackupTransportError::operator==(const BackupTransportError& other) const
{
    // The string_view makes this a comparison of the message text; two bare what() pointers would
    // compare addresses, and equal errors would differ.
    return kind_ == other.kind_ && std::string_view(what()) == other.what() && status_ == other.status_ &&
           retryAfter_ == other.retryAfter_;
}

bool BackupTransport::acceptsAddress(std::string_view address)
{
    if (address.starts_with("https://")) return true;
    if (!address.starts_with("http://")) return false;
    const std::string host = WebAddress::hostOf(address);
    return host == "localhost" || host == "127.0.0.1" || host == "::1" || host == "[::1]";
}

std::optional<BackupTransport> BackupTransport::make(std::string baseURL, std::shared_ptr<URLSession> session)
{
    // The check has to come before baseURL is moved into the client below.
    if (!acceptsAddress(baseURL)) return std::nullopt;
    // Records stay on the server they were meant for: no redirect to another origin.
    return BackupTransport(BackendHTTP::make(std::move(baseURL), std::move(session), {{"Accept", "application/json"}}));
}

std::optional<BackupTransport> BackupTransport::fromSettings(std::shared_ptr<URLSession> session)
{
    // An absent setting carries no scheme, so make() gives none, just as for an address that is
    // not allowed.
    return make(BundleSettings::string(urlSetting).value_or(""), std::move(session));
}

std::string BackupTransport::endpoint() const
{
    std::string_view base = http_.baseURL();
    while (base.starts_with('/')) base.remove_prefix(1);
    while (base.ends_with('/')) base.remove_suffix(1);
    return std::string(base);
}

std::optional<double> BackupTransport::retryAfterSeconds(std::string_view header)
{
    while (!header.empty() && (header.front() == ' ' || header.front() == '\t')) header.remove_prefix(1);
    while (!header.empty() && (header.back() == ' ' || header.back() == '\t')) header.remove_suffix(1);
    // Digits with at most one point: from_chars alone would take "inf", "nan" and exponents.
    if (header.empty() || std::count(header.begin(), header.end(), '.') > 1 ||
        !std::all_of(header.begin(), header.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; }))
        return std::nullopt;
    double seconds = 0;
    auto [end, failure] = std::from_chars(header.data(), header.data() + header.size(), seconds);
    // The filter above still lets "." through, which from_chars refuses, and a run of digits too
    // long for a double, which it reports as out of range. "120" gives 120 and "1.5" gives 1.5; a
    // sign never gets this far.
    if (failure != std::errc() || end != header.data() + header.size() || !std::isfinite(seconds)) return std::nullopt;
    return seconds;
}

// The server's own sentence is used for 400 and for statuses without a case of their own; the
// other cases keep fixed wording. The delay is kept for 429 alone, so a 503 with a Retry-After
// header gives an error without one.
BackupTransportError BackupTransport::error(int status, BytesView body, std::optional<double> retryAfter)
{
    // The text is copied out because the parsed object ends with the if below. An "error" member
    // that is not a string leaves this unset, and the fallback wording is used.
    std::optional<std::string> sentence;
    if (auto object = objectOf(body))
        if (const Json* error = object->find("error"); error && error->string()) sentence = *error->string();
    switch (status) {
    case 400: return {Kind::badRequest, sentence.value_or("The backup could not be accepted."), status};
    case 409: return {Kind::quota, "Backup limit reached. Delete an old backup and try again.", status};
    case 413: return {Kind::tooLarge, "This backup is too large to upload.", status};
    case 422: return {Kind::checksum, "Backup integrity check failed. It will retry.", status};
    case 429: return {Kind::rateLimited, "Too many backups in a short time. It will retry shortly.", status, retryAfter};
    default:
        return {Kind::server, sentence.value_or("Backup server responded with " + std::to_string(status) + "."), status};
    }
}

HTTPClient::ExchangeResult BackupTransport::exchange(HTTPClient::Method method, std::string_view path,
                                                     const std::optional<Json>& body, const HTTPHeaderMap& headers)
{
    try {
        return http_.exchangeResponse(method, path, {}, body, headers);
    } catch (const TransportError& failure) {
        // A cancelled request keeps its original exception, so a caller that called it off does
        // not see a network failure and retry it.
        if (failure.kind() == TransportError::Kind::cancelled) throw;
        throw BackupTransportError(Kind::network, std::string("Could not reach the backup server: ") + failure.what());
    }
}

Json BackupTransport::upload(const Json& body, const std::optional<std::string>& idempotencyKey)
{
    HTTPHeaderMap headers;
    if (idempotencyKey) headers["Idempotency-Key"] = *idempotencyKey;
    auto answer = exchange(HTTPClient::Method::post, "", body, headers);
    // Without an HTTP response the status is 0, which lies outside 2xx and so takes the error path
    // below.
    const int status = answer.response ? answer.response->status : 0;
    const auto retryAfter = answer.response ? retryAfterSeconds(answer.response->header("Retry-After")) : std::nullopt;
    if (status < 200 || status > 299) throw error(status, answer.body, retryAfter);
    auto reply = objectOf(answer.body);
    // A 2xx reply without an "id" is a failure too, since the caller could not name the record to
    // delete it later. The error then carries a success status such as 200, so its kind must be
    // read, not its status. The presence of "id" is checked, not its type.
    if (!reply || !reply->find("id")) throw BackupTransportError(Kind::server, "Backup server did not return an id.", status);
    return *reply;
}

void BackupTransport::remove(std::string_view id)
{
    // Joined here, not by the client, so an empty id still names "base/" and never the base itself.
    auto answer = exchange(HTTPClient::Method::del, endpoint() + "/" + BackendHTTP::segment(id), std::nullopt, {});
    const int status = answer.response ? answer.response->status : 0;
    // 404: the record is already gone, which is what the caller asked for.
    if ((status >= 200 && status <= 299) || status == 404) return;
    // The delay is read for whatever status came, but error() passes it on for 429 alone.
    throw error(status, answer.body,
                answer.response ? retryAfterSeconds(answer.response->header("Retry-After")) : std::nullopt);
}

} // namespace kovra
