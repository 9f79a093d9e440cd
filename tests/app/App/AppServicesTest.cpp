/*
 * Checks how AppServices joins the updater to the timers, to a FrameModel and to desktop
 * notifications. Reports are fed in through the scripted framework's delegate, time moves only
 * through the manual timers, and notices travel over the private bus to a fake service whose click
 * signal comes back the same way.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDeadlineTimer>

#include "App/FrameModel.hpp"
#include "AppServicesRig.hpp"
#include "FakeNotifications.hpp"

using namespace kovra;
using namespace kovra::test;
using namespace std::chrono_literals;

namespace {

struct ServicesHarness : AppServicesRig {
    std::unique_ptr<AppServices> services = makeServices();
};

} // namespace

TEST(AppServices, SyncLoopChecksAtOnceThenEvery120SecondsWithOneTimer)
{
    ServicesHarness h;
    h.services->startSyncLoop();
    EXPECT_EQ(h.framework.backgroundChecks, 1);
    h.framework.delegate->cycleFinished(noUpdate());
    // 119 s + 1 s: the second check must come exactly at the 120 s mark, not before.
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
    // Up from 2 without any time passing; the cycle was finished first because a pending one would
    // have swallowed this check.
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
    // connectToBus returns the existing connection when a name is already in use, so the suffix is
    // what gives the fake service a connection separate from the notifier's.
    auto serviceSide = QDBusConnection::connectToBus(h.bus.address(), h.connectionName + QStringLiteral("-fake"));
    ASSERT_TRUE(serviceSide.registerService(Notifier::service));
    ASSERT_TRUE(serviceSide.registerObject(Notifier::path, &fake, QDBusConnection::ExportAllSlots));
    int updatesOpened = 0, announcementsOpened = 0;
    h.services->notifier().onOpenUpdates = [&] { ++updatesOpened; };
    h.services->notifier().onOpenAnnouncements = [&] { ++announcementsOpened; };

    h.framework.delegate->updateFound(item("1.2.0"));
    // The notice needs the event loop to cross the bus. This one deadline of 10 s also covers the
    // wait for the click below, so a lost message fails the test instead of hanging it.
    QDeadlineTimer deadline(10'000);
    while (h.services->notifier().pending() == 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_EQ(fake.calls.size(), 1u);
    EXPECT_EQ(fake.calls[0].summary, "Update available for Kovra");
    EXPECT_EQ(fake.calls[0].body, "Version 1.2.0 is available and is downloading in the background.");

    auto click = QDBusMessage::createSignal(Notifier::path, Notifier::interface, QStringLiteral("ActionInvoked"));
    // The uint cast keeps the D-Bus signature: a plain int would be sent as a signed type.
    click << uint(41) << QStringLiteral("default");
    serviceSide.send(click);
    while (updatesOpened == 0 && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(updatesOpened, 1);
    EXPECT_EQ(announcementsOpened, 0);
}
