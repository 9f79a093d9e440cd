#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDeadlineTimer>

#include "App/AppServices.hpp"
#include "App/FrameModel.hpp"
#include "FakeNotifications.hpp"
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
        static int connections = 0;
        connectionName = QStringLiteral("services-test-%1").arg(++connections);
        options.bus = QDBusConnection::connectToBus(bus.address(), connectionName);
        options.timers = &timers;
        services = std::make_unique<AppServices>(nullptr, std::move(options));
    }
    ~ServicesHarness()
    {
        services.reset();
        QDBusConnection::disconnectFromBus(connectionName);
    }
    QString connectionName;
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

TEST(AppServices, TheFrameFollowsTheUpdater)
{
    ServicesHarness h;
    FrameModel frame;
    h.services->showIn(frame);
    EXPECT_EQ(frame.updateStatus(), UpdateStatus::idle);
    h.services->updater().check();
    EXPECT_EQ(frame.updateStatus(), UpdateStatus::checking);
    h.framework.delegate->updateFound(item("1.2.0"));
    EXPECT_EQ(frame.updateStatus(), UpdateStatus::downloading);
    ASSERT_TRUE(frame.installAndRestart);
    frame.installAndRestart(); // the sidebar's button while downloading: install once ready
    EXPECT_TRUE(h.services->updater().installAfterDownload());
}

TEST(AppServices, UpdaterNoticesGoToTheNotifierAndOpenTheUpdatesPage)
{
    ServicesHarness h;
    ASSERT_FALSE(h.bus.address().isEmpty());
    FakeNotifications fake;
    auto serviceSide = QDBusConnection::connectToBus(h.bus.address(), h.connectionName + QStringLiteral("-fake"));
    ASSERT_TRUE(serviceSide.registerService(Notifier::service));
    ASSERT_TRUE(serviceSide.registerObject(Notifier::path, &fake, QDBusConnection::ExportAllSlots));
    int updatesOpened = 0, announcementsOpened = 0;
    h.services->notifier().onOpenUpdates = [&] { ++updatesOpened; };
    h.services->notifier().onOpenAnnouncements = [&] { ++announcementsOpened; };

    h.framework.delegate->updateFound(item("1.2.0"));
    QDeadlineTimer deadline(10'000);
    while (h.services->notifier().pending() == 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_EQ(fake.calls.size(), 1u);
    EXPECT_EQ(fake.calls[0].summary, "Update available for Kovra");
    EXPECT_EQ(fake.calls[0].body, "Version 1.2.0 is available and is downloading in the background.");

    auto click = QDBusMessage::createSignal(Notifier::path, Notifier::interface, QStringLiteral("ActionInvoked"));
    click << uint(41) << QStringLiteral("default");
    serviceSide.send(click);
    while (updatesOpened == 0 && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(updatesOpened, 1);
    EXPECT_EQ(announcementsOpened, 0);
}
