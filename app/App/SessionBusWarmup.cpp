#include "App/SessionBusWarmup.hpp"

#include <condition_variable>
#include <mutex>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QThreadPool>

namespace kovra {

struct SessionBusWarmup::Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool loaded = false;
    bool open = false;
    bool connect = false;

    void librariesDone()
    {
        {
            std::lock_guard lock(mutex);
            loaded = true;
        }
        changed.notify_all();
    }

    void release(bool withConnection)
    {
        {
            std::lock_guard lock(mutex);
            if (open) return;
            open = true;
            connect = withConnection;
        }
        changed.notify_all();
    }
};

namespace {

void runQuietly(const std::function<void()>& work)
{
    // What fails here fails again, and is reported, where the main thread asks for it.
    try {
        if (work) work();
    } catch (...) {
    }
}

} // namespace

SessionBusWarmup::SessionBusWarmup(std::function<void()> meanwhile, std::function<void()> libraries)
    : gate_(std::make_shared<Gate>())
{
    // The libraries and the loads run side by side: the main thread soon needs both, and the loads
    // need nothing of the libraries.
    QThreadPool::globalInstance()->start([gate = gate_, libraries = std::move(libraries)] {
        runQuietly(libraries);
        gate->librariesDone();
    });
    QThreadPool::globalInstance()->start(
        [gate = gate_, meanwhile = std::move(meanwhile)] {
            runQuietly(meanwhile);
            bool connect = false;
            {
                std::unique_lock lock(gate->mutex);
                gate->changed.wait(lock, [&] { return gate->open; });
                connect = gate->connect;
            }
            // A connection made before the application object would miss its set-up (and Qt warns).
            if (connect && QCoreApplication::instance()) QDBusConnection::sessionBus();
        });
}

SessionBusWarmup::~SessionBusWarmup() { gate_->release(false); }

void SessionBusWarmup::librariesLoaded()
{
    std::unique_lock lock(gate_->mutex);
    gate_->changed.wait(lock, [this] { return gate_->loaded; });
}

void SessionBusWarmup::applicationMade() { gate_->release(true); }

} // namespace kovra
