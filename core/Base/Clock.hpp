#pragma once
// Where the program takes its time from. Production code uses Clock::system(); tests hand in a
// ManualClock and move it forward by hand, so no test waits on the wall clock.
#include <atomic>
#include <chrono>
#include <mutex>

#include "Base/CancelToken.hpp"

namespace kovra {

class Clock {
public:
    using WallTime = std::chrono::system_clock::time_point;
    using MonotonicTime = std::chrono::steady_clock::time_point;

    virtual ~Clock() = default;
    virtual WallTime now() const = 0;
    virtual MonotonicTime monotonic() const = 0;
    // Waits, or returns early with CancelledError when the current thread's token is cancelled.
    virtual void sleepFor(std::chrono::nanoseconds duration) const = 0;

    // Milliseconds since 1970-01-01 UTC, the unit of every stored time.
    int64_t nowMilliseconds() const
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(now().time_since_epoch()).count();
    }

    static const Clock& system();
};

class SystemClock final : public Clock {
public:
    WallTime now() const override { return std::chrono::system_clock::now(); }
    MonotonicTime monotonic() const override { return std::chrono::steady_clock::now(); }
    void sleepFor(std::chrono::nanoseconds duration) const override
    {
        auto token = CancelToken::current();
        token.throwIfCancelled();
        if (token.waitFor(duration)) throw CancelledError();
    }
};

inline const Clock& Clock::system()
{
    static const SystemClock clock;
    return clock;
}

class ManualClock final : public Clock {
public:
    explicit ManualClock(WallTime start = WallTime{}) : wall_(start) {}

    WallTime now() const override
    {
        std::lock_guard lock(mutex_);
        return wall_;
    }
    MonotonicTime monotonic() const override
    {
        std::lock_guard lock(mutex_);
        return MonotonicTime{} + elapsed_;
    }
    // Time moves on at once: loops that poll at fixed intervals run without waiting.
    void sleepFor(std::chrono::nanoseconds duration) const override
    {
        CancelToken::current().throwIfCancelled();
        advance(duration);
        ++sleeps_;
    }
    int sleeps() const { return sleeps_; }

    void advance(std::chrono::nanoseconds step) const
    {
        std::lock_guard lock(mutex_);
        wall_ += std::chrono::duration_cast<WallTime::duration>(step);
        elapsed_ += step;
    }
    void setNow(WallTime wall)
    {
        std::lock_guard lock(mutex_);
        wall_ = wall;
    }

private:
    mutable std::mutex mutex_;
    mutable WallTime wall_;
    mutable std::chrono::nanoseconds elapsed_{0};
    mutable std::atomic<int> sleeps_{0};
};

} // namespace kovra
