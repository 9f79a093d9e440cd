// 1,000 sequential JSON-RPC calls to a local node over one kept-alive connection: our client
// against a bare libcurl loop (one easy handle, the same request and answer bytes), and against
// the same loop in node's fetch. The node is a cpp-httplib server in this process that answers
// uncompressed, as nodes do, so that both sides ask the same of it.
//
// Client and server wake each other 1,000 times a round. On a loaded machine the time to wake a
// thread on another processor varies from round to round far more than the work measured (the
// same loop took 27 µs or 70 µs a call), so the server's threads and each round's calls run on
// one processor: the table compares the work of the two clients, not the scheduler's placement.
#include <curl/curl.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include <httplib.h>

#include "BenchRow.hpp"
#include "NodePeer.hpp"

#include "Network/JSONRPCClient.hpp"

using namespace kovra;
using namespace kovra::bench;

namespace {

constexpr int calls = 1000;

// Keeps the calling thread, and the threads it starts, on one processor while it lives.
class OnOneProcessor {
public:
    explicit OnOneProcessor(int processor)
    {
        pinned_ = ::sched_getaffinity(0, sizeof saved_, &saved_) == 0;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(processor, &one);
        pinned_ = pinned_ && ::sched_setaffinity(0, sizeof one, &one) == 0;
    }
    ~OnOneProcessor()
    {
        if (pinned_) ::sched_setaffinity(0, sizeof saved_, &saved_);
    }
    OnOneProcessor(const OnOneProcessor&) = delete;
    OnOneProcessor& operator=(const OnOneProcessor&) = delete;

private:
    cpu_set_t saved_;
    bool pinned_ = false;
};

class LocalNode {
public:
    LocalNode()
    {
        // The listening thread and its workers start on the processor of the rounds.
        OnOneProcessor here(processor_);
        // cpp-httplib compresses only a bare "application/json" when the client accepts it.
        server_.Post("/", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(R"({"jsonrpc":"2.0","id":1,"result":"0x12a05f200"})", "application/json; charset=utf-8");
        });
        // A node answers at once and keeps the connection: no Nagle delay, no cap on keep-alive.
        server_.set_tcp_nodelay(true);
        server_.set_keep_alive_max_count(1'000'000);
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~LocalNode()
    {
        server_.stop();
        thread_.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
    int processor() const { return processor_; }

private:
    int processor_ = std::max(::sched_getcpu(), 0);
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

LocalNode& node()
{
    static LocalNode instance;
    return instance;
}

// The floor: one easy handle, reused, so its connection stays open; the request body and headers
// our client sends; the answer collected, not parsed.
class BareCurl {
public:
    BareCurl() : easy_(curl_easy_init())
    {
        curl_easy_setopt(easy_, CURLOPT_ACCEPT_ENCODING, "gzip");
        headers_ = curl_slist_append(nullptr, "Content-Type: application/json");
        headers_ = curl_slist_append(headers_, "Accept:");
        headers_ = curl_slist_append(headers_, "Expect:");
        curl_easy_setopt(easy_, CURLOPT_URL, node().url().c_str());
        curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headers_);
        curl_easy_setopt(easy_, CURLOPT_POSTFIELDS, body_.c_str());
        curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE, static_cast<long>(body_.size()));
        curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t count, void* user) {
            static_cast<std::string*>(user)->append(data, size * count);
            return size * count;
        });
        curl_easy_setopt(easy_, CURLOPT_WRITEDATA, &answer_);
    }
    ~BareCurl()
    {
        curl_slist_free_all(headers_);
        curl_easy_cleanup(easy_);
    }

    void call()
    {
        answer_.clear();
        if (curl_easy_perform(easy_) != CURLE_OK) throw Unavailable("libcurl could not reach the local node");
        benchmark::DoNotOptimize(answer_.data());
    }

private:
    CURL* easy_;
    curl_slist* headers_ = nullptr;
    const std::string body_ = R"({"jsonrpc":"2.0","id":1,"method":"eth_blockNumber","params":[]})";
    std::string answer_;
};

// Each round opens its own connection with one untimed call, then makes its 1,000 calls on it:
// which server thread serves a connection, and on which processor, is drawn anew for both sides
// every round instead of once for the whole run.
template <typename Make, typename Call>
Side onAFreshConnection(Make make, Call call)
{
    return [make, call](std::size_t count) {
        OnOneProcessor here(node().processor());
        auto client = make();
        call(*client);
        const auto start = std::chrono::steady_clock::now();
        for (std::size_t i = 0; i < count; ++i)
            for (int c = 0; c < calls; ++c) call(*client);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
}

const Side ours = onAFreshConnection(
    [] { return std::make_unique<JSONRPCClient>(node().url(), std::make_shared<URLSession>()); },
    [](JSONRPCClient& client) { benchmark::DoNotOptimize(client.call("eth_blockNumber", Json::emptyArray())); });
const Rows rows{
    {.name = "1000 JSON-RPC calls",
     .ours = ours,
     .reference = "bare libcurl loop",
     .theirs = onAFreshConnection([] { return std::make_unique<BareCurl>(); }, [](BareCurl& curl) { curl.call(); }),
     .target = Target::atMost(1.3)},
    {.name = "1000 JSON-RPC calls",
     .ours = ours,
     .reference = "node fetch",
     .theirs = inNode("fetch1000", [] { return std::vector<std::string>{node().url()}; })},
};

} // namespace
