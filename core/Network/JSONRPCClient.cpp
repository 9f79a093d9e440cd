/*
 * Sends JSON-RPC 2.0 requests as HTTP POSTs through a shared URLSession and turns each answer into
 * its result or an RPCError. A call takes a fresh id, dumps the body and performs the request,
 * then tests the answer in a fixed order: HTTP status, JSON shape, error object, result. The
 * Quantity functions convert between "0x" hex strings and big-endian bytes or integers, and report
 * unreadable values through the same RPCError.
 */
#include "Network/JSONRPCClient.hpp"

#include "Encoding/Graphemes.hpp"
#include "Encoding/Hex.hpp"
#include "Encoding/UTF8.hpp"

namespace kovra {

RPCError::RPCError(Kind kind, std::string description, int64_t code, std::string text)
    : Error(std::move(description))
    , kind_(kind)
    , code_(code)
    , text_(std::move(text))
{
}

RPCError RPCError::http(int status, std::string body)
{
    // Built before the next line moves body away. Only this description is cut short; text() keeps
    // the whole body.
    std::string description = "HTTP " + std::to_string(status) + ": " + Graphemes::prefix(body, 200);
    return RPCError(Kind::http, std::move(description), status, std::move(body));
}

RPCError RPCError::rpc(int64_t code, std::string message, bool sentAgain)
{
    std::string description = "RPC error " + std::to_string(code) + ": " + message;
    RPCError error(Kind::rpc, std::move(description), code, std::move(message));
    error.sentAgain_ = sentAgain;
    return error;
}

RPCError RPCError::badResponse(std::string text)
{
    std::string description = "Unexpected response: " + text;
    return RPCError(Kind::badResponse, std::move(description), 0, std::move(text));
}

JSONRPCClient::JSONRPCClient(std::string url, std::shared_ptr<URLSession> session)
    : url_(std::move(url))
    , session_(std::move(session))
{
}

Json JSONRPCClient::call(std::string_view method, const Json& params)
{
    int64_t id;
    {
        // Held for the id alone and released before the request, so parallel calls do not wait for
        // each other's answers. The first id is 1.
        std::lock_guard lock(lock_);
        id = ++lastId_;
    }
    JsonObject body;
    body.set("jsonrpc", "2.0");
    body.set("id", id);
    body.set("method", std::string(method));
    body.set("params", params);
    std::string text = Json(std::move(body)).dump();

    HTTPRequest request;
    request.method = "POST";
    request.url = url_;
    request.headers = {{"Content-Type", "application/json"}};
    request.body = Bytes(text.begin(), text.end());
    request.timeout = timeout;
    // Node answers are many and small. gzip alone, as ethers asks: a server's on-the-fly brotli
    // or zstd encoder can take longer per answer than the whole exchange would without it.
    request.acceptEncoding = "gzip";
    HTTPResponse response = session_->perform(request);

    std::string_view answer(reinterpret_cast<const char*>(response.body.data()), response.body.size());
    // Tested before parsing, so an HTML error page is reported with its status and not as bad
    // JSON. A body that is not valid UTF-8 is replaced by empty text.
    if (response.head.status < 200 || response.head.status > 299)
        throw RPCError::http(response.head.status, UTF8::isValid(response.body) ? std::string(answer) : std::string());

    Json parsed;
    try {
        parsed = Json::parse(answer);
    } catch (const JsonError&) {
        throw RPCError::badResponse("not a JSON object");
    }
    const JsonObject* object = parsed.object();
    if (!object) throw RPCError::badResponse("not a JSON object");
    // Only an object counts as an error: an answer with "error": null goes on to its result.
    if (const Json* error = object->find("error"); error && error->isObject()) {
        const Json* code = error->find("code");
        const Json* message = error->find("message");
        // A missing or non-integer code becomes 0 and a missing message becomes empty text, so a
        // sloppy refusal still has kind rpc.
        throw RPCError::rpc(code ? code->exactInt64().value_or(0) : 0,
                            message && message->string() ? *message->string() : std::string(),
                            response.head.sentAgain());
    }
    if (const Json* result = object->find("result")) return *result;
    throw RPCError::badResponse("no result");
}

namespace Quantity {

UIntBytes decode(const Json& value)
{
    if (const std::string* text = value.string()) {
        if (text->substr(0, 2) == "0x")
            if (auto number = UIntBytes::fromText(*text)) return *number;
        throw RPCError::badResponse("expected a hex quantity, got " + *text);
    }
    std::string shown;
    try {
        shown = value.dump();
    } catch (const JsonError&) {
        shown = "a number that JSON cannot hold";
    }
    throw RPCError::badResponse("expected a hex quantity, got " + shown);
}

uint64_t decodeUInt64(const Json& value)
{
    UIntBytes number = decode(value);
    if (number.bytes().size() > 8) throw RPCError::badResponse("quantity too large");
    uint64_t result = 0;
    // The size limit above keeps the shift from pushing bytes out. Bytes 01 02 give 1, then 1 << 8
    // | 2 = 258.
    for (uint8_t byte : number.bytes()) result = result << 8 | byte;
    return result;
}

std::string encode(const UIntBytes& value)
{
    std::string digits = hex(value.bytes());
    // hex writes two digits per byte, but a quantity has no leading zeros: byte 0a becomes "0xa",
    // and a value without a nonzero digit becomes "0x0".
    std::size_t first = digits.find_first_not_of('0');
    return "0x" + (first == std::string::npos ? std::string("0") : digits.substr(first));
}

} // namespace Quantity
} // namespace kovra
