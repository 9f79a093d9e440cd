#pragma once
// The release pool's tests: a host of the test's own over the stand-in's maker service (its
// programme routes, single ones replaced with hostile answers), with the programme client the
// application would build for it. Navigation is recorded.
#include <atomic>
#include <chrono>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "EventuallyTrue.hpp"
#include "Gate.hpp"
#include "QtTestApp.hpp"
#include "StandinServer.hpp"

#include "Tesmo/TesmoClient.hpp"
#include "Views/ReleasePool/ReleasePoolHost.hpp"

namespace kovra::test {

inline const std::string tesmoPath = "/api/v2/tesmo/";

class FakeReleasePoolHost final : public ReleasePoolHost {
public:
    AuthSession::State state() const override { return state_; }
    void go(const QString& path) override { visited.push_back(path); }
    std::shared_ptr<TesmoClient> tesmo() const override { return client; }
    void setState(AuthSession::State state)
    {
        state_ = state;
        emit stateChanged();
    }

    std::shared_ptr<TesmoClient> client;
    std::vector<QString> visited;

private:
    AuthSession::State state_ = AuthSession::State::unlocked;
};

class ReleasePoolRig : public ::testing::Test {
protected:
    void SetUp() override
    {
        qtApp();
        host.client = std::make_shared<TesmoClient>(maker.url("/api/v2/tesmo"), session, nullptr, nullptr, nullptr,
                                                    nullptr, state.seed().tesmo.stakeDeposit);
    }

    // Requests of the route since the test began, and the last one's target.
    int requests(const std::string& route) const
    {
        int n = 0;
        for (const auto& request : maker.requests()) n += request.path == tesmoPath + route;
        return n;
    }
    std::string lastTarget(const std::string& route) const
    {
        std::string target;
        for (const auto& request : maker.requests())
            if (request.path.starts_with(tesmoPath + route)) target = request.target;
        return target;
    }
    // A route whose first request waits at the gate and then gets `first` (the stand-in's answer
    // when none is given); every later one gets the stand-in's answer at once.
    void holdFirst(const std::string& route, Gate& gate, FakeServer::Handler first = {})
    {
        auto isFirst = std::make_shared<std::atomic<bool>>(true);
        maker.on("GET", tesmoPath + route, [this, isFirst, wait = gate.waiter(), first](const httplib::Request& request,
                                                                                       httplib::Response& response) {
            if (isFirst->exchange(false)) {
                wait();
                if (first) return first(request, response);
            }
            standin::answer(standin::RouteSet::standard(), state, "maker", request, response);
        });
    }

    ManualClock clock{Clock::WallTime(std::chrono::seconds(1'800'000'000))};
    standin::State state{standinSeed(), clock};
    StandinServer maker{state, "maker"};
    std::shared_ptr<URLSession> session = std::make_shared<URLSession>();
    FakeReleasePoolHost host;
};

} // namespace kovra::test
