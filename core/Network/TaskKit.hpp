#pragma once
// Running blocking work side by side, with cancellation and time limits. Every task runs with a
// child of the caller's current cancel token, so cancelling the caller cancels its tasks, and a
// failure cancels the tasks not yet awaited.
#include <chrono>
#include <exception>
#include <functional>
#include <future>
#include <optional>
#include <thread>
#include <vector>

#include "Base/CancelToken.hpp"
#include "Base/Clock.hpp"
#include "Base/Error.hpp"

namespace kovra {

// A time limit ran out before the work finished.
class TimeoutError : public Error {
public:
    TimeoutError() : Error("The request timed out.") {}
};

namespace TaskKit {

// Runs every task on its own thread and gives the results in the tasks' order. The results are
// awaited in that order; the first failure met cancels the other tasks, waits for them to end, and
// is rethrown. No thread outlives the call.
template <typename T>
std::vector<T> runParallel(const std::vector<std::function<T()>>& tasks)
{
    CancelToken group = CancelToken::current().child();
    std::vector<std::optional<T>> results(tasks.size());
    std::vector<std::exception_ptr> errors(tasks.size());
    std::vector<std::promise<void>> finished(tasks.size());
    std::vector<std::thread> threads;
    threads.reserve(tasks.size());
    for (std::size_t i = 0; i < tasks.size(); ++i) {
        threads.emplace_back([&, i] {
            CancelScope scope(group);
            try {
                results[i].emplace(tasks[i]());
            } catch (...) {
                errors[i] = std::current_exception();
            }
            finished[i].set_value();
        });
    }
    std::exception_ptr failure;
    for (std::size_t i = 0; i < tasks.size() && !failure; ++i) {
        finished[i].get_future().wait();
        if (errors[i]) {
            failure = errors[i];
            group.cancel();
        }
    }
    for (auto& thread : threads) thread.join();
    if (failure) std::rethrow_exception(failure);
    std::vector<T> out;
    out.reserve(tasks.size());
    for (auto& result : results) out.push_back(std::move(*result));
    return out;
}

// Waits for the duration on the clock; the current token's cancellation ends it with CancelledError.
inline void sleepFor(const Clock& clock, std::chrono::nanoseconds duration)
{
    clock.sleepFor(duration);
}

// Runs the work with a time limit. When the limit passes first, the work is cancelled, awaited,
// and TimeoutError is thrown; a failure of the work is rethrown as it is.
template <typename F>
auto withTimeout(std::chrono::nanoseconds limit, F&& work) -> decltype(work())
{
    using Result = decltype(work());
    CancelToken task = CancelToken::current().child();
    std::packaged_task<Result()> packaged([&] {
        CancelScope scope(task);
        return work();
    });
    auto future = packaged.get_future();
    std::thread thread(std::move(packaged));
    bool inTime = future.wait_for(limit) == std::future_status::ready;
    if (!inTime) task.cancel();
    thread.join();
    if (!inTime) {
        try {
            future.get(); // a result that arrived just too late is dropped like any other
        } catch (...) {
        }
        throw TimeoutError();
    }
    return future.get();
}

} // namespace TaskKit
} // namespace kovra
