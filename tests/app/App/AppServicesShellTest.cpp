/*
 * Runs AppServicesShell over the rig's scripted framework and checks that background runs start
 * and end through it, and that callbacks set on the shell arrive at the notifier and updater it
 * owns. Results are seen in counters raised by those callbacks and in the process log, which is
 * shared by the tests of one process and so is read from an offset.
 */
#include <gtest/gtest.h>

#include "App/AppServicesShell.hpp"
#include "AppServicesRig.hpp"
#include "ProcessLog.hpp"

using namespace kovra;
using namespace kovra::test;

namespace {

struct ShellHarness : AppServicesRig {
    // Members initialise in order: the base has made dir by now, and the variable is set before
    // logStart asks for processLog().
    ScopedEnv state{"XDG_STATE_HOME", (dir / "state").c_str()};
    // The process keeps the log file it chose first; only the lines written since this harness began.
    std::size_t logStart = readFile(processLog()).size();
    std::unique_ptr<AppServicesShell> shell = std::make_unique<AppServicesShell>(makeServices());

    std::string log() const { return readFile(processLog()).substr(logStart); }
};

} // namespace

TEST(AppServicesShell, BackgroundRunsFinishOrStayOpen)
{
    ShellHarness h;
    int finished = 0;
    auto run = h.shell->startBackgroundRun("launch", [&] { ++finished; });
    EXPECT_TRUE(run->active());
    EXPECT_EQ(h.framework.backgroundChecks, 1);
    h.framework.delegate->cycleFinished(noUpdate());
    EXPECT_FALSE(run->active());
    EXPECT_EQ(finished, 1);

    auto kept = h.shell->startBackgroundRun("running app", [&] { ++finished; });
    kept->stayOpen();
    EXPECT_FALSE(kept->active());
    // The same report that finished the first run; finished must stay at 1.
    h.framework.delegate->cycleFinished(noUpdate());
    EXPECT_EQ(finished, 1); // a run the user interrupted never finishes
    std::string log = h.log();
    EXPECT_NE(log.find("background run: start (launch)\n"), std::string::npos) << log;
    EXPECT_NE(log.find("background run: start (running app)\n"), std::string::npos) << log;
    // The delegate writes this line itself.
    EXPECT_EQ(log.find("staying open"), std::string::npos) << log;
}

TEST(AppServicesShell, CallbacksReachTheServices)
{
    ShellHarness h;
    int opened = 0;
    h.shell->setOnOpenUpdates([&] { opened += 1; });
    h.shell->setOnOpenAnnouncements([&] { opened += 10; });
    h.shell->services().notifier().onOpenUpdates();
    h.shell->services().notifier().onOpenAnnouncements();
    // 1 + 10: two calls landing in one callback would give 2 or 20.
    EXPECT_EQ(opened, 11);
    h.shell->setRestartsWhenReady([] { return true; });
    ASSERT_TRUE(h.shell->services().updater().restartsWhenReady);
    EXPECT_TRUE(h.shell->services().updater().restartsWhenReady());
    h.shell->startSyncLoop();
    EXPECT_EQ(h.framework.backgroundChecks, 1);
}
