#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <stdexcept>

#include <QDBusConnection>
#include <QThreadPool>

#include "App/SessionBusWarmup.hpp"
#include "PrivateBus.hpp"
#include "QtTestApp.hpp"
#include "TestSupport.hpp"

using namespace kovra;
using namespace kovra::test;

namespace {

bool defaultSessionBusConnected()
{
    // Looks the connection up by the name Qt gives the session bus; never makes one.
    return QDBusConnection(QStringLiteral("qt_default_session_bus")).isConnected();
}

} // namespace

// The work given runs at once, while the application object is still being made; the connection
// waits for applicationMade() and is then made on the same thread.
TEST(SessionBusWarmup, LoadsMeanwhileAndConnectsOnlyOnceTheApplicationExists)
{
    qtApp();
    PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty()) << "could not start a private dbus-daemon";
    const QByteArray address = bus.address().toUtf8();
    ScopedEnv session("DBUS_SESSION_BUS_ADDRESS", address.constData());

    auto loaded = std::make_shared<std::promise<void>>();
    std::future<void> loadedSeen = loaded->get_future();
    SessionBusWarmup warmup([loaded] { loaded->set_value(); });
    ASSERT_EQ(loadedSeen.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_FALSE(defaultSessionBusConnected());

    warmup.applicationMade();
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(10'000));
    EXPECT_TRUE(defaultSessionBusConnected());
}

// A start that ends before the application object (or whose early loads fail) leaves no thread
// waiting behind it, so nothing holds up the end of the process.
TEST(SessionBusWarmup, ReleasedWithoutTheApplicationTheThreadEnds)
{
    qtApp();
    for (bool failing : {false, true}) {
        SCOPED_TRACE(failing ? "failing loads" : "loads");
        std::atomic<bool> ran = false;
        {
            SessionBusWarmup warmup([&] {
                ran = true;
                if (failing) throw std::runtime_error("unreadable settings");
            });
        }
        ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(10'000));
        EXPECT_TRUE(ran);
    }
}

// The main thread can wait for the libraries' initialisations alone (the bundled fonts register
// only after fontconfig's): the wait ends once they ran, never waits for the loads beside them, and
// also ends when an initialisation failed.
TEST(SessionBusWarmup, TheLibrariesWaitEndsWithoutTheLoadsEvenWhenTheyFail)
{
    qtApp();
    for (bool failing : {false, true}) {
        SCOPED_TRACE(failing ? "failing libraries" : "libraries");
        std::mutex mutex;
        std::string order;
        auto note = [&](char step) {
            std::lock_guard lock(mutex);
            order += step;
        };
        std::promise<void> releaseLoads;
        std::shared_future<void> loadsReleased = releaseLoads.get_future().share();
        std::atomic<bool> released = false;
        {
            SessionBusWarmup warmup(
                [&, loadsReleased] {
                    note('m');
                    released = loadsReleased.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
                },
                [&] {
                    note('l');
                    if (failing) throw std::runtime_error("no configuration");
                });
            warmup.librariesLoaded();
            note('w');
            releaseLoads.set_value();
        }
        ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(10'000));
        // The loads run beside the libraries, before or after the wait ends; the wait comes after
        // the libraries and never waits for the loads (they end only after it).
        ASSERT_EQ(order.size(), 3u) << order;
        EXPECT_LT(order.find('l'), order.find('w')) << order;
        EXPECT_NE(order.find('m'), std::string::npos) << order;
        EXPECT_TRUE(released);
    }
}
