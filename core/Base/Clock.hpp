#pragma once
// Where the program takes its time from. Production code uses Clock::system(); tests hand in a
// ManualClock and move it forward by hand, so no test waits on the wall clock.
#include <chrono>
#include <mutex>

namespace kovra {

class Clock {
public:
    using WallTime = std::chrono::system_clock::time_point;
    using MonotonicTime = std::chrono::steady_clock::time_point;

    virtual ~Clock() = default;
    virtual WallTime now() const = 0;
    virtual MonotonicTime monotonic() const = 0;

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
    void advance(std::chrono::nanoseconds step)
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
    WallTime wall_;
    std::chrono::nanoseconds elapsed_{0};
};

} // namespace kovra
