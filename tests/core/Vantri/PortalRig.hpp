#pragma once
// The portal for the client tests: the stand-in's own route table over a State on a manual clock,
// served by the fake-server kit, a client on it with an in-memory session store, and the public
// development keys of the test phrase (0 and 1 are on the seeded allow-list, 2 is not; 0 has the
// seeded portfolio). Routes are replaced one by one with fixed or held answers.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Encoding/Hex.hpp"
#include "Encoding/TextCase.hpp"
#include "Keys/Accounts.hpp"
#include "Signing/Ethereum.hpp"
#include "StandinServer.hpp"
#include "Vantri/VantriClient.hpp"

namespace kovra::test {

struct DevAccount {
    std::string address; // EIP-55
    std::string privateKey; // "0x…"

    VantriClient::Signer signer() const
    {
        Bytes key = *fromHex(std::string_view(privateKey).substr(2));
        return {address, [key](const std::string& message) { return Ethereum::signMessage(message, key); }};
    }
};

inline DevAccount devAccount(int index)
{
    auto account = Accounts::evm(standin::publicTestPhrase, index);
    return {account.address, std::string(account.privateKey.reveal())};
}

// Holds the answers of a route until released (at most a minute, so a broken test ends). Waits
// on a held gate stay well under that bound, so a hold that should have been cut short shows.
// The server's threads wait through waiter(), which shares the gate's state: a request that comes
// or wakes after the test has ended never touches a gate that is gone. A gate that goes away lets
// what it holds through.
class Gate {
public:
    Gate() = default;
    Gate(const Gate&) = delete;
    Gate& operator=(const Gate&) = delete;
    ~Gate() { open(); }

    // Holds the calling thread until the gate opens; may outlive the gate.
    std::function<void()> waiter() const
    {
        return [state = state_] {
            std::unique_lock lock(state->mutex);
            ++state->waiting;
            state->changed.notify_all();
            state->changed.wait_for(lock, std::chrono::seconds(60), [&] { return state->open; });
        };
    }
    void open()
    {
        std::lock_guard lock(state_->mutex);
        state_->open = true;
        state_->changed.notify_all();
    }
    // Waits until that many requests are held.
    bool held(int count)
    {
        std::unique_lock lock(state_->mutex);
        return state_->changed.wait_for(lock, std::chrono::seconds(30), [&] { return state_->waiting >= count; });
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        int waiting = 0;
        bool open = false;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

class PortalRig {
public:
    PortalRig() : PortalRig(standinSeed()) {}
    explicit PortalRig(standin::Seed seed) : state(std::move(seed), clock) {}

    ManualClock clock{Clock::WallTime(std::chrono::seconds(1'800'000'000))};
    standin::State state;
    StandinServer portal{state, "portal"};
    std::shared_ptr<MemoryVantriSessions> sessions = std::make_shared<MemoryVantriSessions>();
    std::atomic<int> providerCalls{0};

    // A client whose reconnect provider signs in with the development account of the wallet it
    // is asked for (among keys 0 to 2), unless `provider` is false.
    std::shared_ptr<VantriClient> makeClient(bool provider = true)
    {
        VantriClient::ReconnectProvider reconnect;
        if (provider) {
            reconnect = [this](const std::optional<std::string>& wallet) -> std::optional<VantriClient::Signer> {
                ++providerCalls;
                for (int i = 0; i < 3; ++i) {
                    auto account = devAccount(i);
                    if (!wallet || TextCase::lower(*wallet) == TextCase::lower(account.address)) return account.signer();
                }
                return std::nullopt;
            };
        }
        return std::make_shared<VantriClient>(portal.url(), std::make_shared<URLSession>(), sessions, reconnect);
    }

    // Requests of a method and path (without query) so far.
    int count(const std::string& method, const std::string& path) const
    {
        int n = 0;
        for (const auto& request : portal.requests())
            if (request.method == method && request.path == path) ++n;
        return n;
    }
    int signIns() const { return count("POST", "/api/v2/portal/auth/nonce"); }

    // Moves the stand-in's time past the cool-down of the wallet's seeded vault requests, which
    // count from when its book opens (here, if it is not open yet): the vault has paid them out.
    void endSeededCooldowns(const std::string& wallet)
    {
        state.book().read(wallet);
        uint64_t longest = 0;
        if (auto seeded = state.seed().portal.portfolios.find(TextCase::lower(wallet)); seeded != state.seed().portal.portfolios.end())
            for (const Json& request : seeded->second.onchainRequests)
                longest = std::max<uint64_t>(longest, request.find("cooldown_seconds")->exactUInt64().value_or(0));
        clock.advance(std::chrono::seconds(longest));
    }

    // The stand-in's own answers again on a replaced route.
    void restore(const std::string& method, const std::string& path)
    {
        portal.on(method, path, [this](const httplib::Request& request, httplib::Response& response) {
            standin::answer(standin::RouteSet::standard(), state, "portal", request, response);
        });
    }

    // Answers the route with the stand-in's own answer once the gate opens.
    void hold(const std::string& method, const std::string& path, Gate& gate)
    {
        portal.on(method, path, [this, wait = gate.waiter()](const httplib::Request& request, httplib::Response& response) {
            wait();
            standin::answer(standin::RouteSet::standard(), state, "portal", request, response);
        });
    }

    // A typed endpoint of a signed-in client and the request it must send.
    struct EndpointCase {
        std::string name;
        std::function<void()> call;
        std::string method;
        std::string target; // path and query
        std::string body;   // exact bytes; "" for none
        bool noStore = false;
    };
    // Calls each endpoint and checks the request that reached the portal: the session token, no
    // wallet header, a body type only with a body, and the cache headers only for noStore.
    void expectRequests(const std::vector<EndpointCase>& cases)
    {
        for (const EndpointCase& c : cases) {
            SCOPED_TRACE(c.name);
            try {
                c.call();
            } catch (const VantriError&) {
                // Some shapes the stand-in refuses (unknown ids, amounts); the request is what counts.
            }
            auto sent = portal.last();
            EXPECT_EQ(sent.method, c.method);
            EXPECT_EQ(sent.target, c.target);
            EXPECT_EQ(sent.body, c.body);
            EXPECT_EQ(sent.hasHeader("Content-Type"), !c.body.empty());
            EXPECT_EQ(sent.hasHeader("Cache-Control"), c.noStore);
            EXPECT_EQ(sent.header("Cache-Control"), c.noStore ? "no-cache" : "");
            EXPECT_EQ(sent.header("Pragma"), c.noStore ? "no-cache" : "");
            EXPECT_FALSE(sent.header("X-Session-Token").empty());
            EXPECT_FALSE(sent.hasHeader("X-Wallet-Address"));
        }
    }
};

} // namespace kovra::test
