#pragma once
// One loop over the fake-server kit's hostile answers for every backend client: the route is
// replaced with each answer in turn, and what the call made of it (a result, an error text) is
// compared with the client's own table, which names every answer.
#include <functional>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "StandinServer.hpp"

namespace kovra::test {

inline void expectHostileAnswers(FakeServer& server, const std::string& method, const std::string& path,
                                 const std::map<std::string, std::string>& expected,
                                 const std::function<std::string()>& outcome)
{
    for (const HostileAnswer& answer : hostileAnswers()) {
        auto want = expected.find(answer.name);
        ASSERT_NE(want, expected.end()) << "no row for " << answer.name;
        answerWith(server, method, path, answer);
        std::string got;
        try {
            got = outcome();
        } catch (const std::exception& error) {
            got = std::string("throws ") + error.what();
        }
        EXPECT_EQ(got, want->second) << answer.name;
    }
    server.clearRoutes();
}

// What a call that hands back HTTPClient::json's value (as compact JSON) makes of each hostile
// answer: the status errors with the server's message, "body is not JSON", the size bound.
inline std::map<std::string, std::string> jsonReadOutcomes()
{
    return {
        {"bad JSON", "throws Unexpected response: body is not JSON"},
        {"wrong types", R"({"ok":"yes","data":"none","error":42,"success":"true","status":1,"message":[]})"},
        {"top-level array", "[1,2,3]"},
        {"empty body", "null"},
        {"huge body", "throws The requested resource exceeds the maximum size allowed."},
        {"400 with a message", "throws HTTP 400: Bad request from the stand-in"},
        {"404 without a message", "throws HTTP 404"},
        {"500 with a message", "throws HTTP 500: Something broke"},
        {"503 without a message", "throws HTTP 503"},
        {"HTML error page", "throws HTTP 502: <html><body><h1>502 Bad Gateway</h1></body></html>"},
        {"slow", R"({"ok":true,"data":null})"},
    };
}

// The same for a call that gives {} for any value but an object.
inline std::map<std::string, std::string> objectReadOutcomes()
{
    auto outcomes = jsonReadOutcomes();
    outcomes["top-level array"] = "{}";
    outcomes["empty body"] = "{}";
    return outcomes;
}

} // namespace kovra::test
