#pragma once
// Timers of the application shell (update loop, background-run limit, heartbeat, restart delay)
// behind one small interface, so tests run them on a manual clock instead of waiting.
#include <chrono>
#include <functional>
#include <memory>

namespace kovra {

// A scheduled timer; destroying the handle stops it.
class ScheduledTimer {
public:
    virtual ~ScheduledTimer() = default;
};

class TimerSource {
public:
    using Callback = std::function<void()>;
    virtual ~TimerSource() = default;

    // Runs `callback` once on the main thread after `delay`.
    virtual std::unique_ptr<ScheduledTimer> after(std::chrono::milliseconds delay, Callback callback) = 0;
    // Runs `callback` on the main thread every `interval`, first after one interval.
    virtual std::unique_ptr<ScheduledTimer> every(std::chrono::milliseconds interval, Callback callback) = 0;

    // Qt timers on the main thread's event loop.
    static TimerSource& main();
};

} // namespace kovra
