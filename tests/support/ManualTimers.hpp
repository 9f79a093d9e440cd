#pragma once
// Timers for tests of the application shell: they fire when the test moves a manual clock past
// their time, in time order, so nothing waits on the wall clock.
#include <algorithm>
#include <chrono>
#include <map>
#include <memory>

#include "App/Timers.hpp"
#include "Base/Clock.hpp"

namespace kovra::test {

class ManualTimers final : public TimerSource {
public:
    explicit ManualTimers(ManualClock& clock) : clock_(clock) {}

    std::unique_ptr<ScheduledTimer> after(std::chrono::milliseconds delay, Callback callback) override
    {
        return add(delay, std::chrono::milliseconds(0), std::move(callback));
    }
    std::unique_ptr<ScheduledTimer> every(std::chrono::milliseconds interval, Callback callback) override
    {
        return add(interval, interval, std::move(callback));
    }

    // Moves the clock forward, firing every timer that falls due on the way.
    void advance(std::chrono::milliseconds step)
    {
        auto end = clock_.monotonic() + step;
        for (;;) {
            auto next = std::min_element(timers_.begin(), timers_.end(),
                                         [](const auto& a, const auto& b) { return a.second.due < b.second.due; });
            if (next == timers_.end() || next->second.due > end) break;
            clock_.advance(next->second.due - clock_.monotonic());
            int id = next->first;
            auto callback = next->second.callback;
            if (next->second.interval.count() > 0) next->second.due += next->second.interval;
            else timers_.erase(next);
            callback(); // may add or remove timers
            (void)id;
        }
        clock_.advance(end - clock_.monotonic());
    }

    // Timers still scheduled (repeating ones count until their handle goes).
    std::size_t scheduled() const { return timers_.size(); }
    std::size_t repeating() const
    {
        return static_cast<std::size_t>(std::count_if(timers_.begin(), timers_.end(),
                                                      [](const auto& t) { return t.second.interval.count() > 0; }));
    }

private:
    struct Entry {
        Clock::MonotonicTime due;
        std::chrono::milliseconds interval;
        Callback callback;
    };
    class Handle final : public ScheduledTimer {
    public:
        Handle(ManualTimers& owner, int id) : owner_(owner), id_(id) {}
        ~Handle() override { owner_.timers_.erase(id_); }

    private:
        ManualTimers& owner_;
        int id_;
    };

    std::unique_ptr<ScheduledTimer> add(std::chrono::milliseconds delay, std::chrono::milliseconds interval,
                                        Callback callback)
    {
        int id = ++lastId_;
        timers_[id] = Entry{clock_.monotonic() + delay, interval, std::move(callback)};
        return std::make_unique<Handle>(*this, id);
    }

    ManualClock& clock_;
    std::map<int, Entry> timers_;
    int lastId_ = 0;
};

} // namespace kovra::test
