// 1,000 sequential JSON-RPC calls to a local server over one connection: our client against the
// same loop in Node's fetch, in the same run and against the same server.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include <httplib.h>

#include "Network/JSONRPCClient.hpp"

using namespace kovra;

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

void rpcOurs(benchmark::State& state)
{
    JSONRPCClient client(node().url(), std::make_shared<URLSession>());
    client.call("eth_blockNumber", Json::emptyArray());
    for (auto _ : state)
        for (int i = 0; i < calls; ++i) benchmark::DoNotOptimize(client.call("eth_blockNumber", Json::emptyArray()));
    state.counters["calls/s"] = benchmark::Counter(calls, benchmark::Counter::kIsIterationInvariantRate);
}

void rpcNode(benchmark::State& state)
{
    std::string command = "node " KOVRA_BENCH_DIR "/rpc-fetch.mjs " + node().url() + " " + std::to_string(calls);
    for (auto _ : state) {
        std::unique_ptr<FILE, decltype(&pclose)> pipe(popen(command.c_str(), "r"), pclose);
        char line[64] = {};
        if (!pipe || !fgets(line, sizeof line, pipe.get())) {
            state.SkipWithError("node is not available");
            return;
        }
        double milliseconds = 0;
        std::sscanf(line, "%lf", &milliseconds);
        state.SetIterationTime(milliseconds / 1000.0);
    }
    state.counters["calls/s"] = benchmark::Counter(calls, benchmark::Counter::kIsIterationInvariantRate);
}

} // namespace

BENCHMARK(rpcOurs)->Name("1000 JSON-RPC calls/kovra")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(rpcNode)->Name("1000 JSON-RPC calls/direct")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5)->Repetitions(3)->ReportAggregatesOnly(true);
