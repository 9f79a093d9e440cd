#pragma once
// The portal for the client tests: the stand-in's own route table over a State on a manual clock,
// served by the fake-server kit, a client on it with an in-memory session store, and the public
// development keys of the test phrase (0 and 1 are on the seeded allow-list, 2 is not; 0 has the
// seeded portfolio). Routes are replaced one by one with fixed or held answers.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Gate.hpp"

#include "Accounts/WalletAccount.hpp"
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

// The dev account as an EVM account of the wallet's lists, its key held.
inline WalletAccount keyedAccount(const DevAccount& dev)
{
    WalletAccount account;
    account.type = "EVM";
    account.publicKey = dev.address;
    account.privateKey = SecretString(dev.privateKey);
    account.accountName = "Account";
    return account;
}

inline DevAccount devAccount(int index)
{
    auto account = Accounts::evm(standin::publicTestPhrase, index);
    return {account.address, std::string(account.privateKey.reveal())};
}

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
