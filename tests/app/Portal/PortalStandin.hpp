#pragma once
// The one stand-in portal of the test program (the portal address is read once per process), and
// the run-until helper of the widget tests.
#include <cstdlib>
#include <functional>

#include <QApplication>

#include "App/AppModel.hpp"
#include "EventuallyTrue.hpp"
#include "Settings/BundleFile.hpp"
#include "Settings/BundleSettings.hpp"
#include "Signing/Ethereum.hpp"
#include "StandinCalls.hpp"
#include "Vantri/VantriClient.hpp"
#include "StandinServer.hpp"
#include "Vantri/VantriEnv.hpp"

namespace kovra::test {

struct PortalStandin {
    ManualClock clock{Clock::WallTime(std::chrono::seconds(1'800'000'000))};
    standin::State state{standinSeed(), clock};
    StandinServer server{state, "portal"};
    StandinServer control{state, "control"};
    PortalStandin()
    {
        VantriEnv::useAPIBaseURL(server.url() + "/api");
        BundleSettings::useFile(KOVRA_BUNDLE_FILE);
    }
    // Back to the seed with every replaced route gone.
    void reset()
    {
        state.reset();
        server.clearRoutes();
    }
};

inline PortalStandin& portalStandin()
{
    static auto* shared = new PortalStandin;
    return *shared;
}

// Signs the stand-in's development wallet of that index in at the portal, through the model's
// client; gives its address.
inline QString signIn(AppModel& model, int index)
{
    const auto key = devKey(index);
    model.hub().vantri()->signAndConnect(key.address, "bsc", [&](const std::string& message) {
        return Ethereum::signMessage(message, key.secret);
    });
    return QString::fromStdString(key.address);
}

// Runs the event loop until the condition holds (with the deadline of a slow machine).
inline bool until(const std::function<bool()>& condition) { return eventually(condition); }

} // namespace kovra::test
