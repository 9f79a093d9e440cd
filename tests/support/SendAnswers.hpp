#pragma once
// The answers a send can get besides the node's own, for RPCProxy::answerNextSend: gateway
// statuses and unreadable bodies, each either after the node took the transaction or before it
// saw it, a hostile node that names another transaction, and the node's own refusal. Only the
// refusal says the transaction is not out there; every other answer leaves the send pending under
// the transaction's own hash or signature.
#include <optional>
#include <string>
#include <vector>

#include "RPCProxy.hpp"

namespace kovra::test {

struct SendAnswerCase {
    const char* name;
    std::optional<RPCProxy::SendAnswer> answer; // none: the node's own answer
    bool refused = false;                       // the node's JSON-RPC error object
    bool landed() const { return !answer || answer->delivered; }
};

// `refusal` is the error object the node's refusal carries, such as
// R"({"code":-32000,"message":"nonce too low"})"; `foreign` a well-formed hash or signature of
// another transaction on the chain.
inline std::vector<SendAnswerCase> sendAnswerCases(const std::string& refusal, const std::string& foreign)
{
    const std::string html = "<html><head><title>502 Bad Gateway</title></head><body><h1>502 Bad Gateway</h1></body></html>";
    return {
        {"502 from a gateway after the node took it", RPCProxy::SendAnswer{true, 502, html, "text/html"}},
        {"503 before the node saw it", RPCProxy::SendAnswer{false, 503, "Service Unavailable", "text/plain"}},
        {"504 after the node took it", RPCProxy::SendAnswer{true, 504, "", "text/plain"}},
        {"an HTML page with status 200", RPCProxy::SendAnswer{true, 200, html, "text/html"}},
        {"an empty JSON object", RPCProxy::SendAnswer{true, 200, "{}"}},
        {"a result that is no hash", RPCProxy::SendAnswer{true, 200, R"({"jsonrpc":"2.0","id":1,"result":{"ok":true}})"}},
        {"another transaction's hash from a hostile node",
         RPCProxy::SendAnswer{true, 200, R"({"jsonrpc":"2.0","id":1,"result":")" + foreign + R"("})"}},
        {"the node's refusal", RPCProxy::SendAnswer{false, 200, R"({"jsonrpc":"2.0","id":1,"error":)" + refusal + "}"}, true},
        {"the node's own answer", std::nullopt},
    };
}

} // namespace kovra::test
