#pragma once
// The maker's services for client tests: a FakeServer that answers one service of the local
// stand-in ("portal", "maker", "prices", "images", "ulvar", "control") with the stand-in's own
// route table over a State the test owns (its clock is the test's). A test never writes fake
// service logic of its own: it replaces single routes with on()/reply() or with one of the
// hostile answers below, and every other route keeps the stand-in's behaviour.
// Link kovra_standin.
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "FakeServer.hpp"
#include "Router.hpp"
#include "Seed.hpp"
#include "State.hpp"

namespace kovra::test {

// The committed default seed (tools/standin/seed.json).
inline standin::Seed standinSeed()
{
    return standin::Seed::load(KOVRA_STANDIN_SEED);
}

class StandinServer : public FakeServer {
public:
    StandinServer(standin::State& state, std::string service)
    {
        state.setOrigin(service, url());
        fallback([&state, service](const httplib::Request& request, httplib::Response& response) {
            standin::answer(standin::RouteSet::standard(), state, service, request, response);
        });
    }
};

// What no sound server answers. Each has a name for the test's messages.
struct HostileAnswer {
    std::string name;
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
    std::chrono::milliseconds delay{0};
};

// Bad JSON, wrong types, empty and huge bodies, 4xx and 5xx with and without a message, an HTML
// error page and a slow answer (a delay of a few hundred ms at most).
inline std::vector<HostileAnswer> hostileAnswers()
{
    const std::string huge = R"({"ok":true,"data":")" + std::string(6 << 20, 'x') + R"("})";
    return {
        {"bad JSON", 200, R"({"ok": true, "data": )"},
        {"wrong types", 200, R"({"ok":"yes","data":"none","error":42,"success":"true","status":1,"message":[]})"},
        {"top-level array", 200, "[1,2,3]"},
        {"empty body", 200, ""},
        {"huge body", 200, huge},
        {"400 with a message", 400, R"({"ok":false,"error":{"message":"Bad request from the stand-in"}})"},
        {"404 without a message", 404, ""},
        {"500 with a message", 500, R"({"ok":false,"error":"Internal failure","message":"Something broke"})"},
        {"503 without a message", 503, ""},
        {"HTML error page", 502, "<html><body><h1>502 Bad Gateway</h1></body></html>", "text/html"},
        {"slow", 200, R"({"ok":true,"data":null})", "application/json", std::chrono::milliseconds(200)},
    };
}

// The hostile answer of that name; a failure of the test when there is none.
inline HostileAnswer hostile(const std::string& name)
{
    for (HostileAnswer& answer : hostileAnswers())
        if (answer.name == name) return answer;
    ADD_FAILURE() << "no hostile answer " << name;
    return {};
}

// Replaces one route of the server with the hostile answer.
inline void answerWith(FakeServer& server, const std::string& method, const std::string& path, HostileAnswer answer)
{
    server.on(method, path, [answer](const httplib::Request&, httplib::Response& response) {
        if (answer.delay.count() > 0) std::this_thread::sleep_for(answer.delay);
        response.status = answer.status;
        response.set_content(answer.body, answer.contentType.c_str());
    });
}

} // namespace kovra::test
