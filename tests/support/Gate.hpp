#pragma once
// A gate for the fake servers' handlers: a test holds an answer at it, waits until the request
// has arrived, does what must come first and then opens it, so the order of events never rests
// on how fast the machine is.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace kovra::test {

// Holds the answers of a route until released (at most a minute, so a broken test ends). Waits
// on a held gate stay well under that bound, so a hold that should have been cut short shows.
// The server's threads wait through waiter(), which shares the gate's state: a request that comes
// or wakes after the test has ended never touches a gate that is gone. A gate that goes away lets
// what it holds through.
class Gate {
public:
    Gate() = default;
    Gate(const Gate&) = delete;
    Gate& operator=(const Gate&) = delete;
    ~Gate() { open(); }

    // Holds the calling thread until the gate opens; may outlive the gate.
    std::function<void()> waiter() const
    {
        return [state = state_] {
            std::unique_lock lock(state->mutex);
            ++state->waiting;
            state->changed.notify_all();
            state->changed.wait_for(lock, std::chrono::seconds(60), [&] { return state->open; });
        };
    }
    void open()
    {
        std::lock_guard lock(state_->mutex);
        state_->open = true;
        state_->changed.notify_all();
    }
    // Waits until that many requests are held.
    bool held(int count)
    {
        std::unique_lock lock(state_->mutex);
        return state_->changed.wait_for(lock, std::chrono::seconds(30), [&] { return state_->waiting >= count; });
    }
    // How many requests have come to the gate so far, without waiting: for a test that must keep
    // its event loop turning while the request is on its way.
    int arrived() const
    {
        std::lock_guard lock(state_->mutex);
        return state_->waiting;
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        int waiting = 0;
        bool open = false;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

} // namespace kovra::test
