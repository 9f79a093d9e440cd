// 1,000 sequential JSON-RPC calls to a local node over one kept-alive connection: our client
// against a bare libcurl loop (one easy handle, the same request and answer bytes: gzip asked for,
// which this server then applies to every answer), against the same loop asking for no
// compression (what gzip costs here), and against node's fetch. The node is a cpp-httplib server
// in this process.
#include <curl/curl.h>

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

class LocalNode {
public:
    LocalNode()
    {
        server_.Post("/", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(R"({"jsonrpc":"2.0","id":1,"result":"0x12a05f200"})", "application/json");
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

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

LocalNode& node()
{
    static LocalNode instance;
    return instance;
}

void rpcCalls()
{
    static JSONRPCClient client(node().url(), std::make_shared<URLSession>());
    for (int i = 0; i < calls; ++i) benchmark::DoNotOptimize(client.call("eth_blockNumber", Json::emptyArray()));
}

// The floor: one easy handle, reused, so its connection stays open; the request body and headers
// our client sends; the answer collected, not parsed.
class BareCurl {
public:
    explicit BareCurl(const char* acceptEncoding) : easy_(curl_easy_init())
    {
        curl_easy_setopt(easy_, CURLOPT_ACCEPT_ENCODING, acceptEncoding);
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

void bareCurlCalls()
{
    static BareCurl curl("gzip");
    for (int i = 0; i < calls; ++i) curl.call();
}

void bareCurlCallsUncompressed()
{
    static BareCurl curl("identity");
    for (int i = 0; i < calls; ++i) curl.call();
}

const Rows rows{
    {.name = "1000 JSON-RPC calls",
     .ours = repeat(rpcCalls),
     .reference = "bare libcurl loop",
     .theirs = repeat(bareCurlCalls),
     .target = Target::atMost(1.3)},
    {.name = "1000 JSON-RPC calls",
     .ours = repeat(rpcCalls),
     .reference = "bare libcurl, no compression",
     .theirs = repeat(bareCurlCallsUncompressed)},
    {.name = "1000 JSON-RPC calls",
     .ours = repeat(rpcCalls),
     .reference = "node fetch",
     .theirs = inNode("fetch1000", [] { return std::vector<std::string>{node().url()}; })},
};

} // namespace
