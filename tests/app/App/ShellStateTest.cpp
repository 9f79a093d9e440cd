// The shell state: one copy of what the window shows (lock state, onboarding screen, alert, zoom,
// announcements panel, route), each assignment announced also when the value stays, the route table
// and its history.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "App/ShellState.hpp"
#include "QtTestApp.hpp"
#include "Routing/Routes.hpp"

namespace kovra {
namespace {

// Counts the emissions of one signal.
class SignalCount {
public:
    // Works for any ShellState signal whatever its arguments, because Qt lets a slot take fewer
    // arguments than the signal sends.
    template <typename Signal>
    SignalCount(ShellState* shell, Signal signal)
    {
        // The connection has no receiver object, so it lasts as long as the shell and keeps a raw
        // pointer to this counter. Declare counters after their shell and don't copy or move them,
        // or a later emission would write to the wrong object.
        QObject::connect(shell, signal, [this] { ++count_; });
    }
    int count() const { return count_; }

private:
    int count_ = 0;
};

TEST(ShellState, AFreshStateShowsThePortalAndWaitsForTheSession)
{
    ShellState shell;
    EXPECT_EQ(shell.path(), "/vantri");
    EXPECT_EQ(shell.basePath(), "/vantri");
    EXPECT_EQ(shell.hash(), "");
    EXPECT_TRUE(shell.history().isEmpty());
    EXPECT_TRUE(shell.routeState().isEmpty());
    EXPECT_EQ(shell.state(), AuthSession::State::loading);
    // True although nothing was reported yet: the initial loading state counts as read, and the
    // next test shows that assumeState is what makes it false.
    EXPECT_TRUE(shell.stateRead());
    EXPECT_FALSE(shell.isUnlocked());
    EXPECT_EQ(shell.authScreen(), AuthScreen::welcome());
    EXPECT_EQ(shell.zoom(), 1.0);
    EXPECT_FALSE(shell.alert());
    EXPECT_FALSE(shell.announcementsOpen());
}

// A state assumed from a stored wallet's mark is read once the session reports; a report of no
// account brings the onboarding back to its welcome screen before the state is announced.
TEST(ShellState, ReportedStatesAndTheOnboardingScreen)
{
    ShellState shell;
    shell.assumeState(AuthSession::State::locked);
    EXPECT_EQ(shell.state(), AuthSession::State::locked);
    EXPECT_FALSE(shell.stateRead());
    shell.setState(AuthSession::State::locked);
    EXPECT_TRUE(shell.stateRead());

    // Moves the onboarding off its welcome screen so that the reset can be seen, and does so
    // before the slots are connected, so this assignment isn't recorded.
    shell.setAuthScreen(AuthScreen::signUp(SignUpMode::importPhrase));
    std::vector<std::string> seen;
    // Each slot looks at the other value to reveal the order. "screen" means the state was not yet
    // noAccount when the screen changed, and "state on welcome" means the screen was already reset
    // when the state was announced.
    QObject::connect(&shell, &ShellState::authScreenChanged, [&] {
        seen.push_back(shell.state() == AuthSession::State::noAccount ? "screen after state" : "screen");
    });
    QObject::connect(&shell, &ShellState::stateChanged, [&] {
        seen.push_back(shell.authScreen() == AuthScreen::welcome() ? "state on welcome" : "state");
    });
    shell.setState(AuthSession::State::noAccount);
    EXPECT_EQ(shell.authScreen(), AuthScreen::welcome());
    EXPECT_EQ(seen, (std::vector<std::string>{"screen", "state on welcome"}));

    // Other states leave the onboarding screen alone.
    shell.setAuthScreen(AuthScreen::sync());
    // Drops the entry that setAuthScreen just pushed, so the final comparison sees only what
    // setState(unlocked) emits.
    seen.clear();
    shell.setState(AuthSession::State::unlocked);
    EXPECT_TRUE(shell.isUnlocked());
    EXPECT_EQ(shell.authScreen(), AuthScreen::sync());
    EXPECT_EQ(seen, std::vector<std::string>{"state"});
}

// A sign-up is announced in a later turn of the event loop, after the session's report queued
// before it.
TEST(ShellState, ASignUpIsAnnouncedAfterWhatIsQueuedBeforeIt)
{
    // Queued calls are delivered by processEvents, which needs an application object.
    test::qtApp();
    ShellState shell;
    std::vector<std::string> order;
    QObject::connect(&shell, &ShellState::signedUp, [&] { order.push_back("signed up"); });
    // Qt delivers events posted to one object in the order they were posted, so this report has to
    // be queued before announceSignedUp is called for the comparison to mean anything.
    QMetaObject::invokeMethod(&shell, [&] { order.push_back("report"); }, Qt::QueuedConnection);
    shell.announceSignedUp();
    EXPECT_TRUE(order.empty());
    QCoreApplication::processEvents();
    EXPECT_EQ(order, (std::vector<std::string>{"report", "signed up"}));

    // A shell state gone before the turn announces nothing.
    auto gone = std::make_unique<ShellState>();
    // The shell is destroyed between the announcement and the next turn. Qt discards events still
    // posted to a destroyed QObject, so a queued announcement must be tied to the shell and not
    // outlive it.
    int announced = 0;
    QObject::connect(gone.get(), &ShellState::signedUp, [&] { ++announced; });
    gone->announceSignedUp();
    gone.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(announced, 0);
}

TEST(ShellState, EveryAssignmentPublishesAlsoWhenTheValueStays)
{
    ShellState shell;
    SignalCount changed(&shell, &ShellState::changed);
    SignalCount zoom(&shell, &ShellState::zoomChanged);
    SignalCount screen(&shell, &ShellState::authScreenChanged);
    SignalCount open(&shell, &ShellState::announcementsOpenChanged);
    SignalCount state(&shell, &ShellState::stateChanged);
    shell.setZoom(1.0);
    shell.setZoom(1.2);
    shell.setAuthScreen(AuthScreen::welcome());
    shell.setAnnouncementsOpen(false);
    shell.setState(AuthSession::State::noAccount);
    EXPECT_EQ(zoom.count(), 2);
    // Only the explicit setAuthScreen counts. setState(noAccount) emits no second screen change
    // here, because the onboarding is already on welcome.
    EXPECT_EQ(screen.count(), 1);
    EXPECT_EQ(open.count(), 1);
    EXPECT_EQ(state.count(), 1);
    // Two zooms, one screen, one panel and one state assignment make 5: changed accompanies each
    // specific signal once.
    EXPECT_EQ(changed.count(), 5);
    EXPECT_EQ(shell.zoom(), 1.2);
    EXPECT_EQ(shell.state(), AuthSession::State::noAccount);
}


TEST(ShellState, AuthScreensCompareByCaseAndMode)
{
    using Screen = AuthScreen;
    EXPECT_EQ(Screen::signUp(SignUpMode::sync), Screen::signUp(SignUpMode::sync));
    EXPECT_NE(Screen::signUp(SignUpMode::create), Screen::signUp(SignUpMode::importPhrase));
    EXPECT_NE(Screen::signUp(SignUpMode::sync), Screen::sync());
    EXPECT_NE(Screen::welcome(), Screen::sync());
}


TEST(ShellState, RaisingTheSameAlertTwiceShowsItTwice)
{
    ShellState shell;
    SignalCount alerts(&shell, &ShellState::alertChanged);
    shell.raiseAlert("Incorrect Password", "The password you entered is not correct.");
    ASSERT_TRUE(shell.alert());
    // A copy, because the second raise replaces the alert that the shell holds.
    const auto first = *shell.alert();
    shell.raiseAlert("Incorrect Password", "The password you entered is not correct.");
    ASSERT_TRUE(shell.alert());
    // The text is the same in both, so a fresh id is the only thing that tells the second alert
    // from the first.
    EXPECT_NE(shell.alert()->id, first.id);
    EXPECT_EQ(shell.alert()->title, first.title);
    EXPECT_EQ(shell.alert()->message, "The password you entered is not correct.");
    shell.setAlert(std::nullopt); // dismissed
    EXPECT_FALSE(shell.alert());
    // Two raises and the dismissal: clearing the alert is announced too.
    EXPECT_EQ(alerts.count(), 3);
}


TEST(ShellState, RoutesCoverTheWholeTable)
{
    ShellState shell;
    for (auto fixed : Routes::fixed()) {
        const auto path = QString::fromUtf8(fixed.data(), static_cast<qsizetype>(fixed.size()));
        shell.go(path);
        EXPECT_EQ(shell.path(), path);
        shell.go(path + "#tab");
        EXPECT_EQ(shell.path(), path + "#tab");
        EXPECT_EQ(shell.basePath(), path);
        EXPECT_EQ(shell.hash(), "#tab");
    }
    // Pins the size of the table, so a new prefix fails here until someone looks at this test
    // again.
    ASSERT_EQ(Routes::parameterized().size(), 7u);
    for (auto prefix : Routes::parameterized()) {
        const auto base = QString::fromUtf8(prefix.data(), static_cast<qsizetype>(prefix.size()));
        // A prefix takes exactly one segment after it. The bare prefix and a second segment both
        // fall back to "/vantri".
        shell.go(base + "id-1");
        EXPECT_EQ(shell.path(), base + "id-1");
        shell.go(base);
        EXPECT_EQ(shell.path(), "/vantri") << base.toStdString();
        shell.go(base + "id-1/more");
        EXPECT_EQ(shell.path(), "/vantri") << base.toStdString();
    }
    // An alias drops the query and fragment of the request, as "/settings?x=1#y" shows, while a
    // known route keeps them. Whatever is not in the table, or lacks its leading slash, ends on
    // "/vantri".
    const std::pair<const char*, const char*> cases[] = {
        {"", "/vantri"},
        {"/", "/vantri"},
        {"/settings", "/settings/address-book"},
        {"/vantri-support", "/vantri-support/support"},
        {"/vantri/feedback", "/vantri-support/feedback"},
        {"/settings/support", "/vantri-support/support"},
        {"/settings?x=1#y", "/settings/address-book"},
        {"/explorer#pools", "/explorer#pools"},
        {"/swap?from=ETH", "/swap?from=ETH"},
        {"/nowhere", "/vantri"},
        {"/wallet/", "/vantri"},
        {"vantri", "/vantri"},
        {"#pools", "/vantri"},
        {"/#pools", "/vantri"},
    };
    for (const auto& [request, shown] : cases) {
        EXPECT_EQ(RouteNavigator::resolve(request), shown) << request;
        shell.go(request);
        EXPECT_EQ(shell.path(), shown) << request;
    }
    shell.go("/swap?from=ETH");
    // basePath cuts off the fragment only; a query stays part of it.
    EXPECT_EQ(shell.basePath(), "/swap?from=ETH");
}


TEST(ShellState, HistoryKeepsAHundredEntriesAndBackRestoresState)
{
    ShellState shell;
    SignalCount published(&shell, &ShellState::pathChanged);
    shell.back(); // empty history
    EXPECT_EQ(shell.path(), "/vantri");
    EXPECT_EQ(published.count(), 0);

    shell.go("/wallet", false, {{"from", "portal"}});
    // Going back takes the entry out of the history and restores its path together with its state,
    // here the empty state of the first route.
    shell.back();
    EXPECT_EQ(shell.path(), "/vantri");
    EXPECT_TRUE(shell.routeState().isEmpty());
    EXPECT_EQ(published.count(), 2);

    // The history holds the routes that were left, not the current one. 120 moves push "/vantri"
    // and u0 to u118, which is 120 entries; the cap of 100 drops the oldest 20, so u19 comes first
    // and u118 last, while u119 is on show.
    for (int i = 0; i < 120; ++i) shell.go(QStringLiteral("/p2p/payment/u%1").arg(i), false, {{"i", i}});
    ASSERT_EQ(shell.history().size(), 100);
    EXPECT_EQ(shell.history().first().path, "/p2p/payment/u19");
    EXPECT_EQ(shell.history().last().path, "/p2p/payment/u118");
    EXPECT_EQ(shell.history().last().state.value("i").toInt(), 118);

    // The second argument replaces the current route: u119 gives way to "/swap" without being
    // pushed, so going back leads to u118.
    shell.go("/swap", true, {{"r", 1}});
    EXPECT_EQ(shell.history().size(), 100);
    EXPECT_EQ(shell.history().last().path, "/p2p/payment/u118");
    shell.back();
    EXPECT_EQ(shell.path(), "/p2p/payment/u118");
    EXPECT_EQ(shell.routeState().value("i").toInt(), 118);
    // The first 2, then 120 moves, the replacement and the last step back, each published once.
    EXPECT_EQ(published.count(), 2 + 120 + 2);
}

} // namespace
} // namespace kovra
