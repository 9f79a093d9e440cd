#include "App/SessionBusWarmup.hpp"

#include <condition_variable>
#include <mutex>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QThreadPool>

namespace kovra {

struct SessionBusWarmup::Gate {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
    bool connect = false;

    void release(bool withConnection)
    {
        {
            std::lock_guard lock(mutex);
            if (open) return;
            open = true;
            connect = withConnection;
        }
        opened.notify_one();
    }
};

SessionBusWarmup::SessionBusWarmup(std::function<void()> meanwhile) : gate_(std::make_shared<Gate>())
{
    QThreadPool::globalInstance()->start([gate = gate_, meanwhile = std::move(meanwhile)] {
        // What fails here fails again, and is reported, where the main thread asks for it.
        try {
            if (meanwhile) meanwhile();
        } catch (...) {
        }
        bool connect = false;
        {
            std::unique_lock lock(gate->mutex);
            gate->opened.wait(lock, [&] { return gate->open; });
            connect = gate->connect;
        }
        // A connection made before the application object would miss its set-up (and Qt warns).
        if (connect && QCoreApplication::instance()) QDBusConnection::sessionBus();
    });
}

SessionBusWarmup::~SessionBusWarmup() { gate_->release(false); }

void SessionBusWarmup::applicationMade() { gate_->release(true); }

} // namespace kovra
