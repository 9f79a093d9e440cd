#pragma once
// A logging JSON-RPC proxy in front of a real node (anvil), so tests can count what the wallet
// asks: every request body is kept and forwarded unchanged, the node's answer returned as it is.
// It can also mine right after each raw transaction, so receipt waits see it sealed at once, and
// lose raw transactions on the way (dropSends), or their answers on the way back (loseSendAnswers),
// as a broken connection would.
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "FakeServer.hpp"

namespace kovra::test {

class RPCProxy {
public:
    explicit RPCProxy(std::string upstream) : upstream_(std::move(upstream))
    {
        server_.on("POST", "/", [this](const httplib::Request& request, httplib::Response& response) {
            const auto body = nlohmann::json::parse(request.body, nullptr, false);
            {
                std::lock_guard lock(mutex_);
                calls_.push_back(body);
            }
            const bool isSend = body.is_object() && body.value("method", "") == "eth_sendRawTransaction";
            if (isSend && dropSends > 0) {
                --dropSends;
                response.status = 502;
                return;
            }
            httplib::Client node(upstream_);
            auto answer = node.Post("/", request.body, "application/json");
            if (!answer) {
                response.status = 502;
                return;
            }
            if (mineAfterSend && isSend)
                node.Post("/", R"({"jsonrpc":"2.0","id":0,"method":"evm_mine","params":[]})", "application/json");
            if (isSend && loseSendAnswers > 0) {
                --loseSendAnswers;
                // The head promises a body that never comes: the caller's connection breaks.
                response.set_content_provider(answer->body.size(), "application/json",
                                              [](size_t, size_t, httplib::DataSink&) { return false; });
                return;
            }
            response.status = answer->status;
            response.set_content(answer->body, "application/json");
        });
    }

    std::string url() const { return server_.url("/"); }

    std::vector<std::string> methods() const
    {
        std::lock_guard lock(mutex_);
        std::vector<std::string> out;
        for (const auto& call : calls_) out.push_back(call.is_object() ? call.value("method", "") : "<batch>");
        return out;
    }
    std::vector<nlohmann::json> calls(const std::string& method) const
    {
        std::lock_guard lock(mutex_);
        std::vector<nlohmann::json> out;
        for (const auto& call : calls_)
            if (call.is_object() && call.value("method", "") == method) out.push_back(call);
        return out;
    }
    void clear()
    {
        std::lock_guard lock(mutex_);
        calls_.clear();
    }

    std::atomic<bool> mineAfterSend{true};
    // The next that many raw transactions never reach the node; the proxy answers 502.
    std::atomic<int> dropSends{0};
    // The next that many raw transactions reach the node, but their answers are lost on the way back.
    std::atomic<int> loseSendAnswers{0};

private:
    std::string upstream_;
    FakeServer server_;
    mutable std::mutex mutex_;
    std::vector<nlohmann::json> calls_;
};

} // namespace kovra::test
