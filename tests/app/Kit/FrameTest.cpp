// The sidebar, the add-wallet dialog and the settings and support frames, driven through their
// real widgets.
#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QTest>

#include "App/FrameModel.hpp"
#include "Kit/Button.hpp"
#include "Kit/ModalHost.hpp"
#include "Kit/Motion.hpp"
#include "Kit/NavRow.hpp"
#include "Kit/SectionLayout.hpp"
#include "Kit/SidebarView.hpp"
#include "Kit/Theme.hpp"
#include "QtTestApp.hpp"

using namespace kovra;

namespace {

// Each test gets a new fixture, so every one starts with its own model, an empty navigation
// history and an unlocked shell. Tests press the real buttons and rows, then read the result back
// from the model or the widgets.
class Frame : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::qtApp();
        // The tests read the modal state straight after a click, without waiting on the event
        // loop, so no closing animation may still be running.
        Motion::setAnimated(false);
        window.resize(1200, 800);
        host = new ModalHost(&window);
        sidebar = new SidebarView(model, &window);
        auto* row = new QHBoxLayout(&window);
        row->addWidget(sidebar);
        row->addStretch(1);
        // Navigation from the sidebar is ignored unless the shell is unlocked, so tests of the
        // locked case set that state themselves.
        model.shell().setState(AuthSession::State::unlocked);
        // A child widget's isVisible() is true only when its window is shown too; the update
        // button checks depend on this.
        window.show();
    }
    // Returns every selected row, not just the first, so comparing with a one-item list also
    // proves that no second row is highlighted.
    QStringList selectedDestinations() const
    {
        QStringList labels;
        for (auto* row : sidebar->rows())
            if (row->isSelected()) labels << row->text();
        return labels;
    }

    // Members are built in this order and destroyed in reverse. The application must exist before
    // the QWidget below is constructed, and the model must outlive the window, which deletes the
    // sidebar that refers to it.
    QApplication& app = test::qtApp();
    FrameModel model;
    QWidget window;
    // Both pointers are children of the window, which deletes them; the fixture must not.
    ModalHost* host = nullptr;
    SidebarView* sidebar = nullptr;
};

} // namespace

TEST_F(Frame, SidebarSelectsTheDestinationOfThePathAndItsSubpaths)
{
    struct Case {
        const char* path;
        const char* selected; // "" when none
    };
    // Matching goes by whole path segments: "/vantri-support/feedback" begins with the text
    // "/vantri" but selects only Vantri Support. A query is not stripped either, so "/swap?x=1"
    // selects nothing while "/swap/history" selects Swap.
    const Case cases[] = {
        {"/vantri", "Vantri"},
        {"/vantri/positions", "Vantri"},
        {"/vantri/strategy/s1", "Vantri"},
        {"/vantri-support/feedback", "Vantri Support"},
        {"/vantri-support/support", "Vantri Support"},
        {"/settings/networks", "Settings"},
        {"/settings/networks/edit/56", "Settings"},
        {"/release-pool/my-stakes", "Release Pool"},
        {"/wallet/tx/0xabc", "Wallet"},
        {"/wallet", "Wallet"},
        {"/swap?x=1", ""},
        {"/swap/history", "Swap"},
        {"/explorer", ""},
        {"/p2p", ""},
    };
    for (const auto& c : cases) {
        model.navigator().go(c.path);
        // An empty list is the expectation for "", meaning that the previous case's highlight must
        // have been cleared.
        QStringList expected;
        if (*c.selected) expected << c.selected;
        EXPECT_EQ(selectedDestinations(), expected) << c.path;
    }
}

TEST_F(Frame, PressingADestinationNavigatesOnlyWhileUnlocked)
{
    // Rows are looked up by their base path, but pressing one opens a page inside the section,
    // here the address book.
    QTest::mouseClick(sidebar->row("/settings"), Qt::LeftButton);
    EXPECT_EQ(model.navigator().path(), "/settings/address-book");
    EXPECT_EQ(selectedDestinations(), QStringList{"Settings"});
    EXPECT_EQ(model.navigator().history().size(), 1);

    QTest::mouseClick(sidebar->row("/vantri-support"), Qt::LeftButton);
    EXPECT_EQ(model.navigator().path(), "/vantri-support/support");

    // The history stays at the two entries made above, so the refused press neither moves the
    // route nor records a visit.
    model.shell().setState(AuthSession::State::locked);
    QTest::mouseClick(sidebar->row("/wallet"), Qt::LeftButton);
    EXPECT_EQ(model.navigator().path(), "/vantri-support/support");
    EXPECT_EQ(model.navigator().history().size(), 2);
}

TEST_F(Frame, UpdateButtonFollowsTheUpdaterStatus)
{
    struct Case {
        UpdateStatus status;
        bool shown;
        const char* label;
        bool enabled;
    };
    // The label and enabled state are checked for hidden statuses as well: the button falls back
    // to an enabled "Update", so nothing of "Updating" or "Restart" is left over when it appears
    // again.
    const Case cases[] = {
        {UpdateStatus::available, true, "Update", true},
        {UpdateStatus::downloading, true, "Updating", false},
        // Downloaded, the update waits for a restart (as the updates page says): the button makes it.
        {UpdateStatus::downloaded, true, "Restart", true},
        {UpdateStatus::idle, false, "Update", true},
        {UpdateStatus::unsupported, false, "Update", true},
        {UpdateStatus::checking, false, "Update", true},
        {UpdateStatus::notAvailable, false, "Update", true},
        {UpdateStatus::error, false, "Update", true},
    };
    int installs = 0;
    model.installAndRestart = [&] { ++installs; };
    for (const auto& c : cases) {
        model.setUpdateStatus(c.status);
        auto* button = sidebar->updateButton();
        EXPECT_EQ(button->isVisible(), c.shown) << c.label;
        EXPECT_EQ(button->text(), c.label);
        EXPECT_EQ(button->isEnabled(), c.enabled) << c.label;
        EXPECT_EQ(SidebarView::updateLabel(c.status), c.label);
    }
    // The loop ended on a status that hides the button, so it is brought back before being
    // pressed. The press during the download must not count, as the button is disabled then:
    // installs goes 1, 1, 2 over the three presses.
    model.setUpdateStatus(UpdateStatus::available);
    QTest::mouseClick(sidebar->updateButton(), Qt::LeftButton);
    model.setUpdateStatus(UpdateStatus::downloading);
    QTest::mouseClick(sidebar->updateButton(), Qt::LeftButton);
    EXPECT_EQ(installs, 1);
    model.setUpdateStatus(UpdateStatus::downloaded);
    QTest::mouseClick(sidebar->updateButton(), Qt::LeftButton);
    EXPECT_EQ(installs, 2) << "the restart the updates page asks for";
}

TEST_F(Frame, AddAccountIsPrimaryUntilThereIsAnAccount)
{
    EXPECT_EQ(sidebar->addAccountButton()->kind(), Button::Kind::primary);
    EXPECT_EQ(sidebar->addAccountButton()->look(), Button::primaryLook(true, false));
    // The same button object has to change its kind and look as soon as the key is set, with no
    // rebuilding of the sidebar.
    model.setPublicKey("0x52908400098527886E0F7030069857D2E4169EE7");
    EXPECT_EQ(sidebar->addAccountButton()->kind(), Button::Kind::secondary);
    EXPECT_EQ(sidebar->addAccountButton()->look(), Button::secondaryLook(true, false));
}

TEST_F(Frame, LockWalletLocksOnlyAnUnlockedSession)
{
    // The fixture is unlocked here and the test assigns lockSession only below, so this press must
    // pass without that callback.
    QTest::mouseClick(sidebar->lockButton(), Qt::LeftButton); // no session: nothing
    int locks = 0;
    model.lockSession = [&] { ++locks; };
    model.shell().setState(AuthSession::State::locked);
    QTest::mouseClick(sidebar->lockButton(), Qt::LeftButton);
    EXPECT_EQ(locks, 0);
    model.shell().setState(AuthSession::State::unlocked);
    QTest::mouseClick(sidebar->lockButton(), Qt::LeftButton);
    EXPECT_EQ(locks, 1);
}

TEST_F(Frame, AddWalletDialogClosesThenNavigates)
{
    // Gives the later back() a known page to return to.
    model.navigator().go("/swap");
    QTest::mouseClick(sidebar->addAccountButton(), Qt::LeftButton);
    ASSERT_TRUE(host->isShowingModal());
    auto* dialog = qobject_cast<AddWalletDialog*>(host->topContent());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->width(), Theme::ipx(420));

    QTest::mouseClick(dialog->createButton(), Qt::LeftButton);
    EXPECT_FALSE(host->isShowingModal());
    // The host and the sheet each report whether the dialog is open, and both must agree that it
    // has closed.
    EXPECT_FALSE(sidebar->addWalletSheet()->isPresented());
    EXPECT_EQ(model.navigator().path(), "/wallet/create-account");
    // One step back reaches "/swap", so opening and closing the dialog left no history entry of
    // its own.
    model.navigator().back();
    EXPECT_EQ(model.navigator().path(), "/swap");

    // The back arrow only closes; while locked the dialog still closes but goes nowhere.
    QTest::mouseClick(sidebar->addAccountButton(), Qt::LeftButton);
    // Fetched again for each opening, since the pointer from a closed dialog may no longer be
    // valid.
    dialog = qobject_cast<AddWalletDialog*>(host->topContent());
    QTest::mouseClick(dialog->backButton(), Qt::LeftButton);
    EXPECT_FALSE(host->isShowingModal());
    EXPECT_EQ(model.navigator().path(), "/swap");

    model.shell().setState(AuthSession::State::locked);
    QTest::mouseClick(sidebar->addAccountButton(), Qt::LeftButton);
    dialog = qobject_cast<AddWalletDialog*>(host->topContent());
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(dialog->importButton(), Qt::LeftButton);
    EXPECT_FALSE(host->isShowingModal());
    EXPECT_EQ(model.navigator().path(), "/swap");
}

// The frame keeps no copy of the shell's state: what the shell holds, set before the frame was
// made or by anyone after, is what the frame reads, already current when it is announced.
TEST(FrameOverTheShell, ReadsTheLockStateAndRouteTheShellHolds)
{
    // This test does not use the fixture, so it has to create the application itself.
    test::qtApp();
    using State = AuthSession::State;
    ShellState shell;
    int stale = 0;
    const FrameModel* reading = nullptr;
    // A listener the shell tells before the frame: the frame already reads the new state.
    QObject::connect(&shell, &ShellState::stateChanged, [&] {
        // Qt calls slots in the order they were connected, and the frame is constructed after this
        // connection. A frame that copied the state in its own slot would still hold the old value
        // here and raise the count. The null check covers the time before the frame exists.
        if (reading && reading->isUnlocked() != shell.isUnlocked()) ++stale;
    });
    shell.setState(State::unlocked);
    shell.go(QStringLiteral("/swap"));
    FrameModel frame(shell);
    reading = &frame;
    EXPECT_TRUE(frame.isUnlocked());
    // Compares addresses: the frame must hand out the shell's own navigator, not one with an equal
    // path.
    EXPECT_EQ(&frame.navigator(), &shell.navigator());
    EXPECT_EQ(frame.navigator().path(), "/swap");

    int announced = 0;
    QObject::connect(&frame, &FrameModel::changed, [&] {
        ++announced;
        if (frame.isUnlocked() != shell.isUnlocked()) ++stale;
    });
    // Each state differs from the one before it, starting from unlocked, so five calls give five
    // announcements. Only unlocked counts as such; loading and unavailable are treated like
    // locked.
    const State states[] = {State::locked, State::unlocked, State::noAccount, State::unavailable, State::loading};
    for (State state : states) {
        shell.setState(state);
        EXPECT_EQ(frame.isUnlocked(), state == State::unlocked);
    }
    EXPECT_EQ(announced, 5);
    EXPECT_EQ(stale, 0);

    // The frame navigates the shell's route, only while the shell says unlocked.
    frame.navigate(QStringLiteral("/wallet"));
    // The loop ended in the loading state, so this navigation is refused.
    EXPECT_EQ(shell.path(), "/swap");
    shell.setState(State::unlocked);
    frame.navigate(QStringLiteral("/wallet"));
    EXPECT_EQ(shell.path(), "/wallet");
    // Two more than the 5 above: one for unlocking and one for the route change, leaving none for
    // the refused navigation.
    EXPECT_EQ(announced, 7);
}

TEST(SectionLayouts, SettingsEntryOfEveryPath)
{
    struct Case {
        const char* path;
        const char* id;
    };
    // The more specific entry wins: "/settings/rewards/eligibility" has its own id although it
    // lies under "/settings/rewards". Ids cannot be derived from the path, as
    // "/settings/rewards/dadi" gives "rewards-kgen". Edit pages keep their parent's entry, and an
    // unrecognised path gives "settings".
    const Case cases[] = {
        {"/settings/address-book", "address-book"},
        {"/settings/address-book/edit", "address-book"},
        {"/settings/address-book/edit/c1", "address-book"},
        {"/settings/networks", "networks"},
        {"/settings/networks/edit/56", "networks"},
        {"/settings/private-key", "private-key"},
        {"/settings/recovery-phrase", "recovery-phrase"},
        {"/settings/rewards/eligibility", "rewards-eligibility"},
        {"/settings/rewards/dadi", "rewards-kgen"},
        {"/settings/rewards", "rewards"},
        {"/settings/help", "help"},
        {"/settings/live-fee-counter", "live-fee-counter"},
        {"/settings/updates", "updates"},
        {"/settings/unknown", "settings"},
        {"/settings/", "settings"},
    };
    for (const auto& c : cases) EXPECT_EQ(SettingsLayoutView::activeId(c.path), c.id) << c.path;

    EXPECT_EQ(SupportLayoutView::activeId("/vantri-support/feedback"), "feedback");
    EXPECT_EQ(SupportLayoutView::activeId("/vantri-support/support"), "support");
    // Unlike the settings, the support section falls back to one of its real entries.
    EXPECT_EQ(SupportLayoutView::activeId("/vantri-support/other"), "support");
}

TEST(SectionLayouts, UpdateBadgeOfEveryStatus)
{
    using Badge = NavRow::Badge;
    // Only the two statuses that wait for the user carry a badge, the same two for which the
    // sidebar button is both shown and enabled.
    const std::pair<UpdateStatus, std::optional<Badge>> cases[] = {
        {UpdateStatus::available, Badge{"New", Theme::orange()}},
        {UpdateStatus::downloaded, Badge{"Ready", Theme::green()}},
        {UpdateStatus::downloading, std::nullopt},
        {UpdateStatus::idle, std::nullopt},
        {UpdateStatus::checking, std::nullopt},
        {UpdateStatus::notAvailable, std::nullopt},
        {UpdateStatus::unsupported, std::nullopt},
        {UpdateStatus::error, std::nullopt},
    };
    for (const auto& [status, badge] : cases) EXPECT_EQ(SettingsLayoutView::updateBadge(status), badge);
}

TEST_F(Frame, SettingsFrameHighlightsFollowsTheUpdaterAndNavigates)
{
    // Built before the route changes, so the highlight below must come from following the model
    // rather than from construction.
    SettingsLayoutView settings(model);
    model.navigator().go("/settings/rewards/dadi");
    EXPECT_EQ(settings.activeId(), "rewards-kgen");
    QStringList highlighted;
    for (auto* row : settings.rows())
        if (row->isSelected()) highlighted << row->objectName();
    EXPECT_EQ(highlighted, QStringList{"rewards-kgen"});

    model.setUpdateStatus(UpdateStatus::available);
    EXPECT_EQ(settings.row("updates")->badge()->text, "New");
    model.setUpdateStatus(UpdateStatus::downloading);
    EXPECT_FALSE(settings.row("updates")->badge());
    // The sidebar and the settings frame share one model, so a single status change has to reach
    // both.
    EXPECT_EQ(sidebar->updateButton()->text(), "Updating");
    model.setUpdateStatus(UpdateStatus::downloaded);
    EXPECT_EQ(settings.row("updates")->badge()->text, "Ready");

    // Shown only now: the highlight and badges above had to be right while the view was still
    // hidden.
    settings.show();
    auto before = model.navigator().history().size();
    settings.row("rewards-kgen")->click(); // the highlighted entry navigates again
    EXPECT_EQ(model.navigator().history().size(), before + 1);
    settings.row("networks")->click();
    EXPECT_EQ(model.navigator().path(), "/settings/networks");
    EXPECT_EQ(settings.activeId(), "networks");

    // The entries obey the same lock rule as the sidebar, so the route stays on networks.
    model.shell().setState(AuthSession::State::locked);
    settings.row("help")->click();
    EXPECT_EQ(model.navigator().path(), "/settings/networks");
}

TEST_F(Frame, SupportFrameHighlightsFeedbackOnlyOnItsPath)
{
    SupportLayoutView support(model);
    model.navigator().go("/vantri-support/feedback");
    EXPECT_TRUE(support.row("feedback")->isSelected());
    EXPECT_FALSE(support.row("support")->isSelected());
    // The highlight moves because the press changes the route; the test never selects a row
    // directly.
    support.row("support")->click();
    EXPECT_EQ(model.navigator().path(), "/vantri-support/support");
    EXPECT_TRUE(support.row("support")->isSelected());
}
