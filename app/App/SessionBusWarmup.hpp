#pragma once
// The session bus connection, made on a pool thread that is started before the application object
// and connects the moment that object exists. The menu bar (does the desktop show the menus?) and
// the accessibility bridge (where is its bus?) ask the bus before the first paint; a connection
// begun only after the application object, on a thread that is itself still starting, is seldom
// ready by then and the main thread waits for it.
#include <functional>
#include <memory>

namespace kovra {

class SessionBusWarmup {
public:
    // `meanwhile` runs on the thread first, while the application object is being made: loads the
    // main thread would otherwise do after it (they must be safe to begin from two threads).
    explicit SessionBusWarmup(std::function<void()> meanwhile = {});
    // Lets the waiting thread go without connecting, if the application object never came.
    ~SessionBusWarmup();
    SessionBusWarmup(const SessionBusWarmup&) = delete;
    SessionBusWarmup& operator=(const SessionBusWarmup&) = delete;

    // Call once the application object exists: the thread connects now.
    void applicationMade();

    struct Gate;

private:
    std::shared_ptr<Gate> gate_;
};

} // namespace kovra
