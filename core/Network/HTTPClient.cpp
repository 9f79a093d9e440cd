/*
 * Builds HTTP requests from a base address and the client's settings, runs them through the shared
 * session and hands back the answer. The url and request methods prepare what send,
 * exchangeResponse and upload perform; send turns a status outside 200 to 299 into an HTTPError,
 * while the other two return it. The json method adds parsing on top of send. The public settings
 * are read afresh for each request without a lock, so set them before several threads share a
 * client.
 */
#include "Network/HTTPClient.hpp"

#include <algorithm>
#include <cmath>
#include <memory>

#include <curl/curl.h>

#include "Crypto/Primitives.hpp"
#include "Encoding/Graphemes.hpp"
#include "Encoding/PercentEncoding.hpp"
#include "Encoding/UTF8.hpp"

namespace kovra {

namespace {

// The result is a view into the caller's text, which must outlive it. Inner slashes stay: "//a/b/"
// gives "a/b", and "///" gives an empty view.
std::string_view stripSlashes(std::string_view text)
{
    while (!text.empty() && text.front() == '/') text.remove_prefix(1);
    while (!text.empty() && text.back() == '/') text.remove_suffix(1);
    return text;
}

bool parses(const std::string& address)
{
    // Checks syntax alone: the flag lets through schemes libcurl cannot transfer, but an address
    // with no scheme at all is refused. A failed handle allocation also counts as not parsing, and
    // the smart pointer frees the handle on every path.
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> handle(curl_url(), curl_url_cleanup);
    return handle && curl_url_set(handle.get(), CURLUPART_URL, address.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK;
}

// Everything but the unreserved characters of RFC 3986 is percent-encoded in query items.
std::string encodeQueryPart(std::string_view text)
{
    return PercentEncoding::encode(text, "-._~");
}

// Sixteen random bytes become 32 upper-case hex digits with dashes before bytes 4, 6, 8 and 10,
// which makes 36 characters in groups of 8, 4, 4, 4 and 12.
std::string uuidText()
{
    Bytes random = Primitives::randomBytes(16);
    random[6] = static_cast<uint8_t>((random[6] & 0x0F) | 0x40); // version 4
    random[8] = static_cast<uint8_t>((random[8] & 0x3F) | 0x80); // RFC 4122 variant
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    for (std::size_t i = 0; i < random.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
        text.push_back(digits[random[i] >> 4]);
        text.push_back(digits[random[i] & 0x0F]);
    }
    return text;
}

std::chrono::milliseconds milliseconds(double seconds)
{
    // Written as a negated comparison so that NaN gives zero as well; a plain "seconds <= 0" would
    // let it reach the cast.
    if (!(seconds > 0)) return std::chrono::milliseconds(0);
    // The cap comes before the cast because converting a double that does not fit is undefined;
    // 1e9 seconds is 1e12 ms, well within 64 bits. Fractions of a millisecond are cut off, so
    // 0.0004 seconds becomes 0.
    return std::chrono::milliseconds(static_cast<int64_t>(std::min(seconds, 1e9) * 1000.0));
}

// Redirect statuses count as failures too: 204 passes, 304 does not.
bool isSuccess(int status)
{
    return status >= 200 && status <= 299;
}

} // namespace

HTTPError::HTTPError(Kind kind, std::string description, int code, std::optional<std::string> message, Bytes body)
    : Error(std::move(description))
    , kind_(kind)
    , code_(code)
    , message_(std::move(message))
    , body_(std::move(body))
{
}

HTTPError HTTPError::status(int code, std::optional<std::string> message, Bytes body)
{
    std::string description = "HTTP " + std::to_string(code);
    if (message) description += ": " + *message;
    // The description has to be complete before this line, because the message is moved away here.
    return HTTPError(Kind::status, std::move(description), code, std::move(message), std::move(body));
}

HTTPError HTTPError::badResponse(std::string text)
{
    return HTTPError(Kind::badResponse, "Unexpected response: " + text, 0, std::nullopt, {});
}

std::optional<HTTPClient::Method> HTTPClient::method(std::string_view raw)
{
    // The match is exact, so "get" finds nothing. A new enumerator must be added to this list as
    // well as to rawValue, or its text will not be recognised.
    for (Method m : {Method::get, Method::post, Method::put, Method::patch, Method::del})
        if (rawValue(m) == raw) return m;
    return std::nullopt;
}

std::string_view HTTPClient::rawValue(Method method)
{
    switch (method) {
    case Method::get: return "GET";
    case Method::post: return "POST";
    case Method::put: return "PUT";
    case Method::patch: return "PATCH";
    case Method::del: return "DELETE";
    }
    return "GET";
}

HTTPClient::HTTPClient(std::string baseURL, std::shared_ptr<URLSession> session, HTTPHeaderMap headers,
                       double timeoutSeconds)
    : defaultHeaders(std::move(headers))
    , timeout(timeoutSeconds)
    , baseURL_(std::move(baseURL))
    , session_(std::move(session))
{
}

std::string HTTPClient::url(std::string_view path, const HTTPQuery& query) const
{
    const bool absolute = path.substr(0, 7) == "http://" || path.substr(0, 8) == "https://";
    std::string address;
    if (absolute) {
        address = std::string(path);
    } else {
        // One slash joins the two whatever they bring: a base ending in "/v1/" and the path
        // "/coins/" give "/v1/coins". An empty path gives the base without its trailing slash.
        address = std::string(stripSlashes(baseURL_));
        std::string_view relative = stripSlashes(path);
        if (!relative.empty()) address += "/" + std::string(relative);
    }
    // Checked before the query is added, since an address without query items is returned early
    // and does not reach the second check.
    if (!parses(address)) throw HTTPError::badResponse("bad URL " + address);

    // The map is ordered by name in byte order, which is code-point order for UTF-8 names.
    std::string items;
    for (const auto& [name, value] : query) {
        // Absent and empty differ: no value drops the entry, an empty string still goes out as
        // "name=".
        if (!value) continue;
        if (!items.empty()) items.push_back('&');
        items += encodeQueryPart(name) + "=" + encodeQueryPart(*value);
    }
    if (items.empty()) return address;

    std::string fragment;
    // The query must stand before the fragment, so the fragment is taken off and put back last:
    // "/x#top" with a=1 becomes "/x?a=1#top".
    if (auto hash = address.find('#'); hash != std::string::npos) {
        fragment = address.substr(hash);
        address.erase(hash);
    }
    auto question = address.find('?');
    // With a=1 to add, "/x" becomes "/x?a=1", "/x?" becomes "/x?a=1" and "/x?b=2" becomes
    // "/x?b=2&a=1".
    if (question == std::string::npos) address += "?" + items;
    else if (question + 1 == address.size()) address += items;
    else address += "&" + items;
    address += fragment;
    if (!parses(address)) throw HTTPError::badResponse("bad URL " + address);
    return address;
}

HTTPRequest HTTPClient::request(Method method, std::string_view path, const HTTPQuery& query,
                                const std::optional<Json>& json, const HTTPHeaderMap& headers, bool acceptJSON) const
{
    HTTPRequest request;
    request.url = url(path, query);
    request.method = std::string(rawValue(method));
    request.timeout = milliseconds(timeout);
    request.deadline = milliseconds(deadline);
    request.redirects = redirects;
    request.maximumResponseBytes = maximumResponseBytes;

    // Later assignments win, so the order sets the precedence: the built-in Accept, then the
    // client's defaults, then the headers of this call, and last the JSON Content-Type, which none
    // of them can replace.
    HTTPHeaderMap merged;
    if (acceptJSON) merged["Accept"] = "application/json";
    for (const auto& [name, value] : defaultHeaders) merged[name] = value;
    for (const auto& [name, value] : headers) merged[name] = value;
    // Tests whether a value was passed, not what it holds: a JSON null is still sent as a body.
    if (json) {
        merged["Content-Type"] = "application/json";
        std::string text = json->dump();
        request.body = Bytes(text.begin(), text.end());
    }
    request.headers.assign(merged.begin(), merged.end());
    return request;
}

Bytes HTTPClient::send(Method method, std::string_view path, const HTTPQuery& query, const std::optional<Json>& json,
                       const HTTPHeaderMap& headers)
{
    HTTPResponse response = session_->perform(request(method, path, query, json, headers, true));
    if (!isSuccess(response.head.status)) {
        // The message is read out in a statement of its own because the next one moves the body
        // into the error.
        auto message = serverMessage(response.body);
        throw HTTPError::status(response.head.status, std::move(message), std::move(response.body));
    }
    return std::move(response.body);
}

HTTPClient::ExchangeResult HTTPClient::exchangeResponse(Method method, std::string_view path, const HTTPQuery& query,
                                                        const std::optional<Json>& json, const HTTPHeaderMap& headers)
{
    HTTPResponse response = session_->perform(request(method, path, query, json, headers, false));
    return {std::move(response.head), std::move(response.body)};
}

std::pair<int, Bytes> HTTPClient::exchange(Method method, std::string_view path, const HTTPQuery& query,
                                           const std::optional<Json>& json, const HTTPHeaderMap& headers)
{
    auto result = exchangeResponse(method, path, query, json, headers);
    // A status of 0 means there was no response head; it is not an HTTP code.
    return {result.response ? result.response->status : 0, std::move(result.body)};
}

Json HTTPClient::json(Method method, std::string_view path, const HTTPQuery& query, const std::optional<Json>& body,
                      const HTTPHeaderMap& headers)
{
    Bytes bytes = send(method, path, query, body, headers);
    // An empty body, as with a 204 answer, is not valid JSON, so it is answered before the parser
    // sees it.
    if (bytes.empty()) return Json();
    try {
        JsonParseOptions options;
        options.allowFragments = true;
        return Json::parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), options);
    } catch (const JsonError&) {
        // Parse failures alone are rewritten here. Status and transport errors come from send,
        // outside the try block, and reach the caller unchanged.
        throw HTTPError::badResponse("body is not JSON");
    }
}

std::string HTTPClient::partContentType(std::string_view mimeType)
{
    std::string cleaned;
    for (char c : mimeType)
        if (c != '\r' && c != '\n') cleaned.push_back(c);
    // RFC 9110 token characters on both sides of the one slash.
    auto isToken = [](std::string_view text) {
        return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                   std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
        });
    };
    // The split is at the first slash, and a slash is no token character, so "a/b/c" falls back.
    // So does "text/plain; charset=utf-8", because of its semicolon and space.
    const auto slash = cleaned.find('/');
    if (slash == std::string::npos || !isToken(std::string_view(cleaned).substr(0, slash)) ||
        !isToken(std::string_view(cleaned).substr(slash + 1)))
        return "application/octet-stream";
    return cleaned;
}

std::string HTTPClient::partFileName(std::string_view filename)
{
    // Repair has to come first: the loop trusts the lead byte for a character's length, and on
    // broken UTF-8 that could read past the end of the text.
    const std::string text = UTF8::repaired(asBytes(filename));
    std::string cleaned;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // Valid text starts each step on a lead byte: 0xC3 means two bytes, 0xE2 three, 0xF0 four.
        // The index moves on before any skip, so a dropped character cannot stall the loop.
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        const std::string_view character(text.data() + i, length);
        i += length;
        // C1 controls are U+0080…U+009F: C2 80 … C2 9F.
        const bool control = (length == 1 && (lead < 0x20 || lead == 0x7F))
                             || (length == 2 && lead == 0xC2 && static_cast<unsigned char>(character[1]) <= 0x9F);
        if (control) continue;
        const std::string_view kept = character == "\"" || character == "\\" ? std::string_view("_") : character;
        // Stops at the first character that does not fit and does not look for a shorter one, so
        // the result is a prefix of the cleaned name: with 254 bytes kept, a two-byte character
        // ends it at 254. A long name therefore loses its extension.
        if (cleaned.size() + kept.size() > maximumPartFileNameBytes) break;
        cleaned += kept;
    }
    return cleaned;
}

Bytes HTTPClient::multipartBody(std::string_view boundary, std::string_view field, std::string_view filename,
                                std::string_view mimeType, BytesView data)
{
    const std::string cleaned = partFileName(filename);
    // Boundary and field go in as they stand, so the caller must pass text without quotes or line
    // breaks, and a boundary that does not occur in the data. The blank line at the end separates
    // the part's headers from the file's bytes.
    std::string head = "--" + std::string(boundary) + "\r\n" + "Content-Disposition: form-data; name=\"" + std::string(field)
                       + "\"; filename=\"" + cleaned + "\"\r\n" + "Content-Type: " + partContentType(mimeType) + "\r\n\r\n";
    // The leading line break belongs to the delimiter, not to the file, and the two dashes after
    // the boundary mark the end of the last part.
    std::string tail = "\r\n--" + std::string(boundary) + "--\r\n";
    Bytes body;
    body.reserve(head.size() + data.size() + tail.size());
    body.insert(body.end(), head.begin(), head.end());
    body.insert(body.end(), data.begin(), data.end());
    body.insert(body.end(), tail.begin(), tail.end());
    return body;
}

std::pair<int, Bytes> HTTPClient::upload(std::string_view path, std::string_view field, std::string_view filename,
                                         std::string_view mimeType, BytesView data, const HTTPHeaderMap& headers)
{
    // A fresh boundary for each upload; its 122 random bits make a match inside the file's bytes
    // practically impossible.
    std::string boundary = "kovra-" + uuidText();
    HTTPRequest upload = request(Method::post, path, {}, std::nullopt, headers, false);
    // Raises the idle timeout without lowering it: a client set to 30 seconds gets 120 here, one
    // set to 300 keeps 300.
    upload.timeout = std::max(upload.timeout, std::chrono::milliseconds(120'000));
    // A Content-Type from the defaults or the caller would lack this boundary, and the server
    // could not split the body, so it is replaced.
    std::erase_if(upload.headers, [](const auto& header) { return header.first == "Content-Type"; });
    upload.headers.emplace_back("Content-Type", "multipart/form-data; boundary=" + boundary);
    upload.body = multipartBody(boundary, field, filename, mimeType, data);
    // Must follow the body, whose size sets the time allowed; a longer deadline of the client's
    // own is kept.
    upload.deadline = std::max(upload.deadline, HTTPRequest::transferDeadline(upload.body->size()));
    HTTPResponse response = session_->perform(upload);
    return {response.head.status, std::move(response.body)};
}

std::optional<std::string> HTTPClient::serverMessage(BytesView body)
{
    std::string_view text(reinterpret_cast<const char*>(body.data()), body.size());
    try {
        Json parsed = Json::parse(text);
        if (const JsonObject* object = parsed.object()) {
            // Keys are tried in this order, and one without usable text gives way to the next:
            // {"error":{"message":"busy"}} gives "busy", {"error":{"code":5},"detail":"down"}
            // gives "down".
            for (const char* key : {"message", "error", "errorMessage", "detail"}) {
                const Json* member = object->find(key);
                if (!member) continue;
                if (const std::string* message = member->string()) return *message;
                if (const Json* inner = member->find("message"); inner && inner->string()) return *inner->string();
            }
            // An object without a message gives none, so raw JSON is not shown in its place. A
            // JSON array does go on to the plain-text path below.
            return std::nullopt;
        }
    } catch (const JsonError&) {
    }
    // Reached when the body is not JSON or not an object. Binary content is refused here, so the
    // error text stays readable.
    if (!UTF8::isValid(body)) return std::nullopt;
    std::string_view trimmed = Graphemes::trimWhitespace(text);
    if (trimmed.empty()) return std::nullopt;
    return Graphemes::prefix(trimmed, 300);
}

} // namespace kovra
