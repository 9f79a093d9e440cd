#pragma once
// The one stand-in portal of the test program (the portal address is read once per process), and
// the run-until helper of the widget tests.
#include <cstdlib>
#include <functional>

#include <QApplication>
#include <QElapsedTimer>

#include "Base/BundleSettings.hpp"
#include "StandinServer.hpp"

namespace kovra::test {

struct PortalStandin {
    ManualClock clock{Clock::WallTime(std::chrono::seconds(1'800'000'000))};
    standin::State state{standinSeed(), clock};
    StandinServer server{state, "portal"};
    StandinServer control{state, "control"};
    PortalStandin()
    {
        ::setenv("KOVRA_VANTRI_API_BASE_URL", (server.url() + "/api").c_str(), 1);
        ::setenv("KOVRA_BUNDLE_SETTINGS", KOVRA_BUNDLE_FILE, 1);
        BundleSettings::reload();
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

// Runs the event loop until the condition holds (at most five seconds).
inline bool until(const std::function<bool()>& condition)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < 5000) QApplication::processEvents(QEventLoop::AllEvents, 10);
    return condition();
}

} // namespace kovra::test
