#pragma once
// The swap engine's queue of reports to the maker's backend: one worker thread that runs the jobs
// in order and drops whatever they throw, so a report never delays or fails a swap. Its token
// descends from the process token: quitting ends a wait at once, and the execution's end stops the
// worker and drops what was not yet sent.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "Base/CancelToken.hpp"
#include "Swap/SwapExecution.hpp"

namespace kovra {

class SwapExecution::LogQueue {
public:
    LogQueue() = default;
    ~LogQueue()
    {
        token_.cancel();
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        if (worker_.joinable()) worker_.join();
    }
    LogQueue(const LogQueue&) = delete;
    LogQueue& operator=(const LogQueue&) = delete;

    void push(std::function<void()> job)
    {
        {
            std::lock_guard lock(mutex_);
            if (stopping_) return;
            jobs_.push_back(std::move(job));
            if (!worker_.joinable()) worker_ = std::thread([this] { work(); });
        }
        wake_.notify_one();
    }

private:
    void work()
    {
        CancelScope scope(token_);
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
                if (stopping_ || token_.isCancelled()) return;
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            try {
                job();
            } catch (...) {
                // A report that fails is dropped: the swap it tells of stands either way.
            }
        }
    }

    CancelToken token_; // a child of the process token
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::thread worker_;
};

} // namespace kovra
