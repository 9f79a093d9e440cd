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

} // namespace kovra::test
