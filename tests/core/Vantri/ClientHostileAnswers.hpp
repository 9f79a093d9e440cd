#pragma once
// The portal client's rule for every hostile answer of the fake-server kit, as one table: bodies
// that are no envelope still return, a body too large fails as a transport failure, an error
// status fails with the portal's message, or with the call's own sentence for a status without one.
#include <functional>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "Network/TransportError.hpp"
#include "StandinServer.hpp"
#include "Vantri/VantriError.hpp"

namespace kovra::test {

// Replaces the route with each hostile answer in turn and checks what `call` makes of it: returns,
// or throws with the status (−2 for a transport failure) and message of the table. `statusText`
// is the call's sentence for an error status that came without a message.
inline void expectClientHostileAnswers(FakeServer& server, const std::string& method, const std::string& path,
                                       const std::function<std::string(int)>& statusText,
                                       const std::function<void()>& call)
{
    struct Outcome {
        bool ok = true;
        int status = 0;
        std::string message;
    };
    const std::map<std::string, Outcome> expected = {
        {"bad JSON", {}},
        {"wrong types", {}},
        {"top-level array", {}},
        {"empty body", {}},
        {"huge body", {false, -2, "The requested resource exceeds the maximum size allowed."}},
        {"400 with a message", {false, 400, "Bad request from the stand-in"}},
        {"404 without a message", {false, 404, statusText(404)}},
        {"500 with a message", {false, 500, "Internal failure"}},
        {"503 without a message", {false, 503, statusText(503)}},
        {"HTML error page", {false, 502, statusText(502)}},
        {"slow", {}},
    };
    for (const HostileAnswer& answer : hostileAnswers()) {
        ASSERT_TRUE(expected.count(answer.name)) << answer.name;
        answerWith(server, method, path, answer);
        Outcome got;
        try {
            call();
        } catch (const VantriError& error) {
            got = {false, error.status(), error.message()};
        } catch (const TransportError& error) {
            got = {false, -2, error.what()};
        }
        const Outcome& want = expected.at(answer.name);
        EXPECT_EQ(got.ok, want.ok) << answer.name;
        EXPECT_EQ(got.status, want.status) << answer.name;
        EXPECT_EQ(got.message, want.message) << answer.name;
    }
}

} // namespace kovra::test
