/*
 * Starts a real AppDelegate on Qt's offscreen platform and checks windows, menus, tray entries,
 * links and background runs through recording fakes for the model and the services. The fixture's
 * launch() fills the delegate's Environment with callbacks that count or log into the fixture, and
 * the tests then read those records. Time matters throughout: what is checked directly after
 * launch() happened before the first paint, and what is checked through eventually() needed events
 * to run. Tests that launch several times put fresh fakes in place before each launch.
 */
#include <gtest/gtest.h>

#include <fstream>

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include "Shell/AboutBox.hpp"
#include "Shell/AppDelegate.hpp"
#include "Shell/MainWindow.hpp"
#include "App/WindowState.hpp"
#include "Kit/Button.hpp"
#include "Kit/Theme.hpp"
#include "QtTestApp.hpp"
#include "ShellFakes.hpp"
#include "TestSupport.hpp"
#include "EventuallyTrue.hpp"

using namespace kovra;
using kovra::test::FakeModel;
using kovra::test::FakeServices;

namespace {

// Every argument list starts with the executable's path, as a real argument vector does, both at
// launch and in requests from a second instance.
const std::string exe = "/usr/bin/kovra";

// Members are destroyed in reverse order, so the delegate, declared last, goes before the model,
// the services and the records that its callbacks write to.
class Delegate : public ::testing::Test {
protected:
    QApplication& app = test::qtApp();
    test::TempDir dir;
    // Points the data folder into the temporary directory. The tests on the window's frame rely on
    // it: they write and read the state file under dir / "data".
    test::ScopedEnv data{"KOVRA_USER_DATA_DIR", (dir / "data").c_str()};
    test::ScopedEnv runtime{"XDG_RUNTIME_DIR", dir.path().c_str()};
    FakeModel model;
    // Handed out by makeServices when the delegate asks, so a test that wants fresh services has
    // to replace this pointer before it calls launch().
    std::shared_ptr<FakeServices> services = std::make_shared<FakeServices>();
    std::vector<std::string> logLines;
    int terminations = 0;
    int servicesBuilt = 0;
    // With both flags false a background run goes ahead. It is refused when the login item is
    // supported while the agent is not installed, so tests that turn on the first flag for a run
    // turn on the second as well.
    bool loginItemSupported = false;
    bool agentInstalled = false;
    // When set, launch() leaves the trayAvailable callback empty, and the delegate's own check is
    // used instead of the counting one.
    bool realTrayCheck = false;
    int trayChecks = 0;
    int themeFinished = 0;
    // The look's steps in their order: "fonts" (awaited), "root view", "style sheet".
    std::vector<std::string> lookSteps;
    bool windowBeforeFonts = false;
    // The field belongs to the window's root view; the guarded pointer turns null when that view
    // is deleted, for example by a second launch.
    QPointer<QLineEdit> field;
    std::unique_ptr<AppDelegate> delegate;

    ~Delegate() override
    {
        // The Environment's callbacks capture the fixture, so the delegate goes first and the
        // remaining events run while all the members they may touch still exist.
        delegate.reset();
        QApplication::processEvents();
    }

    void launch(bool backgroundRun = false, std::vector<std::string> arguments = {exe})
    {
        delegate.reset(); // its listener goes before the next one starts
        AppDelegate::Environment environment;
        // Counts the calls and returns the same shared object, so a test can tell that a refused
        // run never built its services.
        environment.makeServices = [this] {
            ++servicesBuilt;
            return services;
        };
        // Replaces the wallet's screens with one line edit, which is enough for the focus, edit
        // menu and scrolling tests.
        environment.makeRootView = [this](QMainWindow&) {
            lookSteps.emplace_back("root view");
            auto* root = new QWidget;
            auto* column = new QVBoxLayout(root);
            field = new QLineEdit(QStringLiteral("some text"), root);
            column->addWidget(field);
            return root;
        };
        environment.loginItemSupported = [this] { return loginItemSupported; };
        environment.launchAgentInstalled = [this] { return agentInstalled; };
        if (!realTrayCheck)
            environment.trayAvailable = [this] {
                ++trayChecks;
                return false;
            };
        environment.finishTheme = [this] {
            ++themeFinished;
            lookSteps.emplace_back("style sheet");
        };
        // Only the first wait looks for a main window, because the later one, before the style
        // sheet, rightly finds the window already there.
        environment.awaitFonts = [this] {
            if (lookSteps.empty())
                for (QWidget* widget : QApplication::topLevelWidgets())
                    if (qobject_cast<MainWindow*>(widget)) windowBeforeFonts = true;
            lookSteps.emplace_back("fonts");
        };
        environment.log = [this](std::string_view line) { logLines.emplace_back(line); };
        environment.terminate = [this] { ++terminations; };
        // The model is shared with the delegate, not copied: tests change its fields after the
        // launch and the delegate acts on the new values.
        delegate = std::make_unique<AppDelegate>(backgroundRun, model, std::move(environment));
        delegate->launch(arguments);
    }

    // False both when no window was ever made, as in a background run, and when it is hidden.
    bool windowVisible() const { return delegate->window() && delegate->window()->isVisible(); }

    // Finds an entry by the exact texts of its menu and its title, and gives null when there is
    // none. Hidden entries are found too, which the Settings cases need.
    QAction* item(const QString& menu, const QString& title) const
    {
        for (QAction* top : delegate->mainMenu()->actions()) {
            if (top->text() != menu) continue;
            for (QAction* action : top->menu()->actions())
                if (action->text() == title) return action;
        }
        return nullptr;
    }

    // The status menu exists even though the fixture reports no tray host, so its entries can be
    // tested without a visible tray icon.
    QStringList statusTitles() const
    {
        QStringList titles;
        for (QAction* action : delegate->statusMenu()->actions()) titles << action->text();
        return titles;
    }

    // Looks the entry up again at each use, since the delegate rebuilds the menu when the window
    // is shown or hidden and an action kept from before may be gone.
    QAction* statusAction(const QString& title) const
    {
        for (QAction* action : delegate->statusMenu()->actions())
            if (action->text() == title) return action;
        return nullptr;
    }
};

} // namespace

TEST_F(Delegate, AWindowRunShowsTheWindowAndStartsTheUpdateLoop)
{
    launch();
    EXPECT_EQ(logLines, std::vector<std::string>{"launched"});
    EXPECT_EQ(terminations, 0);
    EXPECT_EQ(model.loads, 1);
    ASSERT_TRUE(windowVisible());
    MainWindow* window = delegate->window();
    EXPECT_EQ(window->windowTitle(), "Kovra");
    EXPECT_EQ(window->size(), QSize(1200, 800));
    EXPECT_EQ(window->minimumSize(), QSize(900, 600));
    EXPECT_EQ(window->palette().color(QPalette::Window), QColor(8, 9, 14));
    EXPECT_EQ(window->menuBar(), delegate->mainMenu());
    // Holds because no events have run since launch() returned, so the window has not painted yet.
    EXPECT_EQ(services->count("startSyncLoop"), 0) << "the first check waits for the first frame";
    ASSERT_TRUE(test::eventually([&] { return services->count("startSyncLoop") == 1; }));
    EXPECT_EQ(servicesBuilt, 1);
    EXPECT_TRUE(services->runs.empty());
    // Qt would otherwise quit when the last window closes, and closing here is meant to leave the
    // application running without one.
    EXPECT_FALSE(QApplication::quitOnLastWindowClosed());

    // Closing only hides the window; the next request shows the same window again.
    QPointer<MainWindow> first = window;
    window->close();
    EXPECT_FALSE(window->isVisible());
    delegate->reopen();
    // The same object, not merely an equal one: the guarded pointer would be null if closing had
    // deleted the window.
    EXPECT_EQ(delegate->window(), first.data());
    EXPECT_TRUE(windowVisible());
}

// Asking the bus for a tray host, reading the icon and the style sheet wait until the window has
// drawn its first frame: the first screen does not wait for them. A run without a window dresses
// its tray menu at once.
TEST_F(Delegate, TheTrayAndTheStyleSheetFollowTheFirstPaint)
{
    launch();
    ASSERT_TRUE(windowVisible());
    // Both counters are still zero with the window already visible, as showing only schedules the
    // paint; the checks below let events run.
    EXPECT_EQ(trayChecks, 0) << "the tray was asked for before the first paint";
    EXPECT_EQ(themeFinished, 0) << "the style sheet was set before the first paint";
    ASSERT_TRUE(test::eventually([&] { return trayChecks == 1; }));
    EXPECT_EQ(themeFinished, 1);
    // Later showings ask again at once (a tray host may have appeared); the look is set once.
    delegate->window()->hide();
    delegate->reopen();
    // No events run between reopen() and this line, so the second tray check happened inside the
    // call.
    EXPECT_EQ(trayChecks, 2);
    EXPECT_EQ(themeFinished, 1);

    themeFinished = 0;
    // Login item and agent are both on, which lets the background run go ahead instead of
    // terminating at once.
    loginItemSupported = true;
    agentInstalled = true;
    launch(true);
    // Checked straight after launch(): without a window there is no paint to wait for, so the look
    // is finished within the call.
    EXPECT_EQ(themeFinished, 1);
}

// The fonts may still be registering while the menus are made: the window, and a run without one
// before it dresses its tray menu, wait for them first.
TEST_F(Delegate, TheFontsAreAwaitedBeforeTheWindowOrTheTrayMenu)
{
    launch();
    ASSERT_TRUE(windowVisible());
    EXPECT_NE(delegate->mainMenu(), nullptr);
    ASSERT_TRUE(test::eventually([&] { return themeFinished == 1; }));
    // The fonts are awaited twice, before the root view is made and again before the style sheet.
    // Each step that measures or draws text asks for them itself and does not count on the other
    // having done so.
    EXPECT_EQ(lookSteps, (std::vector<std::string>{"fonts", "root view", "fonts", "style sheet"}));
    EXPECT_FALSE(windowBeforeFonts);

    lookSteps.clear();
    loginItemSupported = true;
    agentInstalled = true;
    launch(true);
    // No "root view" here, as a background run makes no window.
    EXPECT_EQ(lookSteps, (std::vector<std::string>{"fonts", "style sheet"}));
}

TEST_F(Delegate, WithoutATrayHostThereIsNoItemAndNoComplaint)
{
    realTrayCheck = true; // the offscreen platform has no tray
    // Static because a Qt message handler is a plain function pointer: the lambda cannot capture a
    // local variable. It is cleared since a static list would outlast one run of the test.
    static QStringList warnings;
    warnings.clear();
    auto previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        // The offscreen platform's own remark about raising windows is not ours.
        if (type != QtDebugMsg && type != QtInfoMsg && !text.startsWith("This plugin does not support"))
            warnings << text;
    });
    launch();
    delegate->showWindow();
    // Put back before the checks, so that the handler does not stay in place for later tests.
    qInstallMessageHandler(previous);
    EXPECT_EQ(delegate->statusItem(), nullptr);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join("\n").toStdString();
    EXPECT_TRUE(windowVisible());
}

TEST_F(Delegate, HeadlessLaunches)
{
    struct Case {
        const char* name;
        bool loginItemSupported;
        bool agentInstalled;
        bool runs; // false: terminates at once
    };
    const Case cases[] = {
        {"login item on, agent files present", true, true, true},
        {"login item on, agent files missing", true, false, false},
        {"data folder from the environment", false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Assigned into the same object, so the model that the next delegate works on starts with
        // zeroed counters; the services are replaced for the same reason.
        model = FakeModel();
        services = std::make_shared<FakeServices>();
        logLines.clear();
        terminations = 0;
        servicesBuilt = 0;
        loginItemSupported = c.loginItemSupported;
        agentInstalled = c.agentInstalled;
        launch(true);
        EXPECT_EQ(logLines, std::vector<std::string>{"launched (background run)"});
        EXPECT_EQ(delegate->window(), nullptr);
        EXPECT_EQ(delegate->statusItem(), nullptr);
        EXPECT_EQ(services->count("startSyncLoop"), 0);
        // The refusal comes before anything is built: one termination, no services, no session
        // loaded and no menus.
        if (!c.runs) {
            EXPECT_EQ(terminations, 1);
            EXPECT_EQ(servicesBuilt, 0);
            EXPECT_EQ(model.loads, 0);
            EXPECT_EQ(delegate->mainMenu(), nullptr);
            continue;
        }
        EXPECT_EQ(model.loads, 1);
        ASSERT_EQ(services->runs.size(), 1u);
        EXPECT_EQ(services->runs[0]->context, "launch");
        EXPECT_EQ(terminations, 0);
        // A run started at launch ends the application when it finishes, and not before. A run
        // started in an application that is already open does not, as the test on forwarded
        // requests shows.
        services->runs[0]->finish();
        EXPECT_EQ(terminations, 1);
    }
}

TEST_F(Delegate, OpeningTheWindowDuringAHeadlessRunKeepsTheApplicationOpen)
{
    launch(true);
    ASSERT_EQ(services->runs.size(), 1u);
    auto run = services->runs[0];
    // A restart is not allowed during a background run; it becomes possible once a window is
    // visible, and stops again when that window is hidden.
    EXPECT_FALSE(services->restartsWhenReady());
    // A run without a window has its menus from the launch; the window opened later carries them.
    QPointer<QMenuBar> menus = delegate->mainMenu();
    ASSERT_NE(menus, nullptr);
    // Opening the window takes over the run: the run is told to stay open, the delegate lets go of
    // it, and the update loop has begun by the time the call returns.
    delegate->reopen();
    EXPECT_EQ(delegate->window()->menuBar(), menus);
    EXPECT_EQ(logLines.back(), "background run: app opened by the user; staying open");
    EXPECT_EQ(run->stayOpenCalls, 1);
    EXPECT_EQ(delegate->background(), nullptr);
    EXPECT_TRUE(windowVisible());
    EXPECT_EQ(services->count("startSyncLoop"), 1);
    EXPECT_TRUE(services->restartsWhenReady());
    delegate->window()->hide();
    EXPECT_FALSE(services->restartsWhenReady());
    // A copy of the callback that outlives the delegate. It has to notice that the delegate is
    // gone and answer false instead of reaching into a deleted object.
    auto test = services->restartsWhenReady;
    delegate.reset();
    EXPECT_FALSE(test()); // the delegate is gone
}

TEST_F(Delegate, MainMenuStructure)
{
    launch();
    QStringList menus;
    QStringList items;
    for (QAction* top : delegate->mainMenu()->actions()) {
        menus << top->text();
        EXPECT_EQ(top->menu()->title(), top->text());
        for (QAction* action : top->menu()->actions()) {
            // Turns each entry into one line such as "Edit: Redo Ctrl+Shift+Z", with "-" for a
            // separator and "(hidden)" for an entry that exists for its shortcut alone. One
            // comparison then covers order, shortcuts and visibility.
            QString entry = action->isSeparator() ? QStringLiteral("-") : action->text();
            if (!action->shortcut().isEmpty()) entry += " " + action->shortcut().toString(QKeySequence::PortableText);
            if (!action->isVisible()) entry += " (hidden)";
            items << top->text() + ": " + entry;
        }
    }
    EXPECT_EQ(menus, QStringList({"Kovra", "Edit", "View", "Window", "Help"}));
    EXPECT_EQ(items, QStringList({
                         "Kovra: New Account Ctrl+N",
                         "Kovra: Lock Ctrl+L",
                         "Kovra: -",
                         "Kovra: Quit Kovra Ctrl+Q",
                         "Kovra: Settings Ctrl+, (hidden)",
                         "Edit: Undo Ctrl+Z",
                         "Edit: Redo Ctrl+Shift+Z",
                         "Edit: -",
                         "Edit: Cut Ctrl+X",
                         "Edit: Copy Ctrl+C",
                         "Edit: Paste Ctrl+V",
                         "Edit: Select All Ctrl+A",
                         "View: Zoom In Ctrl++",
                         "View: Zoom Out Ctrl+-",
                         "Window: Minimize Ctrl+M",
                         "Window: Close Ctrl+W",
                         "Help: Help Center",
                         "Help: App Updates",
                         "Help: About Kovra",
                     }));
    // The list above shows just the first shortcut of an entry, so the second one is checked by
    // count.
    EXPECT_EQ(item("View", "Zoom In")->shortcuts().size(), 2); // Ctrl+= too
}

TEST_F(Delegate, MenuActions)
{
    struct Case {
        const char* menu;
        const char* item;
        bool unlocked;
        bool session;
        std::vector<QString> routes;
        int locks;
        bool showsWindow;
    };
    // New Account and the Help entries bring up the window even while locked, but their route is
    // followed only when unlocked. Settings and Lock never show the window. Lock needs both an
    // unlocked model and a session: "Lock" unlocked without a session gives zero locks.
    const Case cases[] = {
        {"Kovra", "New Account", true, true, {"/wallet/create-account"}, 0, true},
        {"Kovra", "New Account", false, true, {}, 0, true},
        {"Help", "Help Center", true, true, {"/settings/help"}, 0, true},
        {"Help", "Help Center", false, true, {}, 0, true},
        {"Help", "App Updates", true, true, {"/settings/updates"}, 0, true},
        {"Kovra", "Settings", true, true, {"/settings"}, 0, false},
        {"Kovra", "Settings", false, true, {}, 0, false},
        {"Kovra", "Lock", true, true, {}, 1, false},
        {"Kovra", "Lock", false, true, {}, 0, false},
        {"Kovra", "Lock", true, false, {}, 0, false},
    };
    launch();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.menu) + " / " + c.item + (c.unlocked ? " unlocked" : " locked"));
        model.unlocked = c.unlocked;
        model.session = c.session;
        model.routes.clear();
        model.locks = 0;
        // Hidden before every case, so a visible window afterwards is the work of the triggered
        // entry.
        delegate->window()->hide();
        QAction* action = item(c.menu, c.item);
        ASSERT_NE(action, nullptr);
        action->trigger();
        EXPECT_EQ(model.routes, c.routes);
        EXPECT_EQ(model.locks, c.locks);
        EXPECT_EQ(windowVisible(), c.showsWindow);
    }
}

TEST_F(Delegate, TheHiddenSettingsKeyWorksWhileUnlocked)
{
    launch();
    MainWindow* window = delegate->window();
    QApplication::setActiveWindow(window);
    // Qt delivers a shortcut to the active window, so the key press would be lost if it came
    // earlier.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window, 30'000));
    QTest::keyClick(window, Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_TRUE(model.routes.empty()); // locked: nothing
    model.unlocked = true;
    QTest::keyClick(window, Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_EQ(model.routes, std::vector<QString>{"/settings"});
}

TEST_F(Delegate, ZoomStepsFromTheViewMenu)
{
    launch();
    QAction* out = item("View", "Zoom Out");
    QAction* in = item("View", "Zoom In");
    for (int step = 1; step <= 7; ++step) out->trigger();
    // Each step subtracts 0.1 without rounding: 1.0 after seven steps is 0.30000000000000016,
    // compared exactly. The eighth would give about 0.2 and is held at the lower end, 0.3.
    EXPECT_EQ(model.zoomValue, 0.30000000000000016);
    out->trigger();
    EXPECT_EQ(model.zoomValue, 0.3);
    out->trigger();
    EXPECT_EQ(model.zoomValue, 0.3);
    model.zoomValue = 1.0;
    // Twenty steps of 0.1 from 1.0 reach the upper end, 3.0; one more leaves it there.
    for (int step = 1; step <= 20; ++step) in->trigger();
    EXPECT_EQ(model.zoomValue, 3.0);
    in->trigger();
    EXPECT_EQ(model.zoomValue, 3.0);
}

TEST_F(Delegate, EditItemsGoToTheFieldBeingEdited)
{
    launch();
    ASSERT_TRUE(field);
    // The edit entries act on the widget that has the focus, so the field needs it, in an active
    // window, before the first entry is triggered.
    field->setFocus();
    QApplication::setActiveWindow(delegate->window());
    ASSERT_TRUE(QTest::qWaitForWindowActive(delegate->window(), 30'000));
    item("Edit", "Select All")->trigger();
    EXPECT_EQ(field->selectedText(), "some text");
    item("Edit", "Cut")->trigger();
    EXPECT_EQ(field->text(), "");
    // The cut went through the field's own editing and is therefore on its undo stack; clearing
    // the text by setText() would have left nothing to undo.
    item("Edit", "Undo")->trigger();
    EXPECT_EQ(field->text(), "some text");
}

TEST_F(Delegate, TrayMenuFollowsTheWindow)
{
    launch();
    // Fills the menu for the current state; the middle entry reads "Hide Window" while the window
    // is visible and "Show Window" otherwise.
    delegate->menuNeedsUpdate();
    EXPECT_EQ(statusTitles(), QStringList({"Lock", "Hide Window", "Quit"}));
    statusAction("Hide Window")->trigger();
    QApplication::processEvents();
    EXPECT_FALSE(delegate->window()->isVisible());
    EXPECT_EQ(statusTitles(), QStringList({"Lock", "Show Window", "Quit"})); // rebuilt on hiding
    // Emitted by hand in place of a tray opening its menu. The list is the same afterwards, so
    // refilling does not add the entries a second time.
    emit delegate->statusMenu()->aboutToShow();
    EXPECT_EQ(statusTitles(), QStringList({"Lock", "Show Window", "Quit"}));
    statusAction("Show Window")->trigger();
    QApplication::processEvents();
    EXPECT_TRUE(windowVisible());
    // The main menu owns the shortcuts. The same keys on a second action would make them ambiguous
    // to Qt, and neither would fire.
    for (QAction* action : delegate->statusMenu()->actions()) EXPECT_TRUE(action->shortcut().isEmpty());

    // "Lock" while locked does nothing; while unlocked it locks.
    statusAction("Lock")->trigger();
    EXPECT_EQ(model.locks, 0);
    model.unlocked = true;
    statusAction("Lock")->trigger();
    EXPECT_EQ(model.locks, 1);
}

TEST_F(Delegate, TheAboutBox)
{
    launch();
    auto box = delegate->aboutBox(nullptr);
    EXPECT_EQ(box->windowTitle(), "About Kovra");
    EXPECT_EQ(box->text(), "Kovra");
    EXPECT_EQ(box->informativeText(),
              "Kovra desktop wallet for wallet management, swaps, and Vantri portfolio operations.");
    // One plain button, and the box drawn with the kit: the window's dark colour, wide enough
    // for its sentence on a few lines.
    auto buttons = box->findChildren<QAbstractButton*>();
    ASSERT_EQ(buttons.size(), 1);
    EXPECT_EQ(buttons.front(), box->okButton());
    EXPECT_EQ(box->okButton()->text(), "OK");
    box->show();
    QImage drawn = box->grab().toImage();
    // Four pixels in from the corner lies outside the text and the button, so the pixel shows the
    // box's own background.
    EXPECT_EQ(QColor(drawn.pixel(4, 4)), Theme::background());
    EXPECT_GE(box->width(), 360);
    auto* sentence = box->findChildren<QLabel*>().back();
    // The label wraps, so its height must cover what its text needs at the width it was given, or
    // the last line would be cut off.
    EXPECT_GE(sentence->height(), sentence->heightForWidth(sentence->width()));
    QTest::keyClick(box->okButton(), Qt::Key_Return);
    EXPECT_FALSE(box->isVisible()) << "OK closes it";

    QString seen;
    // Queued before the entry is triggered, because the box runs modally and trigger() does not
    // return until it closes. The timer fires inside that inner event loop, notes the title and
    // closes the box; without it the test would hang.
    QTimer::singleShot(0, [&seen] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            seen = modal->windowTitle();
            modal->close();
        }
    });
    item("Help", "About Kovra")->trigger();
    EXPECT_EQ(seen, "About Kovra");
    EXPECT_TRUE(windowVisible()); // and the application still runs
}

TEST_F(Delegate, SessionHooksReachTheServices)
{
    launch();
    EXPECT_TRUE(model.servicesSet);
    // The model holds the services weakly; locking the pointer gives the very object that
    // makeServices returned.
    EXPECT_EQ(model.services.lock(), services);
    ASSERT_TRUE(model.hooks.startHeartbeat && model.hooks.stopHeartbeat && model.hooks.onPasswordUnlock);

    model.hooks.onPasswordUnlock();
    EXPECT_EQ(services->count("check"), 1);
    model.hooks.startHeartbeat();
    ASSERT_TRUE(services->heartbeatWallets);
    // Set after the heartbeat began, to show that the callback reads the accounts at each call and
    // does not keep the list from the start.
    model.evm = {"0x1"};
    EXPECT_EQ(services->heartbeatWallets(), std::vector<std::string>{"0x1"}); // read afresh
    model.hooks.stopHeartbeat();
    EXPECT_EQ(services->count("stopHeartbeat"), 1);

    model.accountActivated("0xabc");
    EXPECT_EQ(services->touched, std::vector<std::string>{"0xabc"});
    // A sign-up reports all the EVM accounts in one call and asks for a check. That makes two
    // checks with the one from the password unlock, while the single heartbeat is the one started
    // by hand above.
    model.signedUp();
    EXPECT_EQ(services->touchedMany, std::vector<std::vector<std::string>>{{"0x1"}});
    EXPECT_EQ(services->count("check"), 2);
    EXPECT_EQ(services->count("startHeartbeat"), 1); // a sign-up starts no heartbeat

    // Hidden first, so that the visible window afterwards proves the callback showed it; the same
    // is done before openUpdates().
    delegate->window()->hide();
    services->openAnnouncements();
    EXPECT_TRUE(model.announcementsOpen);
    EXPECT_TRUE(windowVisible());

    delegate->window()->hide();
    // Following a route needs an unlocked model; while locked, the window would appear without
    // going to the updates page.
    model.unlocked = true;
    services->openUpdates();
    EXPECT_TRUE(windowVisible());
    EXPECT_EQ(model.routes, std::vector<QString>{"/settings/updates"});
}

TEST_F(Delegate, WithoutASessionNothingIsWired)
{
    // Set before launch(), as the wiring is decided when the storage opening finishes.
    model.session = false;
    launch();
    EXPECT_FALSE(model.servicesSet);
    EXPECT_FALSE(model.hooks.startHeartbeat);
    EXPECT_FALSE(model.accountActivated);
    EXPECT_FALSE(model.signedUp);
    EXPECT_FALSE(services->openAnnouncements);
    EXPECT_TRUE(services->openUpdates); // the update loop and the menus still work
    EXPECT_EQ(model.loads, 1);
    EXPECT_TRUE(windowVisible());
    // Called directly, past the menu: the missing session alone is enough to make it do nothing.
    delegate->lockFromMenu();
    EXPECT_EQ(model.locks, 0);
}

// The window and its splash come before storage: the model opens it off the main thread, and each
// finished attempt (a retry from the window included) loads the session; the session is wired once,
// when it first exists.
TEST_F(Delegate, TheWindowComesFirstAndEachStorageOpeningLoadsTheSession)
{
    // The fake keeps the completion callback instead of calling it, so the test decides when an
    // opening is finished and with what result.
    model.holdOpening = true;
    model.session = false;
    launch();
    EXPECT_TRUE(windowVisible());
    EXPECT_EQ(model.openings, 1);
    EXPECT_EQ(model.loads, 0) << "nothing is read before storage opened";
    ASSERT_TRUE(model.opened);

    // A finished opening loads even without a session, but wires nothing: no hooks and no services
    // are set.
    model.opened(); // the keychain did not answer: no session
    EXPECT_EQ(model.loads, 1);
    EXPECT_FALSE(model.hooks.startHeartbeat);
    EXPECT_FALSE(model.servicesSet);

    model.session = true; // a retry opened it
    model.opened();
    EXPECT_EQ(model.loads, 2);
    ASSERT_TRUE(model.hooks.startHeartbeat);
    EXPECT_TRUE(model.servicesSet);
    // Emptied by the test, so that wiring a second time would show up as a filled hook. The third
    // opening still loads.
    model.hooks = {};
    model.opened();
    EXPECT_FALSE(model.hooks.startHeartbeat) << "wired once";
    EXPECT_EQ(model.loads, 3);
}

// Over a stored wallet the unlock screen shows without storage: storage opens once the window has
// drawn its first frame, once, however often the window is asked for meanwhile, and so does the
// update loop. A first run's screen depends on storage, so its opening is joined at the launch; a
// run without a window has no frame to wait for (and no update loop).
TEST_F(Delegate, StorageAndTheUpdateLoopWaitForTheFirstPaint)
{
    struct Case {
        const char* name;
        bool decidesFirstScreen;
        bool backgroundRun;
        bool waitsForPaint;
    };
    const Case cases[] = {
        {"window, stored wallet", false, false, true},
        {"window, first run", true, false, false},
        {"no window, stored wallet", false, true, false},
    };
    // Both flags are on for the case without a window, which would otherwise terminate before it
    // opened any storage.
    loginItemSupported = true;
    agentInstalled = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        model = FakeModel();
        model.decidesFirstScreen = c.decidesFirstScreen;
        themeFinished = 0;
        services = std::make_shared<FakeServices>();
        launch(c.backgroundRun);
        EXPECT_EQ(services->count("startSyncLoop"), 0) << "the update loop began before the first paint";
        if (c.waitsForPaint) {
            EXPECT_EQ(model.openings, 0) << "storage opened before the first paint";
            EXPECT_EQ(model.loads, 0);
            // Two more requests for the window before it has painted. Each could schedule an
            // opening of its own, but the count further down stays at one.
            delegate->showWindow();
            delegate->reopen();
            ASSERT_TRUE(test::eventually([&] { return model.openings > 0; }));
            EXPECT_TRUE(windowVisible());
        }
        // The look is finished in the same turn as the late opening, and neither comes again.
        ASSERT_TRUE(test::eventually([&] { return themeFinished == 1; }));
        // Checked after events have run, so a second opening that was merely queued would have had
        // its chance to appear.
        EXPECT_EQ(model.openings, 1);
        EXPECT_EQ(model.loads, 1) << "the opening loads the session";
        EXPECT_EQ(services->count("startSyncLoop"), c.backgroundRun ? 0 : 1);
    }
}

TEST_F(Delegate, ForwardedRequests)
{
    struct Case {
        const char* name;
        bool unlocked;
        bool windowHidden;
        bool runActive;
        bool loginItemSupported;
        std::vector<std::string> argv;
        bool windowVisibleAfter;
        std::vector<QString> routes;
        int runs; // "running app" runs started by this request
    };
    const Case cases[] = {
        {"headless request, window hidden", false, true, false, false, {exe, "--background-run"}, false, {}, 1},
        {"headless request, window visible", false, false, false, false, {exe, "--background-run"}, true, {}, 0},
        {"headless request during a run", false, true, true, false, {exe, "--background-run"}, false, {}, 0},
        {"headless request, login item off", false, true, false, true, {exe, "--background-run"}, false, {}, 0},
        {"headless request with a link", true, true, false, false, {exe, "--background-run", "kovra://wallet"}, false, {}, 1},
        {"a flag with a value is no flag", true, true, false, false, {exe, "--background-run=1"}, true, {}, 0},
        {"executable only", true, true, false, false, {exe}, true, {}, 0},
        {"first link only", true, true, false, false, {exe, "kovra://wallet/send", "kovra://swap"}, true, {"/wallet/send"}, 0},
        {"link while locked", false, true, false, false, {exe, "kovra://wallet/send"}, true, {}, 0},
        {"not the link prefix", true, true, false, false, {exe, "kovra:wallet", "KOVRA://wallet"}, true, {}, 0},
        {"bare link", true, true, false, false, {exe, "kovra://"}, true, {"/vantri"}, 0},
        {"a bad first link ends the walk", true, true, false, false, {exe, "kovra://wal let", "kovra://swap"}, true, {}, 0},
        {"links after other arguments", true, true, false, false, {exe, "--verbose", "kovra://vantri/strategy/abc?tab=1#top"}, true, {"/vantri/strategy/abc"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        model = FakeModel();
        services = std::make_shared<FakeServices>();
        loginItemSupported = false;
        launch();
        if (c.windowHidden) delegate->window()->hide();
        // Starts a run for the request under test to meet. It is counted in runsBefore below, so
        // the expected number covers the tested request alone.
        if (c.runActive) delegate->secondInstance({exe, "--background-run"});
        std::size_t runsBefore = services->runs.size();
        model.unlocked = c.unlocked;
        // Changed after the launch, since the delegate asks again at each request: with the login
        // item supported and the agent missing, the request starts no run.
        loginItemSupported = c.loginItemSupported;
        delegate->secondInstance(c.argv);
        EXPECT_EQ(windowVisible(), c.windowVisibleAfter);
        EXPECT_EQ(model.routes, c.routes);
        ASSERT_EQ(static_cast<int>(services->runs.size() - runsBefore), c.runs);
        if (c.runs == 1) {
            auto run = services->runs.back();
            EXPECT_EQ(run->context, "running app");
            run->finish();
            // Unlike a run from the launch, one started in a running application leaves it open
            // when it finishes.
            EXPECT_EQ(terminations, 0); // the application keeps running
            EXPECT_EQ(delegate->background(), run); // kept until replaced or the window opens
        }
    }
}

TEST_F(Delegate, OpenedLinks)
{
    // A link that gives no route leaves a headless run alone; one that does opens the window.
    launch(true);
    // Another scheme and an empty text both give no route, so no window is made and the background
    // run goes on.
    delegate->handleURL("other://wallet/send");
    delegate->handleURL("");
    EXPECT_EQ(delegate->window(), nullptr);
    delegate->handleURL("kovra://wallet/send");
    EXPECT_TRUE(windowVisible());
    EXPECT_TRUE(model.routes.empty()); // locked: dropped, not kept for later
    model.unlocked = true;
    // Repeated slashes are joined and the last one dropped: "/wallet//send/" becomes
    // "/wallet/send". The earlier link, dropped while locked, does not turn up beside it.
    delegate->handleURL("kovra:///wallet//send/");
    EXPECT_EQ(model.routes, std::vector<QString>{"/wallet/send"});
}

TEST_F(Delegate, ALinkGivenAtStartIsFollowedWhenUnlocked)
{
    model.unlocked = true;
    // The unknown flag is passed over and the first link followed; the second link is ignored.
    launch(false, {exe, "--foo", "kovra://wallet/tx/0xabc", "kovra://swap"});
    EXPECT_EQ(model.routes, std::vector<QString>{"/wallet/tx/0xabc"});
}

TEST_F(Delegate, TheWindowReportsFocusAndSavesItsFrame)
{
    {
        // The data folder does not exist yet, and the state file has to be in place before
        // launch() reads the frame from it.
        std::filesystem::create_directories(dir / "data");
        std::ofstream(dir / "data" / "kovra-window-state.json")
            << R"({"bounds":{"x":100,"y":50,"width":1000,"height":700},"theme":"kept"})";
    }
    launch();
    MainWindow* window = delegate->window();
    EXPECT_EQ(window->pos(), QPoint(100, 50));
    EXPECT_EQ(window->size(), QSize(1000, 700));

    QApplication::setActiveWindow(window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window, 30'000));
    // At least once rather than exactly once, because the platform may report activation more than
    // once.
    EXPECT_GE(model.becameKey, 1);
    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other, 30'000));
    EXPECT_GE(model.resignedKey, 1);

    // A move and a resize are both saved as they happen, without the window being closed.
    window->move(140, 60);
    window->resize(1100, 750);
    QApplication::processEvents();
    auto saved = WindowState::load(dir / "data");
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->x, 140);
    EXPECT_EQ(saved->y, 60);
    EXPECT_EQ(saved->width, 1100);
    EXPECT_EQ(saved->height, 750);
    // The file was rewritten, as the new spacing around the colon shows, yet a key that the window
    // does not use is still there.
    EXPECT_NE(test::readFile(dir / "data" / "kovra-window-state.json").find("\"theme\" : \"kept\""), std::string::npos);
    window->resize(300, 200); // below the minimum
    QApplication::processEvents();
    EXPECT_EQ(window->size(), QSize(900, 600));
}

// A screen smaller than the size the screens are laid out for: the window may be as small as the
// screen, never larger, and its content keeps that laid-out size and scrolls.
TEST_F(Delegate, OnASmallScreenTheWindowFitsAndTheContentScrolls)
{
    // The test depends on a platform set up with two screens, the second with 640 by 480
    // available; these checks stop it early if the setup differs.
    ASSERT_EQ(QGuiApplication::screens().size(), 2);
    QScreen* small = QGuiApplication::screens()[1];
    ASSERT_EQ(small->availableGeometry().size(), QSize(640, 480));
    launch();
    ASSERT_TRUE(windowVisible());
    MainWindow* window = delegate->window();
    QScrollArea* area = window->contentArea();
    ASSERT_TRUE(area);
    EXPECT_TRUE(field->isVisibleTo(area));
    // Runs events first so that the layout has settled. A scroll bar whose maximum is above zero
    // means that the content is larger than the visible area in that direction.
    auto scrolls = [&] {
        QApplication::processEvents();
        return std::pair(area->horizontalScrollBar()->maximum() > 0, area->verticalScrollBar()->maximum() > 0);
    };
    window->resize(900, 600);
    EXPECT_EQ(scrolls(), std::pair(false, false)); // the laid-out size: nothing to scroll

    window->windowHandle()->setScreen(small);
    QApplication::processEvents();
    // The least size is the laid-out 900 by 600 cut down to what the screen offers, here 640 by
    // 480, so the request for 300 by 200 ends there.
    EXPECT_EQ(window->minimumSize(), QSize(640, 480));
    window->resize(300, 200);
    QApplication::processEvents();
    EXPECT_EQ(window->size(), QSize(640, 480));
    EXPECT_EQ(scrolls(), std::pair(true, true));
    // With the content larger than the window, the field may start outside the visible part;
    // scrolling must be able to bring it into view.
    area->ensureWidgetVisible(field);
    QApplication::processEvents();
    EXPECT_TRUE(field->visibleRegion().boundingRect().width() > 0);

    // Back on the large screen the least size is the laid-out one again.
    window->windowHandle()->setScreen(QGuiApplication::primaryScreen());
    // The change of screen is handled through events, so the new least size is read after they
    // have run.
    QApplication::processEvents();
    EXPECT_EQ(window->minimumSize(), QSize(900, 600));
}

TEST_F(Delegate, OpeningAtTheSavedFrameWritesNothing)
{
    const std::string stored = R"({"bounds":{"x":100,"y":50,"width":1000,"height":700},"theme":"kept"})";
    std::filesystem::create_directories(dir / "data");
    std::ofstream(dir / "data" / "kovra-window-state.json") << stored;
    launch();
    QApplication::processEvents();
    ASSERT_TRUE(delegate->window()->isVisible());
    // Compared as raw text: a save with the same values would still change the spacing, as the
    // test on saving the frame shows, so even a needless write is noticed.
    EXPECT_EQ(test::readFile(dir / "data" / "kovra-window-state.json"), stored);
}

TEST_F(Delegate, ADamagedWindowStateOpensTheDefaultWindow)
{
    std::filesystem::create_directories(dir / "data");
    // Valid JSON, but a list where an object is expected, so no frame can be read from it and the
    // default size is used.
    std::ofstream(dir / "data" / "kovra-window-state.json") << "[1,2,3]";
    launch();
    EXPECT_EQ(delegate->window()->size(), QSize(1200, 800));
    // A move is normally saved. Here the file could not be understood, so it is left exactly as it
    // was found and not replaced by a new state.
    delegate->window()->move(10, 10);
    QApplication::processEvents();
    EXPECT_EQ(test::readFile(dir / "data" / "kovra-window-state.json"), "[1,2,3]");
}
