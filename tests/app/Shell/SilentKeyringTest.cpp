// A keyring that never answers (a Secret Service on a private bus that takes every call and
// replies to none): the window and its splash show at once, storage opens off the main thread,
// the "storage unavailable" card follows once the keychain's bound has passed, and the real
// program still ends on SIGTERM and SIGINT.
#include "SilentSecretService.hpp" // GLib's headers before Qt's keywords

#include <optional>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QLabel>
#include <QMainWindow>
#include <QProcess>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

#include "App/AppModel.hpp"
#include "App/AppModelShell.hpp"
#include "Shell/WindowContent.hpp"
#include "Kit/Button.hpp"
#include "Kit/ModalHost.hpp"
#include "Kit/Motion.hpp"
#include "QtTestApp.hpp"
#include "Storage/SystemKeychain.hpp"
#include "Storage/UserDefaults.hpp"
#include "TestSupport.hpp"
#include "Views/Onboarding/RootView.hpp"
#include "Views/Onboarding/WelcomeViews.hpp"

using namespace kovra;

namespace {

// The bus and the silent service for the whole program, set up before libsecret first looks for
// the session bus (it keeps the first one it finds).
struct SilentKeyring {
    test::PrivateSessionBus bus;
    bool pointed = ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1) == 0;
    test::SilentSecretService service{bus.address()};
};
const SilentKeyring& silentKeyring()
{
    static SilentKeyring keyring;
    EXPECT_TRUE(keyring.pointed && keyring.service.owned());
    return keyring;
}
const test::PrivateSessionBus& silentBus() { return silentKeyring().bus; }

QStringList shownTexts(QWidget* view)
{
    QStringList texts;
    for (auto* label : view->findChildren<QLabel*>())
        if (label->isVisibleTo(view)) texts << label->text();
    return texts;
}

} // namespace

TEST(SilentKeyring, TheWindowDrawsAtOnceAndStorageUnavailableFollowsTheBound)
{
    ASSERT_FALSE(silentBus().address().empty());
    test::qtApp();
    Motion::setAnimated(false);
    test::TempDir home;
    test::ScopedEnv state{"XDG_STATE_HOME", (home / "state").c_str()};
    test::ScopedEnv config{"XDG_CONFIG_HOME", (home / "config").c_str()};
    auto defaults = std::make_shared<UserDefaults>(home / "user-defaults.json");
    AppModel::Environment environment;
    environment.defaults = defaults;
    auto keychain = std::make_shared<SystemKeychain>(
        SystemKeychain::Bounds{std::chrono::milliseconds(1000), std::chrono::milliseconds(1000)});
    auto model = AppModel::create(home / "data", keychain, environment);
    AppModelShell shell(*model);
    QMainWindow window;
    auto& wiring = WindowContent::install(*model, window);
    window.resize(1200, 820);
    window.show();

    QElapsedTimer clock;
    clock.start();
    shell.openStorage([&] { shell.loadSession(); });
    // Held for the keychain, it would take its 1 s bound at least.
    EXPECT_LT(clock.elapsed(), 500) << "opening storage does not hold the main thread";
    // The data folder holds nothing: the welcome screen is there at once, the unavailable card follows.
    EXPECT_EQ(wiring.root().shownScreen(), RootScreen::welcome);
    // The event loop keeps running while the keychain does not answer.
    std::optional<bool> openingAtTheTick;
    QTimer::singleShot(0, [&] { openingAtTheTick = model->isOpeningStorage(); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return openingAtTheTick.has_value(); }, 10'000));
    EXPECT_TRUE(*openingAtTheTick);

    ASSERT_TRUE(QTest::qWaitFor([&] { return wiring.root().shownScreen() == RootScreen::unavailable; }, 10'000));
    auto* card = qobject_cast<StorageUnavailableView*>(wiring.root().screen());
    ASSERT_TRUE(card);
    QStringList texts = shownTexts(card);
    EXPECT_TRUE(texts.contains("Wallet storage unavailable")) << texts.join("|").toStdString();
    EXPECT_TRUE(texts.contains("Kovra could not open its secure storage in the system keyring, so no wallet can be "
                               "opened or created. Make sure a keyring such as GNOME Keyring is running and unlocked "
                               "(answer its password prompt if it shows one), then try again."))
        << texts.join("|").toStdString();
    EXPECT_TRUE(texts.contains("Details: The keychain did not answer in time. (-1001)")) << texts.join("|").toStdString();

    // Trying again opens the stores again, off the main thread; the keyring still does not answer.
    ASSERT_EQ(card->retryButton()->text(), "Try Again");
    QTest::mouseClick(card->retryButton(), Qt::LeftButton);
    EXPECT_EQ(card->retryButton()->text(), "Checking...");
    EXPECT_TRUE(model->isOpeningStorage());
    ASSERT_TRUE(QTest::qWaitFor([&] { return card->retryButton()->text() == "Try Again"; }, 10'000));
    EXPECT_EQ(wiring.root().shownScreen(), RootScreen::unavailable);
    EXPECT_FALSE(model->hub().session());

    window.close();
    delete window.takeCentralWidget();
    QThreadPool::globalInstance()->waitForDone();
}

namespace {

// The real program over the silent keyring, with a data folder of its own.
struct Program {
    test::TempDir home;
    QProcess process;

    void start()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromStdString(silentBus().address()));
        env.insert("KOVRA_USER_DATA_DIR", QString::fromStdString((home / "data").string()));
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString((home / "runtime").string()));
        env.insert("XDG_STATE_HOME", QString::fromStdString((home / "state").string()));
        env.insert("XDG_CONFIG_HOME", QString::fromStdString((home / "config").string()));
        env.insert("KOVRA_SHELL_TRACE", QString::fromStdString((home / "trace").string()));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.remove("KOVRA_USE_KEYCHAIN_FALLBACK");
        std::filesystem::create_directories(home / "runtime");
        std::filesystem::permissions(home / "runtime", std::filesystem::perms::owner_all);
        process.setProcessEnvironment(env);
        process.start(KOVRA_EXECUTABLE, {});
    }
    bool traced(const std::string& line) const
    {
        return test::readFile(home / "trace").find(line + "\n") != std::string::npos;
    }
    // Milliseconds until the process ended after the signal; -1 when it did not within 12 s.
    qint64 endWith(int signal)
    {
        QElapsedTimer clock;
        clock.start();
        ::kill(static_cast<pid_t>(process.processId()), signal);
        if (!process.waitForFinished(12'000)) {
            process.kill();
            process.waitForFinished(5000);
            return -1;
        }
        return clock.elapsed();
    }
};

} // namespace

TEST(SilentKeyring, TheProgramRunsAndEndsOnSignalsWhileTheKeyringDoesNotAnswer)
{
    ASSERT_FALSE(silentBus().address().empty());
    test::qtApp();
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGINT");
        Program program;
        const int taken = silentKeyring().service.callsTaken();
        program.start();
        // "ready" is written on the first turn of the event loop, after the window was shown.
        ASSERT_TRUE(QTest::qWaitFor([&] { return program.traced("ready"); }, 30'000))
            << test::readFile(program.home / "trace");
        // The storage opening is waiting on the keyring once the keyring has taken its call.
        ASSERT_TRUE(QTest::qWaitFor([&] { return silentKeyring().service.callsTaken() > taken; }, 30'000));
        qint64 took = program.endWith(signal);
        EXPECT_GE(took, 0) << "the program did not end";
        // Well inside the keyring's own 15 s bound on an answer, with room for a loaded machine.
        EXPECT_LT(took, 8000);
        EXPECT_TRUE(program.traced("quit")) << "it ended through its normal quit";
    }
}
