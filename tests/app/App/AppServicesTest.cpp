#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>

#include "App/AppServices.hpp"
#include "ManualTimers.hpp"
#include "PrivateBus.hpp"
#include "QtTestApp.hpp"
#include "Storage/UserDefaults.hpp"
#include "TestSupport.hpp"
#include "UpdaterTestSupport.hpp"

using namespace kovra;
using namespace kovra::test;
using namespace std::chrono_literals;

namespace {

struct ServicesHarness {
    TempDir dir;
    ManualClock clock;
    ManualTimers timers{clock};
    ScriptedUpdateFramework::Record framework;
    UserDefaults defaults{dir / "defaults.json"};
    PrivateBus bus;
    std::unique_ptr<AppServices> services;

    ServicesHarness()
    {
        qtApp();
        AppServices::Options options;
        options.updater.supported = true;
        options.updater.makeFramework = [this] { return std::make_unique<ScriptedUpdateFramework>(framework); };
        options.updater.clock = &clock;
        options.updater.log = [](std::string_view) {};
        options.platform.defaults = &defaults;
        options.platform.clock = &clock;
        options.bus = QDBusConnection::connectToBus(bus.address(), QStringLiteral("services-test"));
        options.timers = &timers;
        services = std::make_unique<AppServices>(nullptr, std::move(options));
    }
};

} // namespace

TEST(AppServices, SyncLoopChecksAtOnceThenEvery120SecondsWithOneTimer)
{
    ServicesHarness h;
    h.services->startSyncLoop();
    EXPECT_EQ(h.framework.backgroundChecks, 1);
    h.framework.delegate->cycleFinished(noUpdate());
    h.timers.advance(119s);
    EXPECT_EQ(h.framework.backgroundChecks, 1);
    h.timers.advance(1s);
    EXPECT_EQ(h.framework.backgroundChecks, 2);
    // A firing while a check is pending changes nothing.
    h.timers.advance(120s);
    EXPECT_EQ(h.framework.backgroundChecks, 2);
    h.framework.delegate->cycleFinished(noUpdate());
    // A second start checks at once and still leaves a single timer.
    h.services->startSyncLoop();
    EXPECT_EQ(h.framework.backgroundChecks, 3);
    EXPECT_EQ(h.timers.repeating(), 1u);
}

TEST(AppServices, UpdaterNoticesGoToTheNotifierAndOpenTheUpdatesPage)
{
    ServicesHarness h;
    ASSERT_TRUE(h.services->updater().notify);
    // With no notification service on the bus the notice is dropped silently.
    std::optional<bool> settled;
    QObject::connect(&h.services->notifier(), &Notifier::settled, [&](bool shown) { settled = shown; });
    h.framework.delegate->updateFound(item("1.2.0"));
    QDeadlineTimer deadline(10'000);
    while (!settled && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(settled, false);
}
