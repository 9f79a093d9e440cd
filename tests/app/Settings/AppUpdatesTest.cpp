/*
 * Checks what the app updates page says and which buttons it offers, first as plain data and then
 * on the real widgets. The first tests fill an AppUpdatesState by hand and compare the texts
 * derived from it. The page tests build an AppUpdater over a scripted framework: a click goes from
 * the page through the updater to the framework, the test answers through the framework's
 * delegate, and the result is read back from widgets found by object name. Those names are
 * therefore part of what the tests rely on.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>
#include <QTest>

#include "App/AppUpdater.hpp"
#include "App/FrameModel.hpp"
#include "Kit/Badge.hpp"
#include "Kit/Button.hpp"
#include "Kit/Theme.hpp"
#include "ManualTimers.hpp"
#include "QtTestApp.hpp"
#include "Views/Settings/AppUpdatesView.hpp"
#include "../App/UpdaterTestSupport.hpp"

using namespace kovra;
using namespace kovra::test;
using Status = UpdateStatus;
using Tone = AppUpdatesTexts::Tone;

namespace {

// A state with nothing known but the running version. The framework counts as present except for
// unsupported; versions, times, percent, notes and error stay at their defaults until a test sets
// them.
AppUpdatesState state(Status status)
{
    AppUpdatesState s;
    s.status = status;
    s.currentVersion = "1.0.0";
    s.hasFramework = status != Status::unsupported;
    return s;
}

// Passed to the texts as their date writer. Plain seconds since the epoch keep the expected
// strings independent of locale and time zone, so 1'800'000'000 seconds reads "1800000000".
QString writtenDate(AppUpdatesState::Time time)
{
    return QString::number(std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count());
}

} // namespace

TEST(AppUpdatesTexts, EveryStatusHasItsBadgeHeadlineAndSentence)
{
    struct Case {
        Status status;
        const char* badge;
        Tone tone;
        const char* headline;
        const char* description;
    };
    // No version is set in these states, so the headlines fall back to the word "new", as in
    // "Version new is ready to download." The error row likewise shows the general sentence used
    // when no error text is given.
    const Case cases[] = {
        {Status::idle, "Idle", Tone::secondary, "Keep Kovra current without reinstalling your wallet data.",
         "The installed app bundle is replaced during an update, while user data remains stored separately."},
        {Status::unsupported, "Manual only", Tone::secondary, "This build does not support in-app updates.",
         "Use an installed build with the update feed configured for auto-updates. Development builds do not ship with the "
         "update feed enabled."},
        {Status::checking, "Checking", Tone::orange, "Checking for the latest Kovra release.",
         "Kovra is comparing your installed version with the latest published release."},
        {Status::available, "Update available", Tone::orange, "Version new is ready to download.",
         "Kovra downloads the release and restarts into it as soon as it is ready."},
        {Status::notAvailable, "Up to date", Tone::green, "You already have the latest version installed.",
         "Your installed app already matches the newest published version."},
        {Status::downloading, "Downloading", Tone::orange, "Downloading version new now.",
         "The update package is downloading in the background. Your wallets and settings stay untouched."},
        {Status::downloaded, "Ready to install", Tone::green, "Version new is ready to install.",
         "Restart the app to swap in the new version while keeping existing local data and keychain entries."},
        {Status::error, "Update failed", Tone::red, "The last update attempt did not complete.",
         "Check the release feed configuration and try again."},
    };
    for (const Case& c : cases) {
        auto t = AppUpdatesTexts::of(state(c.status), writtenDate);
        EXPECT_EQ(t.badge, c.badge);
        EXPECT_EQ(t.badgeTone, c.tone) << c.badge;
        EXPECT_EQ(t.headline, c.headline);
        EXPECT_EQ(t.description, c.description);
        // The progress section stays once the download is complete; it does not vanish when the
        // restart button appears.
        EXPECT_EQ(t.showsProgress, c.status == Status::downloading || c.status == Status::downloaded) << c.badge;
        EXPECT_EQ(t.showsDownload, c.status == Status::available) << c.badge;
        EXPECT_EQ(t.showsRestart, c.status == Status::downloaded) << c.badge;
        // Checking and downloading block both actions. Unsupported blocks only the check: its
        // downloadEnabled is still true, which has no effect on the page's offer because
        // showsDownload is false there.
        bool busy = c.status == Status::checking || c.status == Status::downloading;
        EXPECT_EQ(t.checkEnabled, c.status != Status::unsupported && !busy) << c.badge;
        EXPECT_EQ(t.downloadEnabled, !busy) << c.badge;
    }
}

TEST(AppUpdatesTexts, VersionsFactsAndProgress)
{
    // The two versions differ on purpose: once something is downloaded, 1.4.0 must win over the
    // available 1.5.0 in both the headline and the latest release, since it is the one a restart
    // installs.
    auto s = state(Status::downloaded);
    s.downloadedVersion = "1.4.0";
    s.availableVersion = "1.5.0";
    auto t = AppUpdatesTexts::of(s, writtenDate);
    EXPECT_EQ(t.headline, "Version 1.4.0 is ready to install.");
    EXPECT_EQ(t.facts[1].value, "1.4.0");

    s = state(Status::available);
    s.availableVersion = "1.5.0";
    EXPECT_EQ(AppUpdatesTexts::of(s, writtenDate).headline, "Version 1.5.0 is ready to download.");

    s = state(Status::idle);
    t = AppUpdatesTexts::of(s, writtenDate);
    // Fatal, because the lines below index all four facts, and their order is part of the check.
    ASSERT_EQ(t.facts.size(), 4u);
    EXPECT_EQ(t.facts[0].label, "Installed version");
    EXPECT_EQ(t.facts[0].value, "1.0.0");
    EXPECT_EQ(t.facts[1].label, "Latest release");
    EXPECT_EQ(t.facts[1].value, "Not checked yet") << "never the running version before a check";
    EXPECT_EQ(t.facts[2].label, "Last checked");
    EXPECT_EQ(t.facts[2].value, "Not checked yet");
    EXPECT_EQ(t.facts[3].label, "Release date");
    EXPECT_EQ(t.facts[3].value, "Not checked yet");
    EXPECT_EQ(t.checkTitle, "Check for Updates");
    EXPECT_EQ(t.checkNote, "");

    // A check time alone turns the button title into "Check Again", even though the status is
    // still idle.
    s.checkedAt = AppUpdatesState::Time(std::chrono::seconds(1'800'000'000));
    s.releaseDate = AppUpdatesState::Time(std::chrono::seconds(1'796'119'200));
    // An empty running version must read "Unknown" and not leave the fact blank.
    s.currentVersion = "";
    t = AppUpdatesTexts::of(s, writtenDate);
    EXPECT_EQ(t.checkTitle, "Check Again");
    EXPECT_EQ(t.facts[0].value, "Unknown");
    EXPECT_EQ(t.facts[2].value, "1800000000");
    EXPECT_EQ(t.facts[3].value, "1796119200");

    // Pairs a reported percent with the text and the bar position it must give.
    struct Progress {
        std::optional<double> percent;
        const char* text;
        double bar;
    };
    // The text is rounded to a whole percent while the bar keeps the exact value: 41.5 reads "42%"
    // with the bar at 41.5, and 99.4 stays "99%" so it does not claim completion early. 0.5 giving
    // "1%" shows that halves go up, since rounding to even would give 0. No percent yet reads
    // "Preparing" with an empty bar.
    for (const Progress& p : {Progress{std::nullopt, "Preparing", 0}, Progress{41.5, "42%", 41.5},
                              Progress{99.4, "99%", 99.4}, Progress{100.0, "100%", 100}, Progress{0.5, "1%", 0.5}}) {
        auto d = state(Status::downloading);
        d.progressPercent = p.percent;
        t = AppUpdatesTexts::of(d, writtenDate);
        EXPECT_EQ(t.progressText, p.text);
        EXPECT_EQ(t.progressValue, p.bar);
    }
}

// Each status tells one story: the latest release and its date are "Not checked yet" only before a
// check, the running version once a check found nothing newer, "Unknown" where a finished check
// gave nothing; a check that cannot run says why.
TEST(AppUpdatesTexts, TheFactsOfEachStatusAgree)
{
    const auto checkedAt = AppUpdatesState::Time(std::chrono::seconds(1'800'000'000));
    // Here checked means that a check time is recorded, which is already so while the first check
    // is still running.
    struct Case {
        const char* name;
        Status status;
        bool checked;
        bool hasFramework;
        const char* latest;
        const char* lastChecked;
        const char* releaseDate;
        const char* note;
    };
    // The error status appears twice because it has two meanings. With a framework, a check ran
    // and failed, so the latest release is "Unknown" and another try is allowed. Without one, no
    // check could run, so the facts stay "Not checked yet" and the note gives the reason.
    const Case cases[] = {
        {"idle", Status::idle, false, true, "Not checked yet", "Not checked yet", "Not checked yet", ""},
        {"checking for the first time", Status::checking, true, true, "Not checked yet", "1800000000", "Not checked yet", ""},
        {"up to date", Status::notAvailable, true, true, "1.0.0", "1800000000", "Unknown", ""},
        {"a check failed", Status::error, true, true, "Unknown", "1800000000", "Unknown", ""},
        {"unsupported", Status::unsupported, false, false, "Not checked yet", "Not checked yet", "Not checked yet",
         "Checking is not available: in-app updates are only available in packaged builds."},
        {"the feed did not start", Status::error, false, false, "Not checked yet", "Not checked yet", "Not checked yet",
         "Checking is not available: the update feed could not be started."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = state(c.status);
        if (c.checked) s.checkedAt = checkedAt;
        // Overrides the value chosen by state(), which would report a framework for the error
        // status and miss the case of a feed that did not start.
        s.hasFramework = c.hasFramework;
        auto t = AppUpdatesTexts::of(s, writtenDate);
        EXPECT_EQ(t.facts[1].value, c.latest);
        EXPECT_EQ(t.facts[2].value, c.lastChecked);
        EXPECT_EQ(t.facts[3].value, c.releaseDate);
        EXPECT_EQ(t.checkNote, c.note);
        // A failed check leaves the button enabled for another attempt; only a missing framework
        // or a running check disables it.
        EXPECT_EQ(t.checkEnabled, c.hasFramework && c.status != Status::checking);
    }
}

TEST(AppUpdatesTexts, ErrorTextAndReleaseNotes)
{
    auto s = state(Status::error);
    // A specific error replaces the general sentence about the feed configuration.
    s.error = "The update's signature is not valid.";
    EXPECT_EQ(AppUpdatesTexts::of(s, writtenDate).description, "The update's signature is not valid.");

    s = state(Status::downloading);
    s.availableVersion = "1.5.0";
    s.releaseName = "Kovra Autumn";
    EXPECT_FALSE(AppUpdatesTexts::of(s, writtenDate).notesTitle); // no notes: no section, even with a name
    // One entry with a line break must come out as one entry; it is not split into lines.
    s.releaseNotes = {"Faster sync.\nNew swap page."};
    auto t = AppUpdatesTexts::of(s, writtenDate);
    EXPECT_EQ(t.notesTitle, "Kovra Autumn");
    EXPECT_EQ(t.notes, QStringList{"Faster sync.\nNew swap page."});
    s.releaseName = "";
    EXPECT_EQ(AppUpdatesTexts::of(s, writtenDate).notesTitle, ""); // present even when empty
    // An absent name differs from an empty one: only the absent name falls back to a title made
    // from the available version.
    s.releaseName.reset();
    EXPECT_EQ(AppUpdatesTexts::of(s, writtenDate).notesTitle, "What is new in 1.5.0");
}

namespace {

// Owns everything an AppUpdater needs, with a framework the test can steer. The options keep
// pointers to clock and timers, and the factory captures this, so those members are declared
// before updater and outlive it. Each test creates the page after the harness, so the page is
// destroyed first.
struct PageHarness {
    ManualClock clock;
    ManualTimers timers{clock};
    ScriptedUpdateFramework::Record framework;
    std::unique_ptr<AppUpdater> updater;
    FrameModel frame;

    explicit PageHarness(bool supported = true)
    {
        // Qt needs its application object before the first widget, and each test builds its page
        // right after this constructor.
        qtApp();
        AppUpdater::Options options;
        options.supported = supported;
        options.currentVersion = "1.0.0";
        // The framework object works on the harness's record, which is how tests read the number
        // of checks and reach the delegate although the updater owns the object itself.
        options.makeFramework = [this] { return std::make_unique<ScriptedUpdateFramework>(framework); };
        options.clock = &clock;
        options.timers = &timers;
        options.log = [](std::string_view) {};
        updater = std::make_unique<AppUpdater>(std::move(options));
    }
};

QString labelText(QWidget& page, const char* name)
{
    if (auto* label = page.findChild<QLabel*>(QLatin1String(name))) return label->text();
    if (auto* badge = page.findChild<Badge*>(QLatin1String(name))) return badge->text();
    return QStringLiteral("<none>");
}

} // namespace

TEST(AppUpdatesView, FollowsTheDriverAndCallsIt)
{
    PageHarness h;
    AppUpdatesView page(*h.updater, h.frame, true);
    page.resize(900, 900);
    page.show();
    EXPECT_EQ(labelText(page, "badge"), "Idle");
    auto* check = page.findChild<Button*>("check");
    ASSERT_TRUE(check);
    EXPECT_TRUE(check->isEnabled());
    QTest::mouseClick(check, Qt::LeftButton);
    // Proves that the click reached the framework; the badge alone would only show that the page
    // changed.
    EXPECT_EQ(h.framework.backgroundChecks, 1);
    EXPECT_EQ(labelText(page, "badge"), "Checking");
    EXPECT_FALSE(page.findChild<Button*>("check")->isEnabled());

    // The test now plays the framework. A found update moves the page directly to downloading,
    // with no click on a download button, and "Preparing" shows because no percent has been
    // reported.
    h.framework.delegate->updateFound(item("1.2.0", std::string("Faster sync.")));
    EXPECT_EQ(labelText(page, "headline"), "Downloading version 1.2.0 now.");
    EXPECT_EQ(labelText(page, "progressText"), "Preparing");
    EXPECT_EQ(labelText(page, "notesTitle"), "Kovra 1.2.0");
    EXPECT_FALSE(page.findChild<Button*>("restart"));

    int installs = 0;
    // Hands over the callback that performs the installation. It must only be kept at this point
    // and run when the restart button is clicked, which the counter checks. The progress reads
    // "100%" although no percent was ever reported.
    h.framework.delegate->willInstallOnQuit(item("1.2.0"), [&] { ++installs; });
    EXPECT_EQ(labelText(page, "badge"), "Ready to install");
    EXPECT_EQ(labelText(page, "progressText"), "100%");
    auto* restart = page.findChild<Button*>("restart");
    ASSERT_TRUE(restart);
    QTest::mouseClick(restart, Qt::LeftButton);
    EXPECT_EQ(installs, 1);
}

TEST(AppUpdatesView, WithoutAFeedTheCheckButtonStaysDisabled)
{
    // With supported set to false the updater reports the unsupported status, so the page must
    // explain itself without any check having run.
    PageHarness h(false);
    AppUpdatesView page(*h.updater, h.frame, true);
    EXPECT_EQ(labelText(page, "badge"), "Manual only");
    auto* check = page.findChild<Button*>("check");
    ASSERT_TRUE(check);
    EXPECT_FALSE(check->isEnabled());
    // It looks disabled, and the page says why a click does nothing.
    EXPECT_EQ(check->look().foreground, Theme::textSecondary());
    EXPECT_EQ(labelText(page, "checkNote"),
              "Checking is not available: in-app updates are only available in packaged builds.");
    EXPECT_EQ(labelText(page, "fact1"), "Not checked yet");
    // The page speaks of this platform's builds: no macOS disk images.
    EXPECT_EQ(labelText(page, "subtitle"), "Ship the first install as a Linux package, then deliver future upgrades inside the app.");
    for (auto* label : page.findChildren<QLabel*>()) EXPECT_FALSE(label->text().contains(QLatin1String("DMG"))) << label->text().toStdString();
}

TEST(AppUpdatesView, BackGoesToSettingsOnlyWhileUnlocked)
{
    PageHarness h;
    // Starts on the page's own path, so that a refused click can be seen as a path that did not
    // change.
    h.frame.navigator().go(QStringLiteral("/settings/updates"));
    AppUpdatesView page(*h.updater, h.frame, true);
    page.show();
    auto* back = page.findChild<QAbstractButton*>("back");
    ASSERT_TRUE(back);
    QTest::mouseClick(back, Qt::LeftButton);
    EXPECT_EQ(h.frame.navigator().path(), "/settings/updates");
    h.frame.shell().setState(AuthSession::State::unlocked);
    QTest::mouseClick(page.findChild<QAbstractButton*>("back"), Qt::LeftButton);
    // The navigator may turn "/settings" into another path, so the expected value is taken from a
    // second navigator and not written out here.
    FrameModel expected; // where the navigator takes "/settings"
    expected.navigator().go(QStringLiteral("/settings"));
    EXPECT_EQ(h.frame.navigator().path(), expected.navigator().path());
    // Guards the comparison above: it would also hold if both navigators ended on the updates
    // path.
    EXPECT_NE(h.frame.navigator().path(), "/settings/updates");
}

TEST(AppUpdatesView, ChangesUpdateTheWidgetsItWasBuiltWith)
{
    PageHarness h;
    AppUpdatesView page(*h.updater, h.frame, true);
    page.resize(900, 900);
    page.show();
    // A QPointer becomes null when its widget is deleted. If a status change rebuilt the page, the
    // second ASSERT would fail cleanly, where a raw pointer would dangle.
    QPointer<QLabel> headline = page.findChild<QLabel*>("headline");
    QPointer<Button> check = page.findChild<Button*>("check");
    ASSERT_TRUE(headline && check);
    QTest::mouseClick(check, Qt::LeftButton);
    h.framework.delegate->updateFound(item("1.2.0", std::string("Faster sync.")));
    h.framework.delegate->willInstallOnQuit(item("1.2.0"), [] {});

    // The same widgets show the latest texts.
    ASSERT_TRUE(headline && check);
    // Exactly one headline may exist and it must be the original widget, so a second copy added
    // beside the first fails too.
    EXPECT_EQ(page.findChildren<QLabel*>("headline"), QList<QLabel*>{headline.data()});
    EXPECT_EQ(headline->text(), page.texts().headline);
    EXPECT_EQ(check->text(), page.texts().checkTitle);
    EXPECT_EQ(page.findChildren<Button*>("restart").size(), 1);
    // Asks whether the widget would show if the page does, so the answer does not depend on the
    // state of the window itself.
    EXPECT_TRUE(page.findChild<QWidget*>("progress")->isVisibleTo(&page));
}
