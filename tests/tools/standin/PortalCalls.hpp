#pragma once
// A fixture for tests of the stand-in's portal routes: the portal and its control routes served
// over one State on a manual clock, with calls that carry a session token and a full sign-in of a
// development key.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>

#include "Signing/Ethereum.hpp"
#include "StandinCalls.hpp"
#include "StandinServer.hpp"

namespace kovra::test {

class PortalCalls : public ::testing::Test {
protected:
    ManualClock clock{Clock::WallTime(std::chrono::seconds(1'800'000'000))};
    standin::State state{standinSeed(), clock};
    StandinServer portal{state, "portal"};
    StandinServer control{state, "control"};

    // A call of the portal, with the session token when one is given.
    Answer call(const std::string& method, const std::string& path, const std::string& token = {},
                std::optional<Json> body = std::nullopt, httplib::Headers headers = {})
    {
        if (!token.empty()) headers.emplace("X-Session-Token", token);
        return test::call(portal.url(), method, path, std::move(body), std::move(headers));
    }
    Answer controlCall(const std::string& path, Json body)
    {
        return test::call(control.url(), "POST", "/_standin/" + path, std::move(body));
    }

    // The nonce answer for a wallet.
    Answer nonceFor(const std::string& wallet)
    {
        return call("POST", "/api/v2/portal/auth/nonce", {}, Json::objectOf({{"wallet_address", wallet}}));
    }
    Answer connect(const std::string& wallet, const Json& nonce, const std::string& signature)
    {
        return call("POST", "/api/v2/portal/auth/connect", {},
                    Json::objectOf({{"chain", "bsc"}, {"nonce", nonce}, {"signature", signature}, {"wallet_address", wallet}}));
    }
    // A full sign-in of a development key; the session token.
    std::string signIn(int index)
    {
        const DevKey key = devKey(index);
        Answer nonce = nonceFor(key.address);
        Answer connected = connect(key.address, *nonce.data().find("nonce"),
                                   Ethereum::signMessage(*nonce.data().find("message")->string(), key.secret));
        EXPECT_EQ(connected.status, 200) << connected.message();
        const Json* token = connected.data().find("session_token");
        return token && token->string() ? *token->string() : std::string();
    }
};

} // namespace kovra::test
