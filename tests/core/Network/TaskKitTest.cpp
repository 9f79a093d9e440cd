/*
 * Checks cancellation, parallel runs, timeouts and manual time through real threads and short
 * sleeps. A CancelScope makes a token the current one, and a clock's sleepFor throws
 * CancelledError once the current token is cancelled, which is how the long sleeps here end early.
 * Tasks inherit this from the thread that starts them, so cancelling a caller, a failing sibling
 * or an expired timeout all reach a sleeping task the same way.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "Network/TaskKit.hpp"

using namespace kovra;
using namespace std::chrono;

TEST(CancelToken, ChildrenFollowTheirParentButNotTheOtherWay)
{
    CancelToken parent;
    CancelToken child = parent.child();
    CancelToken grandchild = child.child();
    // Cancelled before the parent, so the checks below show that a cancel goes neither up to the
    // parent nor across to another child.
    CancelToken sibling = parent.child();
    sibling.cancel();
    EXPECT_TRUE(sibling.isCancelled());
    EXPECT_FALSE(parent.isCancelled());
    EXPECT_FALSE(child.isCancelled());
    parent.cancel();
    EXPECT_TRUE(child.isCancelled());
    EXPECT_TRUE(grandchild.isCancelled());
    EXPECT_TRUE(parent.child().isCancelled()); // born cancelled
}

TEST(CancelToken, ScopesNestAndRestore)
{
    CancelToken outer;
    CancelToken inner;
    inner.cancel();
    EXPECT_FALSE(CancelToken::current().isCancelled());
    {
        CancelScope a(outer);
        {
            CancelScope b(inner);
            EXPECT_TRUE(CancelToken::current().isCancelled());
        }
        EXPECT_FALSE(CancelToken::current().isCancelled());
        // Cancelled while its scope is active: current() must show the change at once, not the
        // state the token had when the scope was entered.
        outer.cancel();
        EXPECT_TRUE(CancelToken::current().isCancelled());
    }
    EXPECT_FALSE(CancelToken::current().isCancelled());
}

TEST(TaskKit, RunParallelGivesResultsInTaskOrder)
{
    std::vector<std::function<int()>> tasks;
    for (int i = 0; i < 5; ++i)
        tasks.push_back([i] {
            // Sleeps run 25, 20, 15, 10 and 5 ms for i = 0 to 4, so results gathered by completion
            // would tend to come out as 16, 9, 4, 1, 0.
            std::this_thread::sleep_for(milliseconds(5 * (5 - i))); // finish in reverse order
            return i * i;
        });
    EXPECT_EQ(TaskKit::runParallel(tasks), (std::vector<int>{0, 1, 4, 9, 16}));
    EXPECT_TRUE(TaskKit::runParallel(std::vector<std::function<int()>>{}).empty());
}

TEST(TaskKit, AFailureCancelsTheOtherTasksAndIsRethrown)
{
    SystemClock clock;
    std::atomic<int> cancelled{0};
    std::vector<std::function<int()>> tasks = {
        [] { return 1; },
        []() -> int { throw std::runtime_error("second failed"); },
        [&]() -> int {
            try {
                clock.sleepFor(seconds(30));
            } catch (const CancelledError&) {
                ++cancelled;
                throw;
            }
            return 3;
        },
    };
    auto start = steady_clock::now();
    try {
        TaskKit::runParallel(tasks);
        ADD_FAILURE() << "no failure";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "second failed");
    }
    // Read straight after the rethrow, so runParallel must have waited for the sleeping task to
    // unwind; that task also holds references to these locals.
    EXPECT_EQ(cancelled, 1);
    // Far below the 30 s sleep: the run can only end in time if the sleep was interrupted.
    EXPECT_LT(steady_clock::now() - start, seconds(5));
}

TEST(TaskKit, FailuresAreMetInAwaitOrder)
{
    // The later task fails first in time, but the earlier one is awaited first.
    std::vector<std::function<int()>> tasks = {
        []() -> int {
            std::this_thread::sleep_for(milliseconds(50));
            throw std::runtime_error("first");
        },
        []() -> int { throw std::runtime_error("second"); },
    };
    try {
        TaskKit::runParallel(tasks);
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "first");
    }
}

TEST(TaskKit, CancellingTheCallerCancelsItsTasks)
{
    CancelToken caller;
    SystemClock clock;
    std::thread canceller([&] {
        std::this_thread::sleep_for(milliseconds(50));
        caller.cancel();
    });
    // Set on this thread before runParallel, so that the tasks it starts come under the caller's
    // token.
    CancelScope scope(caller);
    std::vector<std::function<int()>> tasks(3, [&] {
        clock.sleepFor(seconds(30));
        return 0;
    });
    EXPECT_THROW(TaskKit::runParallel(tasks), CancelledError);
    // EXPECT_THROW doesn't leave the test when it fails, so the join is always reached; destroying
    // a joinable std::thread would end the process.
    canceller.join();
}

TEST(TaskKit, WithTimeoutCancelsSlowWork)
{
    SystemClock clock;
    std::atomic<bool> sawCancel{false};
    auto start = steady_clock::now();
    EXPECT_THROW(TaskKit::withTimeout(milliseconds(50),
                                      [&] {
                                          try {
                                              clock.sleepFor(seconds(30));
                                          } catch (const CancelledError&) {
                                              sawCancel = true;
                                              throw;
                                          }
                                          return 1;
                                      }),
                 TimeoutError);
    EXPECT_TRUE(sawCancel);
    EXPECT_LT(steady_clock::now() - start, seconds(5));
    EXPECT_EQ(TaskKit::withTimeout(seconds(5), [] { return 7; }), 7);
    // An exception from the work itself comes through unchanged and isn't turned into a
    // TimeoutError.
    EXPECT_THROW(TaskKit::withTimeout(seconds(5), []() -> int { throw std::logic_error("own"); }), std::logic_error);
}

TEST(ManualClock, SleepingMovesTimeOnAtOnce)
{
    ManualClock clock;
    auto before = clock.monotonic();
    TaskKit::sleepFor(clock, seconds(120));
    // Exact equality holds because the sleep itself advances this clock by 120 s, with no real
    // waiting.
    EXPECT_EQ(clock.monotonic() - before, seconds(120));
    EXPECT_EQ(clock.sleeps(), 1);
    CancelToken token;
    token.cancel();
    CancelScope scope(token);
    EXPECT_THROW(clock.sleepFor(seconds(1)), CancelledError);
}
