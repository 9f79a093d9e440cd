/*
 * Tests the updater's states, its silent driver and the background runs built on it, with no
 * network and no real time. A test plays the framework's part by calling the delegate or driver
 * that the updater registered, then looks at the status, the notices, the log lines and the
 * install callbacks. The usual path is check, found, ready and install, and a cycle end can settle
 * it early as an error or as no update. Background runs share the updater's log and timers, so the
 * order of their lines can be compared.
 */
#include <gtest/gtest.h>

#include "App/AppUpdater.hpp"
#include "App/BackgroundRun.hpp"
#include "Encoding/Json.hpp"
#include "ManualTimers.hpp"
#include "UpdaterTestSupport.hpp"

using namespace kovra;
using namespace kovra::test;
using namespace std::chrono_literals;
using Status = AppUpdater::Status;

namespace {

struct Notice {
    std::string title, body;
    // Lets tests compare whole vectors, so an extra, missing or misplaced notice fails as well as
    // a wrong text.
    bool operator==(const Notice&) const = default;
};

// An updater over the scripted framework, with a manual clock, manual timers and a captured log.
struct Harness {
    // The clock, timers and framework record come before updater because the updater keeps
    // pointers or references to them; members are destroyed in reverse, so it goes first. The
    // callbacks also capture this, so a harness must stay where it was built.
    ManualClock clock{Clock::WallTime(std::chrono::seconds(1'800'000'000))};
    ManualTimers timers{clock};
    ScriptedUpdateFramework::Record framework;
    std::vector<std::string> log;
    std::vector<Notice> notices;
    bool windowOpen = false;
    // Counts calls of restartsWhenReady, so a test can tell "asked and refused" from "not asked at
    // all".
    int restartsAsked = 0;
    std::unique_ptr<AppUpdater> updater;

    explicit Harness(bool supported = true, std::optional<UpdateFailure> startFailure = std::nullopt)
    {
        AppUpdater::Options options;
        options.supported = supported;
        options.currentVersion = "1.0.0";
        // startFailure is captured by value because the constructor's parameter is gone once it
        // returns, while the factory lives on in the updater's options.
        options.makeFramework = [this, startFailure] {
            return std::make_unique<ScriptedUpdateFramework>(framework, startFailure);
        };
        options.clock = &clock;
        options.timers = &timers;
        options.log = [this](std::string_view line) { log.emplace_back(line); };
        updater = std::make_unique<AppUpdater>(std::move(options));
        updater->notify = [this](const std::string& title, const std::string& body) { notices.push_back({title, body}); };
        updater->restartsWhenReady = [this] {
            ++restartsAsked;
            return windowOpen;
        };
    }
    // Valid only once a framework has started: with an unsupported updater the pointer stays null
    // and this would dereference it.
    UpdateDelegate& delegate() { return *framework.delegate; }
    UpdateUserDriver& driver() { return *framework.driver; }
};

// Spells out the full text, so a changed wording in the updater must be changed here too.
Notice found(const std::string& v)
{
    return {"Update available for Kovra", "Version " + v + " is available and is downloading in the background."};
}
Notice ready(const std::string& v)
{
    return {"Update ready to install",
            "Version " + v + " has finished downloading. Open App Updates to restart and install it."};
}

} // namespace

TEST(AppUpdaterSupport, BothSettingsMustBePresentWhateverTheirValues)
{
    struct Case {
        const char* settings;
        bool supported;
    };
    // Only the presence of the two keys counts: null and 7 still give true, while either key alone
    // gives false.
    for (const Case& c : {Case{R"({})", false}, Case{R"({"updateFeedURL":"https://x"})", false},
                          Case{R"({"updatePublicKey":"ab"})", false},
                          Case{R"({"updateFeedURL":"https://x","updatePublicKey":"ab"})", true},
                          Case{R"({"updateFeedURL":null,"updatePublicKey":7})", true}}) {
        EXPECT_EQ(AppUpdater::isSupported(Json::parse(c.settings)), c.supported) << c.settings;
    }
}

TEST(AppUpdater, UnsupportedDoesNothingEver)
{
    Harness h(false);
    EXPECT_EQ(h.updater->status(), Status::unsupported);
    EXPECT_EQ(h.updater->error(), "In-app updates are only available in packaged builds.");
    EXPECT_FALSE(h.updater->hasFramework());
    h.updater->check();
    h.updater->installAndRestart();
    h.updater->restartIfReady();
    // checkAndWait must call back even though no check can run, or a caller waiting on it, such as
    // a background run, would hang.
    int resumed = 0;
    h.updater->checkAndWait([&] { ++resumed; });
    EXPECT_EQ(resumed, 1);
    EXPECT_EQ(h.updater->status(), Status::unsupported);
    EXPECT_FALSE(h.updater->checkedAt());
    // Still null, so no framework was attached to this updater.
    EXPECT_EQ(h.framework.delegate, nullptr);
    EXPECT_TRUE(h.log.empty());
}

TEST(AppUpdater, FailedStartIsAnErrorForTheWholeProcess)
{
    // The failure is handed to the scripted framework, which reports it at start. The updater then
    // holds no framework, so the later check has nothing to call and backgroundChecks stays 0.
    Harness h(true, UpdateFailure{"KovraUpdater", 1, "The update feed address is not an https address."});
    EXPECT_EQ(h.updater->status(), Status::error);
    EXPECT_EQ(h.updater->error(), "The update feed address is not an https address.");
    EXPECT_FALSE(h.updater->hasFramework());
    h.updater->check();
    int resumed = 0;
    h.updater->checkAndWait([&] { ++resumed; });
    EXPECT_EQ(resumed, 1);
    EXPECT_EQ(h.framework.backgroundChecks, 0);
}

TEST(AppUpdater, StartsTheFrameworkWithAutomaticChecksAndDownloads)
{
    Harness h;
    EXPECT_EQ(h.updater->status(), Status::idle);
    EXPECT_FALSE(h.updater->error());
    EXPECT_TRUE(h.framework.started);
    EXPECT_TRUE(h.framework.automaticChecks);
    EXPECT_TRUE(h.framework.automaticDownloads);
    EXPECT_EQ(h.updater->currentVersion(), "1.0.0");
}

TEST(AppUpdater, CheckRunsOnceWhileACycleIsUnderWay)
{
    Harness h;
    h.updater->check();
    EXPECT_EQ(h.updater->status(), Status::checking);
    EXPECT_EQ(h.updater->checkedAt(), h.clock.now());
    EXPECT_EQ(h.framework.backgroundChecks, 1);
    auto started = h.clock.now();
    // Moving the clock makes the moments distinct: the check starts at 0 s, found and ready come
    // at 5 s, and the last call comes at 10 s.
    h.clock.advance(5s);
    h.updater->check(); // checking
    h.delegate().updateFound(item("1.2.0"));
    h.updater->check(); // downloading
    h.delegate().willInstallOnQuit(item("1.2.0"), [] {});
    auto readyAt = h.clock.now();
    h.clock.advance(5s);
    h.updater->check(); // downloaded
    EXPECT_EQ(h.framework.backgroundChecks, 1);
    // checkedAt has moved from 0 s to 5 s with the framework's reports, and the ignored check at
    // 10 s has not moved it again.
    EXPECT_EQ(h.updater->checkedAt(), readyAt);
    EXPECT_NE(started, readyAt);
}

TEST(AppUpdater, WalksFoundDownloadingReadyWithLogLinesAndNotices)
{
    Harness h;
    h.updater->check();
    // White space is trimmed at both ends only: the inner line break stays, and the notes remain
    // one entry in the list rather than one for each line.
    h.delegate().updateFound(item("1.2.0", std::string("  \n Faster sync.\nNew swap page. \n\t")));
    EXPECT_EQ(h.updater->status(), Status::downloading);
    EXPECT_EQ(h.updater->availableVersion(), "1.2.0");
    EXPECT_FALSE(h.updater->downloadedVersion());
    EXPECT_EQ(h.updater->releaseName(), "Kovra 1.2.0");
    EXPECT_EQ(h.updater->releaseDate(), item("1.2.0").date);
    EXPECT_EQ(h.updater->releaseNotes(), std::vector<std::string>{"Faster sync.\nNew swap page."});
    // No progress has been reported yet, so the percentage is unset rather than 0.
    EXPECT_FALSE(h.updater->progressPercent());

    // A cycle that ends without error while downloading leaves the status alone.
    h.delegate().cycleFinished(std::nullopt);
    EXPECT_EQ(h.updater->status(), Status::downloading);

    bool installed = false;
    // The true answer tells the framework that the updater has taken over the install callback. It
    // is kept, not called, which is why installed is still false below.
    EXPECT_TRUE(h.delegate().willInstallOnQuit(item("1.2.0"), [&] { installed = true; }));
    EXPECT_EQ(h.updater->status(), Status::downloaded);
    EXPECT_EQ(h.updater->downloadedVersion(), "1.2.0");
    EXPECT_EQ(h.updater->progressPercent(), 100.0);
    EXPECT_EQ(h.notices, (std::vector<Notice>{found("1.2.0"), ready("1.2.0")}));
    EXPECT_FALSE(installed);

    // An error after the download keeps the ready update.
    h.delegate().cycleFinished(UpdateFailure{"KovraUpdater", 2001, "The network connection was lost."});
    // The failure is still written to the log, as the list below shows, but status, progress and
    // error do not change.
    EXPECT_EQ(h.updater->status(), Status::downloaded);
    EXPECT_EQ(h.updater->progressPercent(), 100.0);
    EXPECT_FALSE(h.updater->error());

    EXPECT_EQ(h.log, (std::vector<std::string>{
                         "updater: found 1.2.0",
                         "updater: cycle finished",
                         "updater: 1.2.0 will install on quit",
                         "updater: cycle finished: KovraUpdater 2001 The network connection was lost.",
                     }));

    // Installs with no timer advance and with windowOpen still false: neither the restart delay
    // nor restartsWhenReady applies on this path.
    h.updater->restartIfReady();
    EXPECT_TRUE(installed);
    EXPECT_EQ(h.log.back(), "updater: window shown with 1.2.0 staged; restarting to install");
}

TEST(AppUpdater, OneNoticePerVersionAndProcess)
{
    Harness h;
    h.delegate().updateFound(item("1.2.0"));
    h.delegate().cycleFinished(UpdateFailure{"KovraUpdater", 2001, "lost"});
    // A retry after a failed cycle finds the same version and stays quiet; 1.3.0 is new and is
    // announced. Other tests announce 1.2.0 too, so this memory must belong to the updater object
    // and not to a static.
    h.delegate().updateFound(item("1.2.0"));
    h.delegate().updateFound(item("1.3.0"));
    EXPECT_EQ(h.notices, (std::vector<Notice>{found("1.2.0"), found("1.3.0")}));
}

TEST(AppUpdater, NoUpdateClearsTheUpdateFieldsAndIsNotAnError)
{
    Harness h;
    h.delegate().updateFound(item("1.2.0", std::string("notes")));
    // While downloading this only records the wish. It has to be dropped when the cycle ends with
    // no update, or a later, unrelated download would restart the application unasked.
    h.updater->installAndRestart();
    EXPECT_TRUE(h.updater->installAfterDownload());
    h.delegate().cycleFinished(noUpdate());
    EXPECT_EQ(h.updater->status(), Status::notAvailable);
    EXPECT_FALSE(h.updater->availableVersion());
    EXPECT_FALSE(h.updater->downloadedVersion());
    EXPECT_FALSE(h.updater->releaseDate());
    EXPECT_FALSE(h.updater->releaseName());
    EXPECT_TRUE(h.updater->releaseNotes().empty());
    EXPECT_FALSE(h.updater->progressPercent());
    EXPECT_FALSE(h.updater->error());
    EXPECT_FALSE(h.updater->installAfterDownload());
    EXPECT_EQ(h.log.back(), "updater: cycle finished: KovraUpdater 1001 You're up to date.");
    // Code 1001 of another domain is a real error.
    h.delegate().cycleFinished(UpdateFailure{"NSURLErrorDomain", 1001, "The request timed out."});
    // The code alone does not decide: 1001 means no update only together with the KovraUpdater
    // domain.
    EXPECT_EQ(h.updater->status(), Status::error);
    EXPECT_EQ(h.updater->error(), "The request timed out.");
    // The next check clears the error.
    h.updater->check();
    EXPECT_EQ(h.updater->status(), Status::checking);
    EXPECT_FALSE(h.updater->error());
}

TEST(AppUpdater, ReleaseNotesOfOnlyWhiteSpaceAreEmpty)
{
    Harness h;
    // U+2028 and the no-break space are several bytes each in UTF-8, so trimming only ASCII white
    // space would leave them behind as a note.
    h.delegate().updateFound(item("1.2.0", std::string(" \n\t\u2028 \u00a0")));
    EXPECT_TRUE(h.updater->releaseNotes().empty());
    h.delegate().updateFound(item("1.2.1"));
    EXPECT_TRUE(h.updater->releaseNotes().empty());
}

TEST(AppUpdater, ReadyWithTheWindowOpenRestartsAfterTheDelayWithoutANotice)
{
    Harness h;
    // Set before the ready report, because that is when the updater asks restartsWhenReady and
    // picks between a restart and a notice.
    h.windowOpen = true;
    h.delegate().updateFound(item("1.2.0"));
    int installs = 0;
    h.delegate().willInstallOnQuit(item("1.2.0"), [&] { ++installs; });
    EXPECT_EQ(h.notices, std::vector<Notice>{found("1.2.0")});
    EXPECT_EQ(h.log.back(), "updater: 1.2.0 downloaded; restarting to install");
    // 349 ms is one short of the 350 ms delay; the next millisecond fires the install.
    h.timers.advance(349ms);
    EXPECT_EQ(installs, 0);
    h.timers.advance(1ms);
    EXPECT_EQ(installs, 1);
}

TEST(AppUpdater, InstallRequestedWhileDownloadingRestartsEvenWithTheWindowHidden)
{
    Harness h;
    h.delegate().updateFound(item("1.2.0"));
    h.updater->installAndRestart();
    EXPECT_EQ(h.updater->status(), Status::downloading);
    int installs = 0;
    h.delegate().willInstallOnQuit(item("1.2.0"), [&] { ++installs; });
    // The recorded request settles the matter before the window is considered, so the predicate is
    // not called. The request is then used up, and no ready notice is sent.
    EXPECT_EQ(h.restartsAsked, 0);
    EXPECT_FALSE(h.updater->installAfterDownload());
    EXPECT_EQ(h.notices, std::vector<Notice>{found("1.2.0")});
    h.timers.advance(350ms);
    EXPECT_EQ(installs, 1);
    // Once ready, the restart button installs at once.
    h.updater->installAndRestart();
    // The count rises from 1 to 2 with no timer advance, through the same stored callback.
    EXPECT_EQ(installs, 2);
}

TEST(AppUpdater, DriverReadyRequestWithoutAFoundReportHasNoVersion)
{
    Harness h;
    int choices = 0;
    UpdateUserDriver::Choice last{};
    // Here the framework asks the driver instead of calling willInstallOnQuit, so the updater gets
    // no install callback. Nobody has requested an install, so the answer is dismiss, yet the
    // status still becomes downloaded.
    h.driver().readyToInstallAndRelaunch([&](UpdateUserDriver::Choice c) {
        ++choices;
        last = c;
    });
    EXPECT_EQ(choices, 1);
    EXPECT_EQ(last, UpdateUserDriver::Choice::dismiss);
    EXPECT_EQ(h.updater->status(), Status::downloaded);
    EXPECT_FALSE(h.updater->downloadedVersion());
    // Notices are worded and remembered by version, and none is known here.
    EXPECT_TRUE(h.notices.empty());
    EXPECT_EQ(h.log, std::vector<std::string>{"updater driver: ready to install"});

    // The driver-path install asks the framework for a user check with the install requested.
    h.windowOpen = true;
    // Without a stored callback the install takes two steps: this call sets installRequested and
    // starts a user check, and the framework's next ready question is then answered with install.
    h.updater->restartIfReady();
    EXPECT_EQ(h.log.back(), "updater: window shown with an update staged; restarting to install");
    EXPECT_TRUE(h.updater->driver().installRequested);
    EXPECT_EQ(h.framework.userChecks, 1);
    h.driver().readyToInstallAndRelaunch([&](UpdateUserDriver::Choice c) { last = c; });
    EXPECT_EQ(last, UpdateUserDriver::Choice::install);
    // The answer uses the flag up; left set, it would make the next ready question install without
    // a request.
    EXPECT_FALSE(h.updater->driver().installRequested);
    EXPECT_EQ(h.log.back(), "updater driver: ready to install (installing now)");
}

TEST(AppUpdater, DriverReadyRequestWithTheWindowOpenLogsUpdate)
{
    Harness h;
    h.windowOpen = true;
    h.driver().readyToInstallAndRelaunch([](UpdateUserDriver::Choice) {});
    // The word "update" stands where the version would be, since no found report gave one.
    EXPECT_EQ(h.log.back(), "updater: update downloaded; restarting to install");
}

TEST(SilentUserDriver, AnswersEveryQuestionWithoutAWindow)
{
    std::vector<std::string> log;
    SilentUserDriver driver([&](std::string_view line) { log.emplace_back(line); });
    auto permission = driver.automaticCheckPermission();
    EXPECT_TRUE(permission.automaticChecks);
    EXPECT_FALSE(permission.sendSystemProfile);
    struct Case {
        UpdateUserDriver::Stage stage;
        bool installRequested;
        UpdateUserDriver::Choice choice;
    };
    using Stage = UpdateUserDriver::Stage;
    using Choice = UpdateUserDriver::Choice;
    // Before the download the answer is install whatever the flag says, so that the download goes
    // ahead. Once the update is downloaded, install needs the flag and otherwise the answer is
    // dismiss.
    for (const Case& c : {Case{Stage::notDownloaded, false, Choice::install}, Case{Stage::notDownloaded, true, Choice::install},
                          Case{Stage::downloaded, false, Choice::dismiss}, Case{Stage::downloaded, true, Choice::install},
                          Case{Stage::installing, false, Choice::dismiss}}) {
        driver.installRequested = c.installRequested;
        std::optional<Choice> answer;
        driver.updateFound(item("2.0.0"), c.stage, [&](Choice chosen) { answer = chosen; });
        EXPECT_EQ(answer, c.choice);
        EXPECT_EQ(log.back(), "updater driver: update found, stage " + std::to_string(static_cast<int>(c.stage)));
        EXPECT_EQ(driver.installRequested, c.installRequested); // only the ready answer clears it
    }
    int acks = 0;
    // Each of these reports hands over an acknowledgement that the driver must call itself, as no
    // window exists to do it; three reports make three acks.
    driver.updaterError({"KovraUpdater", 3, "The update's signature is not valid."}, [&] { ++acks; });
    EXPECT_EQ(log.back(), "updater driver: error The update's signature is not valid.");
    driver.noUpdateFound([&] { ++acks; });
    driver.installedAndRelaunched([&] { ++acks; });
    EXPECT_EQ(acks, 3);
}

TEST(AppUpdater, CheckAndWaitJoinsTheRunningCycle)
{
    Harness h;
    std::vector<int> resumed;
    h.updater->checkAndWait([&] { resumed.push_back(1); });
    h.updater->checkAndWait([&] { resumed.push_back(2); });
    EXPECT_EQ(h.framework.backgroundChecks, 1);
    h.delegate().updateFound(item("1.2.0"));
    // A cycle end without an error is not an outcome while the download goes on, so the waiters
    // stay queued.
    h.delegate().cycleFinished(std::nullopt); // still downloading
    EXPECT_TRUE(resumed.empty());
    h.delegate().cycleFinished(UpdateFailure{"KovraUpdater", 2001, "lost"});
    // One failure releases both waiters, in the order they joined.
    EXPECT_EQ(resumed, (std::vector<int>{1, 2}));
    EXPECT_EQ(h.updater->status(), Status::error);
    // Each waiter resumes once: a later cycle end resumes nobody.
    h.delegate().cycleFinished(noUpdate());
    EXPECT_EQ(resumed.size(), 2u);
    // A downloaded update answers at once.
    h.delegate().willInstallOnQuit(item("1.2.0"), [] {});
    // The ready report alone was enough to reach downloaded, with no found report before it, so
    // this waiter is called without a new cycle.
    h.updater->checkAndWait([&] { resumed.push_back(3); });
    EXPECT_EQ(resumed.back(), 3);
}

namespace {

struct RunHarness : Harness {
    int finished = 0;
    // Declared in the derived harness, so it is destroyed before the updater it refers to.
    std::shared_ptr<BackgroundRun> run;
    explicit RunHarness(bool supported = true) : Harness(supported)
    {
        // The run writes to the same log vector as the updater, which lets tests check the order
        // of lines between the two.
        run = std::make_shared<BackgroundRun>(*updater, [this] { ++finished; }, &timers,
                                              [this](std::string_view line) { log.emplace_back(line); });
        // As the delegate has it: no restart while a run is active.
        updater->restartsWhenReady = [this] { return windowOpen && !(run && run->active()); };
    }
};

} // namespace

TEST(BackgroundRun, UnsupportedUpdaterEndsDoneAtOnce)
{
    RunHarness h(false);
    h.run->start("launch");
    EXPECT_EQ(h.log, (std::vector<std::string>{"background run: start (launch)", "background run: done"}));
    EXPECT_EQ(h.finished, 1);
    EXPECT_FALSE(h.run->active());
    // Moving a full limit ahead shows that no timeout was left behind to finish the run a second
    // time.
    h.timers.advance(BackgroundRun::limit);
    EXPECT_EQ(h.finished, 1);
    EXPECT_EQ(h.timers.scheduled(), 0u);
}

TEST(BackgroundRun, RunningAppRunWithADownloadedUpdateEndsDoneAtOnce)
{
    RunHarness h;
    h.delegate().willInstallOnQuit(item("1.2.0"), [] {});
    // Drops the updater's own line about the staged update, so that the comparison below sees the
    // run's lines alone.
    h.log.clear();
    h.run->start("running app");
    EXPECT_EQ(h.log, (std::vector<std::string>{"background run: start (running app)", "background run: done"}));
    EXPECT_EQ(h.framework.backgroundChecks, 0);
}

TEST(BackgroundRun, CycleLongerThanTheLimitTimesOutOnce)
{
    RunHarness h;
    h.run->start("launch");
    EXPECT_EQ(h.framework.backgroundChecks, 1);
    // 179,999 ms + 1 ms = 180 s, the run's limit.
    h.timers.advance(179'999ms);
    EXPECT_EQ(h.finished, 0);
    h.timers.advance(1ms);
    EXPECT_EQ(h.finished, 1);
    EXPECT_EQ(h.log.back(), "background run: timed out");
    // The late cycle end reaches the updater, which logs it, but the run has already ended and
    // adds neither a line nor a second finish.
    h.delegate().cycleFinished(noUpdate());
    EXPECT_EQ(h.finished, 1);
    EXPECT_EQ(h.log.back(), "updater: cycle finished: KovraUpdater 1001 You're up to date.");
}

TEST(BackgroundRun, UpdateReadyDuringARunNotifiesOnceAndDoesNotRestart)
{
    RunHarness h;
    h.windowOpen = true; // even a visible window does not restart during a run
    h.run->start("launch");
    h.delegate().updateFound(item("1.2.0"));
    int installs = 0;
    // Order matters inside this call: the updater asks restartsWhenReady while the run is still
    // active, is refused and sends the ready notice, and only then does the run end. Were the run
    // ended first, the open window would allow a restart.
    h.delegate().willInstallOnQuit(item("1.2.0"), [&] { ++installs; });
    EXPECT_EQ(h.notices, (std::vector<Notice>{found("1.2.0"), ready("1.2.0")}));
    EXPECT_EQ(h.log.back(), "background run: done");
    EXPECT_EQ(h.finished, 1);
    // This also goes far past the 350 ms restart delay, so a restart scheduled by mistake would
    // show up in installs.
    h.timers.advance(BackgroundRun::limit);
    EXPECT_EQ(installs, 0);
    EXPECT_EQ(h.finished, 1);
}

TEST(BackgroundRun, OpeningTheWindowKeepsTheApplicationOpen)
{
    RunHarness h;
    h.run->start("launch");
    h.run->stayOpen();
    // Both ways a run can end, the time limit and the cycle end, are tried after stayOpen().
    h.timers.advance(BackgroundRun::limit);
    h.delegate().cycleFinished(noUpdate());
    EXPECT_EQ(h.finished, 0);
    for (const auto& line : h.log) {
        EXPECT_NE(line, "background run: done");
        EXPECT_NE(line, "background run: timed out");
    }
    // Index 0 is the start line; starting the check logs nothing in between.
    EXPECT_EQ(h.log[1], "background run: app opened by the user; staying open");
}

TEST(BackgroundRun, ADroppedRunEndsNothing)
{
    RunHarness h;
    h.run->start("launch");
    // Releases the harness's ownership while the timeout and the check are both outstanding.
    // Neither may keep the run alive or call into it afterwards, or finished would rise.
    h.run.reset();
    h.timers.advance(BackgroundRun::limit);
    h.delegate().cycleFinished(noUpdate());
    EXPECT_EQ(h.finished, 0);
}
