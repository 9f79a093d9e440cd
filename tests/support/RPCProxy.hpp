#pragma once
// A logging JSON-RPC proxy in front of a real node (anvil, or the local Solana node), so tests can
// count what the wallet asks: every request body is kept and forwarded unchanged, the node's answer
// returned as it is. On anvil it can also mine right after each raw transaction, so receipt waits
// see it sealed at once. It can lose sends on the way (dropSends), or their answers on the way back
// (loseSendAnswers), as a broken connection would, and then stay cut off (offlineAfterLostSend);
// or answer a send itself, as a gateway or a broken node might (answerNextSend); and it can answer
// any read itself from then on (answerAlways), as a node that changed its mind would.
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "FakeServer.hpp"

namespace kovra::test {

class RPCProxy {
public:
    enum class Chain { evm, solana };

    explicit RPCProxy(std::string upstream, Chain chain = Chain::evm)
        : mineAfterSend(chain == Chain::evm)
        , upstream_(std::move(upstream))
        , sendMethod_(chain == Chain::evm ? "eth_sendRawTransaction" : "sendTransaction")
    {
        server_.on("POST", "/", [this](const httplib::Request& request, httplib::Response& response) {
            const auto body = nlohmann::json::parse(request.body, nullptr, false);
            {
                std::lock_guard lock(mutex_);
                calls_.push_back(body);
            }
            if (offline) {
                breakConnection(response, 1);
                return;
            }
            const std::string method = body.is_object() ? body.value("method", "") : "";
            {
                std::lock_guard lock(mutex_);
                auto fixed = fixedAnswers_.find(method);
                if (fixed != fixedAnswers_.end()) {
                    const nlohmann::json reply{{"jsonrpc", "2.0"}, {"id", body.value("id", nlohmann::json())}, {"result", fixed->second}};
                    response.set_content(reply.dump(), "application/json");
                    return;
                }
            }
            const bool isSend = method == sendMethod_;
            if (isSend && dropSends > 0) {
                --dropSends;
                response.status = 502;
                return;
            }
            std::optional<SendAnswer> scripted;
            if (isSend) {
                std::lock_guard lock(mutex_);
                scripted.swap(nextSendAnswer_);
            }
            if (scripted && !scripted->delivered) {
                respond(response, *scripted);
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
            if (isSend && sendMethod_ == "eth_sendRawTransaction") awaitMined(node, answer->body);
            if (isSend && loseSendAnswers > 0) {
                --loseSendAnswers;
                if (offlineAfterLostSend) offline = true;
                breakConnection(response, answer->body.size());
                return;
            }
            if (scripted) {
                respond(response, *scripted);
                return;
            }
            response.status = answer->status;
            response.set_content(answer->body, "application/json");
        });
    }

    std::string url() const { return server_.url("/"); }

    // An answer to a send in place of the node's. A delivered send reaches the node first (and is
    // mined, where mineAfterSend says so); one that is not never reaches it.
    struct SendAnswer {
        bool delivered = true;
        int status = 200;
        std::string body;
        std::string contentType = "application/json";
    };
    void answerNextSend(SendAnswer answer)
    {
        std::lock_guard lock(mutex_);
        nextSendAnswer_ = std::move(answer);
    }

    // Every later request of the method is answered with this result, without the node.
    void answerAlways(const std::string& method, nlohmann::json result)
    {
        std::lock_guard lock(mutex_);
        fixedAnswers_[method] = std::move(result);
    }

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

    // Mines a block on anvil after each raw transaction (on by default there).
    std::atomic<bool> mineAfterSend;
    // The next that many sends never reach the node; the proxy answers 502.
    std::atomic<int> dropSends{0};
    // The next that many sends reach the node, but their answers are lost on the way back.
    std::atomic<int> loseSendAnswers{0};
    // A lost send answer takes the connection with it: every later request's answer is lost too.
    std::atomic<bool> offlineAfterLostSend{false};
    std::atomic<bool> offline{false};

private:
    // Anvil answers a send before its own miner has sealed the block, so a caller whose receipt
    // wait runs on a manual clock could spend its whole wait before the block exists on a busy
    // machine. The proxy answers once the node has the receipt, as a node that mines at once
    // would; with the node's automine off (a test keeping transactions pending) it does not wait.
    static void awaitMined(httplib::Client& node, const std::string& sendAnswer)
    {
        const auto answer = nlohmann::json::parse(sendAnswer, nullptr, false);
        if (!answer.is_object() || !answer.contains("result") || !answer["result"].is_string()) return;
        const std::string request = nlohmann::json{{"jsonrpc", "2.0"}, {"id", 0}, {"method", "eth_getTransactionReceipt"},
                                                   {"params", {answer["result"]}}}
                                        .dump();
        auto call = [&](const std::string& body) {
            auto reply = node.Post("/", body, "application/json");
            return reply ? nlohmann::json::parse(reply->body, nullptr, false) : nlohmann::json();
        };
        const auto automine = call(R"({"jsonrpc":"2.0","id":0,"method":"anvil_getAutomine","params":[]})");
        if (!automine.is_object() || automine.value("result", false) != true) return;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < until) {
            const auto receipt = call(request);
            if (!receipt.is_object() || !receipt.contains("result") || !receipt["result"].is_null()) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    static void respond(httplib::Response& response, const SendAnswer& answer)
    {
        response.status = answer.status;
        response.set_content(answer.body, answer.contentType);
    }

    // The head promises a body that never comes: the caller's connection breaks.
    static void breakConnection(httplib::Response& response, size_t promised)
    {
        response.set_content_provider(promised, "application/json", [](size_t, size_t, httplib::DataSink&) { return false; });
    }

    std::string upstream_;
    std::string sendMethod_;
    mutable std::mutex mutex_;
    std::vector<nlohmann::json> calls_;
    std::optional<SendAnswer> nextSendAnswer_;
    std::map<std::string, nlohmann::json> fixedAnswers_;
    FakeServer server_; // last: its thread ends before anything it uses goes
};

} // namespace kovra::test
