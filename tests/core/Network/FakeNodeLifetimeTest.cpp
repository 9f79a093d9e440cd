// The scripted node of the tests goes away while requests still arrive: a read the client gave up
// on (a parallel read cancelled after the first failure) may reach it only then. It must find the
// node stopped, never half destroyed.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "FakeNode.hpp"
#include "Network/JSONRPCClient.hpp"
#include "Network/URLSession.hpp"

using namespace kovra;

TEST(FakeNode, RequestsArrivingWhileItIsDestroyedFindItStopped)
{
    for (int round = 0; round < 10; ++round) {
        auto node = std::make_unique<test::FakeNode>();
        node->result("eth_chainId", R"("0x1")");
        const std::string url = node->url();
        std::atomic<bool> stop{false};
        std::atomic<int> answered{0};
        std::vector<std::thread> clients;
        for (int i = 0; i < 4; ++i)
            clients.emplace_back([&] {
                JSONRPCClient client(url, std::make_shared<URLSession>());
                while (!stop) {
                    try {
                        client.call("eth_chainId", Json::emptyArray());
                        ++answered;
                    } catch (const std::exception&) {
                    }
                }
            });
        // Enough requests logged that tearing the log down takes a while.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (answered < 100 && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
        EXPECT_GE(answered, 100);
        node.reset();
        stop = true;
        for (auto& client : clients) client.join();
    }
}
