#pragma once
// Cooperative cancellation. A token is cheap to copy (copies share one state); cancelling it also
// cancels every child made from it. Long waits and transfers look at the token of the current
// thread (set with CancelScope), so cancellation reaches a blocking call without threading a
// token through every signature.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "Base/Error.hpp"

namespace kovra {

// A wait that was cancelled (outside the transport, which has its own TransportError).
class CancelledError : public Error {
public:
    CancelledError() : Error("cancelled") {}
};

class CancelToken {
public:
    // A child of the process token.
    CancelToken();

    void cancel() const;
    bool isCancelled() const noexcept;
    void throwIfCancelled() const
    {
        if (isCancelled()) throw CancelledError();
    }

    // Waits until the token is cancelled or the time has passed; true when cancelled.
    bool waitFor(std::chrono::nanoseconds duration) const;

    // A token that is cancelled with this one, and can be cancelled alone.
    CancelToken child() const;

    // The token of the calling thread's innermost CancelScope; outside any scope, a token of the
    // thread's own.
    static CancelToken current();
    // Cancelled once, when the process is ending (the application quits): every wait and transfer
    // of every thread then ends promptly instead of running to its own end.
    static CancelToken process();

    struct State; // shared by copies; defined in the .cpp

private:
    explicit CancelToken(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
    friend class CancelScope;
};

// Makes a token the current one of this thread for the scope's lifetime.
class CancelScope {
public:
    explicit CancelScope(const CancelToken& token);
    ~CancelScope();
    CancelScope(const CancelScope&) = delete;
    CancelScope& operator=(const CancelScope&) = delete;

private:
    std::shared_ptr<CancelToken::State> previous_;
};

} // namespace kovra
