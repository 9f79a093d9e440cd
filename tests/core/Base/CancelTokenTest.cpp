// Cancellation reaches every wait of the process when the process ends.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <latch>

#include "Base/CancelToken.hpp"

using namespace kovra;
using namespace std::chrono_literals;

namespace {

// Waits on the token for up to 20 s on another thread, counting itself in `waiting` just before;
// true when the wait ended by cancellation within 2 s of the call.
std::future<bool> waitOn(std::function<CancelToken()> token, std::latch& waiting)
{
    return std::async(std::launch::async, [token = std::move(token), &waiting] {
        const CancelToken waited = token();
        auto started = std::chrono::steady_clock::now();
        waiting.count_down();
        bool cancelled = waited.waitFor(20s);
        return cancelled && std::chrono::steady_clock::now() - started < 2s;
    });
}

} // namespace

TEST(CancelToken, ChildrenFollowTheirParentOnly)
{
    CancelToken parent;
    CancelToken child = parent.child();
    CancelToken other;
    parent.cancel();
    EXPECT_TRUE(child.isCancelled());
    EXPECT_FALSE(other.isCancelled());
    EXPECT_TRUE(parent.child().isCancelled()) << "a child of a cancelled token starts cancelled";
}

// Waits on the default token of a thread, on a token made here and on one made current by a
// scope; exits 0 when cancelling the process token ended all three waits at once.
[[noreturn]] void endTheProcessDuringWaits()
{
    CancelToken made;
    CancelToken scoped = made.child();
    std::latch waiting(3);
    auto outside = waitOn([] { return CancelToken::current(); }, waiting);
    auto fresh = waitOn([made] { return made; }, waiting);
    auto inScope = waitOn([scoped] {
        CancelScope scope(scoped);
        return CancelToken::current();
    }, waiting);
    waiting.wait();
    CancelToken::process().cancel();
    bool all = outside.get() && fresh.get() && inScope.get();
    std::exit(all && CancelToken().isCancelled() ? 0 : 1);
}

// The end of the process cancels the default token of every thread, tokens made anywhere and their
// children, so a quit never waits for a transfer or a poll to run out. (In a child process: the
// process token is cancelled for good.)
TEST(CancelTokenDeathTest, TheEndOfTheProcessReachesEveryWait)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(endTheProcessDuringWaits(), ::testing::ExitedWithCode(0), "");
}
