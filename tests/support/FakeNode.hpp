#pragma once
// A scripted EVM JSON-RPC node for the cases a real node will not produce on demand (missing fee
// fields, malformed quantities, errors with data, receipts of any shape). Each method answers
// from a handler; methods without one answer "method not found". Every request is kept.
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Crypto/Hashes.hpp"
#include "Encoding/Hex.hpp"
#include "FakeServer.hpp"

namespace kovra::test {

class FakeNode {
public:
    // The answer's text after `"id":N,`: such as R"("result":"0x1")" or R"("error":{…})".
    using Handler = std::function<std::string(const nlohmann::json& params)>;

    FakeNode()
    {
        server_.on("POST", "/", [this](const httplib::Request& request, httplib::Response& response) {
            auto body = nlohmann::json::parse(request.body);
            Handler handler;
            {
                std::lock_guard lock(mutex_);
                calls_.push_back(body);
                auto it = handlers_.find(body["method"].get<std::string>());
                if (it != handlers_.end()) handler = it->second;
            }
            std::string answer = handler ? handler(body["params"])
                                         : R"("error":{"code":-32601,"message":"method not found"})";
            response.set_content(R"({"jsonrpc":"2.0","id":)" + body["id"].dump() + "," + answer + "}",
                                 "application/json");
        });
    }

    std::string url() const { return server_.url("/"); }

    void on(const std::string& method, Handler handler)
    {
        std::lock_guard lock(mutex_);
        handlers_[method] = std::move(handler);
    }
    // A fixed result, given as JSON text.
    void result(const std::string& method, const std::string& json)
    {
        on(method, [json](const nlohmann::json&) { return "\"result\":" + json; });
    }
    void error(const std::string& method, const std::string& errorJson)
    {
        on(method, [errorJson](const nlohmann::json&) { return "\"error\":" + errorJson; });
    }

    // The request bodies received, all or of one method.
    std::vector<nlohmann::json> calls(const std::string& method = "") const
    {
        std::lock_guard lock(mutex_);
        std::vector<nlohmann::json> out;
        for (const auto& call : calls_)
            if (method.empty() || call["method"] == method) out.push_back(call);
        return out;
    }
    std::vector<std::string> methods() const
    {
        std::vector<std::string> out;
        for (const auto& call : calls()) out.push_back(call["method"].get<std::string>());
        return out;
    }
    // The hash a node names for a raw transaction ("0x" and its hex): the Keccak-256 of its bytes;
    // "" for text that is no raw transaction.
    static std::string transactionHash(const std::string& raw)
    {
        const auto bytes = raw.starts_with("0x") ? fromHex(std::string_view(raw).substr(2)) : std::nullopt;
        return bytes ? "0x" + hex(Hashes::keccak256(*bytes)) : std::string();
    }
    // That hash of the last raw transaction sent; "" before any.
    std::string sentHash() const
    {
        const auto sent = calls("eth_sendRawTransaction");
        return sent.empty() ? std::string() : transactionHash(sent.back()["params"][0].get<std::string>());
    }
    // Takes every raw transaction and answers its hash, as a node does.
    void acceptRawTransactions()
    {
        on("eth_sendRawTransaction", [](const nlohmann::json& params) {
            return "\"result\":\"" + transactionHash(params[0].get<std::string>()) + "\"";
        });
    }
    void clearCalls()
    {
        std::lock_guard lock(mutex_);
        calls_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::map<std::string, Handler> handlers_;
    std::vector<nlohmann::json> calls_;
    // Last, so that it stops serving before the handlers and the log its requests touch are gone: a
    // request the client has given up on (a cancelled read) may still be arriving.
    FakeServer server_;
};

} // namespace kovra::test
