// The keyed-task runner: only the current key's result reaches the main thread, and nothing
// reaches an owner that is gone or work that was cancelled.
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QThreadPool>
#include <gtest/gtest.h>

#include "App/KeyedTask.hpp"
#include "Base/Clock.hpp"
#include "Base/UserSentence.hpp"
#include "ReleaseMark.hpp"

using namespace kovra;
using namespace std::chrono_literals;

namespace {

// Gives each test a pool of its own and an owner living on the main thread. Results are delivered
// through the event loop, so a test sees nothing until it calls until, drain or processEvents.
class KeyedTaskTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QCoreApplication::instance()) app_ = std::make_unique<QCoreApplication>(argc_, argv_);
        // Several workers are needed because some tests start new work while an older run may
        // still occupy a thread in a latch.
        pool_.setMaxThreadCount(4);
    }
    void TearDown() override
    {
        // Work still running may refer to the fixture, so the pool is emptied before its members
        // go; the event pass then takes what was queued.
        pool_.waitForDone();
        QCoreApplication::processEvents();
    }
    // Runs the event loop until the condition holds (at most twenty seconds, for a busy machine).
    bool until(const std::function<bool()>& condition)
    {
        QElapsedTimer timer;
        timer.start();
        while (!condition() && timer.elapsed() < 20'000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return condition();
    }
    // Waits until the pool is idle and every queued delivery has run.
    void drain()
    {
        pool_.waitForDone();
        // Several passes are made so that a delivery queued while another is being handled gets
        // its turn too.
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }

    // QCoreApplication keeps referring to argc and argv for as long as it lives. They are members
    // declared before app_, so they are destroyed after it.
    int argc_ = 1;
    char name_[16] = "keyed_task_test";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QCoreApplication> app_;
    QThreadPool pool_;
    QObject owner_;
};

// Work that waits until released or cancelled (then it throws, as core calls do).
struct Latch {
    // Atomic because the test opens it on the main thread while a worker polls it.
    std::atomic<bool> open{false};
    int wait() const
    {
        for (;;) {
            // Cancellation is looked at before open, so a run that is both cancelled and released
            // still throws and never returns 1.
            if (CancelToken::current().isCancelled()) throw CancelledError();
            if (open) return 1;
            std::this_thread::sleep_for(1ms);
        }
    }
};

TEST_F(KeyedTaskTest, OnlyTheCurrentKeysResultArrives)
{
    KeyedTask task(&owner_, &pool_);
    Latch slow;
    std::vector<QString> delivered;
    std::atomic<bool> oldWasCancelled{false};
    task.run(QStringLiteral("wallet-a"), [&] {
        try {
            return slow.wait();
        } catch (const CancelledError&) {
            // The flag is set on the worker, and the exception is thrown on so that the runner
            // sees the cancellation as it would from real work.
            oldWasCancelled = true;
            throw;
        }
    }, [&](int) { delivered.push_back(QStringLiteral("a")); });
    EXPECT_TRUE(task.isRunning());
    task.run(QStringLiteral("wallet-b"), [] { return 2; }, [&](int value) {
        EXPECT_EQ(value, 2);
        delivered.push_back(QStringLiteral("b"));
    });
    EXPECT_EQ(task.key(), QStringLiteral("wallet-b"));
    ASSERT_TRUE(until([&] { return !delivered.empty(); }));
    // Opened only after b has arrived. Had the first run missed its cancellation, it would now
    // return normally, and oldWasCancelled would stay false.
    slow.open = true;
    drain();
    EXPECT_EQ(delivered, std::vector<QString>{QStringLiteral("b")});
    EXPECT_TRUE(oldWasCancelled); // the older work saw its token cancelled
    EXPECT_FALSE(task.isRunning());
}

TEST_F(KeyedTaskTest, AStaleResultThatFinishedFirstIsStillDropped)
{
    KeyedTask task(&owner_, &pool_);
    Latch second;
    std::vector<int> delivered;
    task.run(QStringLiteral("a"), [] { return 1; }, [&](int v) { delivered.push_back(v); });
    pool_.waitForDone(); // a's result is queued, not yet delivered
    // Returns 1 + 1 = 2, which tells this run's result from a's 1. The closed latch holds it back,
    // so anything delivered by the next line could only be a's.
    task.run(QStringLiteral("b"), [&] { return second.wait() + 1; }, [&](int v) { delivered.push_back(v); });
    QCoreApplication::processEvents();
    EXPECT_TRUE(delivered.empty());
    second.open = true;
    drain();
    EXPECT_EQ(delivered, std::vector<int>{2});
}

TEST_F(KeyedTaskTest, NothingReachesAGoneOwnerOrACancelledRun)
{
    std::atomic<int> calls{0};
    {
        auto owner = std::make_unique<QObject>();
        KeyedTask task(owner.get(), &pool_);
        Latch latch;
        task.run(QString(), [&] { return latch.wait(); }, [&](int) { ++calls; });
        ASSERT_TRUE(task.isRunning());
        // The owner goes while the work is still waiting, so the result, if there is one, comes
        // after its receiver has gone.
        owner.reset();
        latch.open = true;
        pool_.waitForDone();
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(calls, 0);

    KeyedTask task(&owner_, &pool_);
    Latch latch;
    task.run(QStringLiteral("k"), [&] { return latch.wait(); }, [&](int) { ++calls; });
    task.cancel();
    EXPECT_FALSE(task.isRunning());
    // The latch is still closed, so the wait for the pool can end only because cancel reached the
    // work through its token.
    drain();
    EXPECT_EQ(calls, 0);

    // The task itself gone while its work runs: the work ends on its own, unseen.
    {
        auto gone = std::make_unique<KeyedTask>(&owner_, &pool_);
        gone->run(QStringLiteral("k"), [&] { return latch.wait(); }, [&](int) { ++calls; });
    }
    // The latch was never opened, so this returns only because destroying the task cancelled its
    // work. Without that, the test would hang here.
    drain();
    EXPECT_EQ(calls, 0);
}

TEST_F(KeyedTaskTest, FailuresArriveWithTheirError)
{
    KeyedTask task(&owner_, &pool_);
    std::string failure;
    task.run(
        QStringLiteral("k"), []() -> int { throw std::runtime_error("portal down"); }, [](int) { FAIL(); },
        [&](std::exception_ptr error) {
            // An exception_ptr cannot be read directly; it has to be thrown again to reach its
            // message.
            try {
                std::rethrow_exception(error);
            } catch (const std::exception& e) {
                failure = e.what();
            }
        });
    ASSERT_TRUE(until([&] { return !failure.empty(); }));
    EXPECT_EQ(failure, "portal down");
}

TEST_F(KeyedTaskTest, OnceDeliversWhileTheOwnerLives)
{
    std::vector<int> delivered;
    // With a live owner, 7 is queued for the main thread and arrives in drain, whereas the second
    // call's owner is gone before its latch opens.
    KeyedTask::once(&owner_, [] { return 7; }, [&](int v) { delivered.push_back(v); }, &pool_);
    auto owner = std::make_unique<QObject>();
    Latch latch;
    KeyedTask::once(owner.get(), [&] { return latch.wait(); }, [&](int v) { delivered.push_back(v); }, &pool_);
    owner.reset();
    latch.open = true;
    drain();
    EXPECT_EQ(delivered, std::vector<int>{7});
}

TEST_F(KeyedTaskTest, AStaleKeysFailureIsDroppedLikeAStaleAnswer)
{
    KeyedTask task(&owner_, &pool_);
    Latch second;
    std::vector<std::string> seen;
    // One handler serves both runs, so a's failure would show up in seen as its sentence if it got
    // through.
    const auto failed = [&](std::exception_ptr error) { seen.push_back(userSentence(error, "unexpected")); };
    task.run(
        QStringLiteral("a"), []() -> int { throw Error("wallet a failed"); }, [&](int) { seen.push_back("a"); },
        failed);
    pool_.waitForDone(); // a's failure is queued, not yet delivered
    task.run(QStringLiteral("b"), [&] { return second.wait(); }, [&](int) { seen.push_back("b"); }, failed);
    QCoreApplication::processEvents();
    EXPECT_TRUE(seen.empty());
    // Dropping a's failure must not end the state of the current run: b is still waiting and has
    // to count as running.
    EXPECT_TRUE(task.isRunning());
    second.open = true;
    drain();
    EXPECT_EQ(seen, std::vector<std::string>{"b"});
}

TEST_F(KeyedTaskTest, OnceHandsWhatTheWorkThrewToTheMainThread)
{
    struct Case {
        const char* name;
        std::function<int()> work;
        const char* sentence;
    };
    // Only an Error shows its own text to the user. Another library's exception, or a thrown int
    // that has no message at all, gives the fallback.
    const Case cases[] = {
        {"one of ours", []() -> int { throw Error("The keyring is locked."); }, "The keyring is locked."},
        {"another library's", []() -> int { throw std::out_of_range("vector::_M_range_check"); }, "Fallback."},
        {"not an exception", []() -> int { throw 42; }, "Fallback."},
    };
    const auto mainThread = QThread::currentThread();
    for (const Case& c : cases) {
        std::optional<std::string> failure;
        bool onMainThread = false;
        KeyedTask::once(
            &owner_, c.work, [](int) { ADD_FAILURE(); },
            [&](std::exception_ptr error) {
                // The handler touches the test's locals without a lock, which is right only if it
                // runs on the main thread.
                onMainThread = QThread::currentThread() == mainThread;
                failure = userSentence(error, "Fallback.");
            },
            &pool_);
        ASSERT_TRUE(until([&] { return failure.has_value(); })) << c.name;
        EXPECT_EQ(*failure, c.sentence) << c.name;
        EXPECT_TRUE(onMainThread) << c.name;
    }

    // Without a failure handler the failure goes nowhere (and the worker lives on); an owner gone
    // meanwhile hears of neither.
    KeyedTask::once(&owner_, []() -> int { throw Error("dropped"); }, [](int) { ADD_FAILURE(); }, &pool_);
    auto owner = std::make_unique<QObject>();
    Latch latch;
    int failures = 0;
    KeyedTask::once(
        owner.get(),
        [&]() -> int {
            // The wait may end by the latch or by a cancellation. Either way the work ends in an
            // exception, and neither may reach the failure handler.
            latch.wait();
            throw Error("too late");
        },
        [](int) { ADD_FAILURE(); }, [&](std::exception_ptr) { ++failures; }, &pool_);
    owner.reset();
    latch.open = true;
    drain();
    EXPECT_EQ(failures, 0);
}

// What the work holds (a key, a phrase) goes on the worker as soon as it has run, before its
// result or failure reaches the main thread, not whenever the pool lets go of the closure.
TEST_F(KeyedTaskTest, TheWorkIsLetGoBeforeItsResultIsHandedOn)
{
    struct Case {
        const char* name;
        bool keyed;
        bool throws;
    };
    const Case cases[] = {
        {"keyed, with a result", true, false},
        {"keyed, failing", true, true},
        {"once, with a result", false, false},
        {"once, failing", false, true},
    };
    for (const Case& c : cases) {
        KeyedTask task(&owner_, &pool_);
        const auto events = std::make_shared<std::vector<std::string>>();
        // The mark travels inside the closure and adds "released" when that closure is destroyed.
        // Moving work into the runner leaves no second copy here that could hold it back.
        auto work = [mark = test::ReleaseMark::in(events), throws = c.throws]() -> int {
            if (throws) throw Error("no");
            return 1;
        };
        // Success and failure record the same word, so one expected sequence fits all four cases.
        auto done = [events](int) { events->push_back("delivered"); };
        auto failed = [events](std::exception_ptr) { events->push_back("delivered"); };
        if (c.keyed) task.run(QStringLiteral("k"), std::move(work), done, failed);
        else KeyedTask::once(&owner_, std::move(work), done, failed, &pool_);
        // Waits for both entries in whichever order they come; the comparison after it then fails
        // if the delivery was first.
        ASSERT_TRUE(until([&] { return events->size() == 2; })) << c.name;
        EXPECT_EQ(*events, (std::vector<std::string>{"released", "delivered"})) << c.name;
    }
}

} // namespace
