#pragma once
// JSON-RPC 2.0 over HTTP POST to one endpoint: the chain clients' way to their nodes. Calls block;
// any thread may call at the same time (the lock guards only the request id).
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "Base/Error.hpp"
#include "Encoding/Json.hpp"
#include "Encoding/UIntBytes.hpp"
#include "Network/URLSession.hpp"

namespace kovra {

// What the user sees when a chain call fails: "HTTP 502: <first 200 characters>",
// "RPC error -32000: <message>" or "Unexpected response: <what>".
class RPCError : public Error {
public:
    enum class Kind { http, rpc, badResponse };

    static RPCError http(int status, std::string body);
    // `sentAgain`: the request went out more than once (see HTTPResponseHead::sentAgain), so an
    // earlier copy may have been taken before this refusal of a later one.
    static RPCError rpc(int64_t code, std::string message, bool sentAgain = false);
    static RPCError badResponse(std::string text);

    Kind kind() const noexcept { return kind_; }
    int status() const noexcept { return static_cast<int>(kind_ == Kind::http ? code_ : 0); }
    int64_t code() const noexcept { return kind_ == Kind::rpc ? code_ : 0; }
    const std::string& text() const noexcept { return text_; } // the body, the message or the payload
    bool sentAgain() const noexcept { return sentAgain_; }

private:
    RPCError(Kind kind, std::string description, int64_t code, std::string text);
    Kind kind_;
    int64_t code_;
    std::string text_;
    bool sentAgain_ = false;
};

class JSONRPCClient {
public:
    static constexpr std::chrono::milliseconds timeout{60'000};

    JSONRPCClient(std::string url, std::shared_ptr<URLSession> session);

    const std::string& url() const noexcept { return url_; }

    // The "result" of the answer (JSON null included). Throws RPCError, or TransportError.
    Json call(std::string_view method, const Json& params);

private:
    std::string url_;
    std::shared_ptr<URLSession> session_;
    std::mutex lock_;
    int64_t lastId_ = 0;
};

// Hexadecimal quantities of the Ethereum JSON-RPC ("0x" and minimal lower-case digits).
namespace Quantity {

// A JSON string beginning with "0x" that reads as a hex number; else RPCError.
UIntBytes decode(const Json& value);
uint64_t decodeUInt64(const Json& value);
std::string encode(const UIntBytes& value);

} // namespace Quantity
} // namespace kovra
