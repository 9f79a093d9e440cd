#pragma once
// The start-up threads: pool threads started before the application object, which load what the
// main thread needs soon and connects the session bus the moment that object exists. The menu bar
// (does the desktop show the menus?) and the accessibility bridge (where is its bus?) ask the bus
// before the first paint; a connection begun only after the application object, on a thread that
// is itself still starting, is seldom ready by then and the main thread waits for it.
#include <functional>
#include <memory>

namespace kovra {

class SessionBusWarmup {
public:
    // On two pool threads side by side, while the application object is being made: `libraries`,
    // the one-time initialisations of libraries that the main thread waits for (librariesLoaded());
    // and `meanwhile`, loads the main thread would otherwise do soon after, on the thread that then
    // connects. Both must be safe to begin from two threads at once; what fails in them fails again
    // where the main thread asks.
    explicit SessionBusWarmup(std::function<void()> meanwhile = {}, std::function<void()> libraries = {});
    // Lets the waiting thread go without connecting, if the application object never came.
    ~SessionBusWarmup();
    SessionBusWarmup(const SessionBusWarmup&) = delete;
    SessionBusWarmup& operator=(const SessionBusWarmup&) = delete;

    // Waits until `libraries` has run (or failed).
    void librariesLoaded();

    // Call once the application object exists: the thread connects now.
    void applicationMade();

    struct Gate;

private:
    std::shared_ptr<Gate> gate_;
};

} // namespace kovra
