#pragma once
// The portal for the client tests: the stand-in's own route table over a State on a manual clock,
// served by the fake-server kit, a client on it with an in-memory session store, and the public
// development keys of the test phrase (0 and 1 are on the seeded allow-list, 2 is not; 0 has the
// seeded portfolio). Routes are replaced one by one with fixed or held answers.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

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

// Holds the answers of a route until released (at most a few seconds, so a broken test ends).
class Gate {
public:
    void wait()
    {
        std::unique_lock lock(mutex_);
        ++waiting_;
        changed_.notify_all();
        changed_.wait_for(lock, std::chrono::seconds(5), [&] { return open_; });
    }
    void open()
    {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    // Waits until that many requests are held.
    bool held(int count)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(5), [&] { return waiting_ >= count; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int waiting_ = 0;
    bool open_ = false;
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
        portal.on(method, path, [this, &gate](const httplib::Request& request, httplib::Response& response) {
            gate.wait();
            standin::answer(standin::RouteSet::standard(), state, "portal", request, response);
        });
    }
};

} // namespace kovra::test
