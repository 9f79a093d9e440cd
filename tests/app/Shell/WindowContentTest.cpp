// The application model behind the real window content: the onboarding screens, the unlock screen
// and the unlocked layout follow the model's session, and what the screens do lands in the model.
// Storage in a temporary data folder over the Secret Service of a private bus.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QTest>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <thread>

#include "App/AppModel.hpp"
#include "App/AppModelShell.hpp"
#include "Settings/BundleSettings.hpp"
#include "Storage/UserDefaults.hpp"
#include "Shell/WindowContent.hpp"
#include "App/FrameModel.hpp"
#include "Kit/AppLayoutView.hpp"
#include "Kit/Button.hpp"
#include "Kit/Fields.hpp"
#include "Kit/ModalHost.hpp"
#include "Kit/Motion.hpp"
#include "Kit/SidebarView.hpp"
#include "ObservedSecretStore.hpp"
#include "QtTestApp.hpp"
#include "SeedQuiz.hpp"
#include "ShownWidgets.hpp"
#include "Storage/LegacyStorage.hpp"
#include "Storage/MemorySecretStore.hpp"
#include "Storage/SystemKeychain.hpp"
#include "EventuallyTrue.hpp"
#include "TestSupport.hpp"
#include "Views/Onboarding/AuthPasswordField.hpp"
#include "Views/Onboarding/AuthPrimaryButton.hpp"
#include "Views/Onboarding/LoginModel.hpp"
#include "Views/Onboarding/LoginView.hpp"
#include "Views/Onboarding/OnboardingKit.hpp"
#include "Views/Onboarding/RootView.hpp"
#include "Views/Onboarding/SeedModels.hpp"
#include "Views/Onboarding/SignUpViews.hpp"
#include "Views/Onboarding/WelcomeViews.hpp"
#include "Wallet/WalletEngine.hpp"

using namespace kovra;

namespace {

const char* const kPassword = "Wallet#2024";

bool until(const std::function<bool()>& condition)
{
    return QTest::qWaitFor(condition, 30000);
}

class WindowContentTest : public ::testing::Test, protected test::ShownWidgets {
protected:
    const QWidget& shownRoot() const override { return window; }

    void SetUp() override
    {
        Motion::setAnimated(false);
        BundleSettings::reload();
        AppModel::Environment environment;
        environment.defaults = defaults;
        if (inMemory) {
            model = AppModel::open(home / "data", std::make_shared<MemorySecretStore>(), environment);
            content = makeWindowContent(*model, window);
            root = qobject_cast<RootView*>(content);
            ASSERT_TRUE(root);
        } else {
            model = AppModel::open(home / "data", std::make_shared<SystemKeychain>(), environment);
            auto& wiring = WindowContent::install(*model, window);
            content = &wiring.root();
            root = &wiring.root();
            frame = &wiring.frame();
        }
        window.resize(1200, 860);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 30'000));
    }

    void TearDown() override
    {
        window.close();
        delete window.takeCentralWidget();
        QThreadPool::globalInstance()->waitForDone();
    }

    bool unlockedWithEngine()
    {
        return until([&] { return root->shownScreen() == RootScreen::main && model->activeAccount().engine(); })
            && qobject_cast<AppLayoutView*>(root->screen()) && model->shell().state() == AuthSession::State::unlocked
            && model->activeAccount().engine()->networkType() == "EVM";
    }

    // Over an in-memory keychain, built through the window owner's one call.
    bool inMemory = false;
    QApplication& app = test::qtApp();
    // The model's log, settings and bundle settings live in this home.
    test::TempDir home;
    test::ScopedEnv state{"XDG_STATE_HOME", (home / "state").c_str()};
    test::ScopedEnv config{"XDG_CONFIG_HOME", (home / "config").c_str()};
    test::ScopedBundleFile bundle{KOVRA_BUNDLE_FILE};
    std::shared_ptr<UserDefaults> defaults = std::make_shared<UserDefaults>(home / "user-defaults.json");
    std::unique_ptr<AppModel> model;
    QMainWindow window;
    QWidget* content = nullptr;
    RootView* root = nullptr;
    FrameModel* frame = nullptr;
};

class InMemoryWindowContent : public WindowContentTest {
protected:
    InMemoryWindowContent() { inMemory = true; }
};

} // namespace

TEST_F(WindowContentTest, CreateLockAndUnlockThroughTheModel)
{
    // The window owns the content and the one modal host, as its direct children.
    EXPECT_EQ(window.centralWidget(), content);
    ASSERT_TRUE(ModalHost::of(content));
    EXPECT_EQ(ModalHost::of(content)->parentWidget(), &window);
    EXPECT_EQ(root->findChildren<ModalHost*>().size(), 0);

    int signedUp = 0;
    bool engineAtSignUp = false;
    QObject::connect(&model->shell(), &ShellState::signedUp, [&] {
        ++signedUp;
        engineAtSignUp = model->activeAccount().engine() != nullptr;
    });
    model->hub().session()->load();
    ASSERT_TRUE(until([&] { return root->shownScreen() == RootScreen::welcome; }));
    EXPECT_EQ(model->shell().state(), AuthSession::State::noAccount);

    // The screens' choice of flow is the model's.
    click("Create New Wallet");
    ASSERT_EQ(root->shownScreen(), RootScreen::signUp);
    EXPECT_EQ(model->shell().authScreen(), AuthScreen::signUp(SignUpMode::create));

    auto fields = visible<PasswordField>();
    ASSERT_EQ(fields.size(), 2);
    type(fields[0]->edit(), kPassword);
    type(fields[1]->edit(), kPassword);
    click("Continue");
    auto* backup = root->findChild<BackupSeedStep*>();
    ASSERT_TRUE(backup);
    click("Reveal seed phrase");
    QStringList words = backup->shownWords();
    ASSERT_EQ(words.size(), 12);
    click("I've Written It Down");
    for (int round = 0; round < 3; ++round) {
        QTest::qWait(0);
        const int position = test::askedWordPosition(visible<QLabel>());
        ASSERT_GE(position, 1);
        ASSERT_LE(position, words.size());
        click(words[position - 1]);
    }

    // The session's report reached the model, which activated the new account's engine before
    // its sign-up hook ran; the frame shows that account.
    ASSERT_TRUE(unlockedWithEngine());
    ASSERT_TRUE(until([&] { return signedUp == 1; }));
    EXPECT_TRUE(engineAtSignUp);
    ASSERT_TRUE(model->activeAccount().account());
    EXPECT_EQ(model->activeAccount().account()->type, "EVM");
    EXPECT_TRUE(frame->isUnlocked());
    EXPECT_EQ(frame->publicKey().toStdString(), model->activeAccount().publicKey().value_or("-"));
    // One route history: the frame's navigator is the model's.
    EXPECT_EQ(&frame->navigator(), &model->shell().navigator());

    // An alert raised on the model shows in the window; OK clears it in the model.
    model->shell().raiseAlert("Heads up", "Shown over the layout.");
    ASSERT_TRUE(showsText("Shown over the layout."));
    EXPECT_FALSE(findButton("Try Again"));
    click("OK");
    EXPECT_FALSE(model->shell().alert());
    // One with an action: its button closes the alert and runs the action, once; OK only closes.
    int ran = 0;
    model->shell().setAlert(Alert::make("Earlier Data Not Imported", "Not read.", "Try Again", [&] { ++ran; }));
    ASSERT_TRUE(showsText("Not read."));
    click("Try Again");
    EXPECT_EQ(ran, 1);
    EXPECT_FALSE(model->shell().alert());
    model->shell().setAlert(Alert::make("Earlier Data Not Imported", "Not read.", "Try Again", [&] { ++ran; }));
    ASSERT_TRUE(showsText("Not read."));
    click("OK");
    EXPECT_EQ(ran, 1);
    EXPECT_FALSE(model->shell().alert());

    // The frame's lock goes through the session; the model drops the engine.
    ASSERT_TRUE(frame->lockSession);
    frame->lockSession();
    ASSERT_TRUE(until([&] { return root->shownScreen() == RootScreen::login; }));
    EXPECT_EQ(model->shell().state(), AuthSession::State::locked);
    EXPECT_FALSE(model->activeAccount().engine());
    EXPECT_FALSE(model->activeAccount().account());

    // A wrong password: the screen's alert is the model's.
    auto* login = qobject_cast<LoginView*>(root->screen());
    ASSERT_TRUE(login);
    type(login->passwordField()->edit(), "Wrong#0000");
    QTest::mouseClick(login->unlockButton(), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return model->shell().alert().has_value(); }));
    EXPECT_EQ(model->shell().alert()->message, "Incorrect password.");
    click("OK");
    EXPECT_FALSE(model->shell().alert());

    // Unlocking runs on a worker; its report still reaches the model on the main thread.
    login->passwordField()->edit()->clear();
    type(login->passwordField()->edit(), kPassword);
    QTest::mouseClick(login->unlockButton(), Qt::LeftButton);
    ASSERT_TRUE(unlockedWithEngine());
    EXPECT_EQ(signedUp, 1);
    EXPECT_EQ(model->activeAccount().account()->publicKey, model->activeAccount().publicKey().value_or("-"));
}

TEST_F(InMemoryWindowContent, ScreensAndAlertsLiveInTheOneShellState)
{
    EXPECT_EQ(window.centralWidget(), content);
    ASSERT_TRUE(ModalHost::of(content));
    EXPECT_EQ(ModalHost::of(content)->parentWidget(), &window);
    // The data folder holds nothing: the welcome screen is there before the state is read.
    EXPECT_EQ(root->shownScreen(), RootScreen::welcome);
    model->hub().session()->load();
    ASSERT_TRUE(until([&] { return model->shell().stateRead() && root->shownScreen() == RootScreen::welcome; }));

    // The model picks the screen; the screens' own back button returns it to the model.
    model->shell().setAuthScreen(AuthScreen::signUp(SignUpMode::importPhrase));
    EXPECT_EQ(root->shownScreen(), RootScreen::signUp);
    EXPECT_TRUE(showsText("Step 1 of 2"));
    model->shell().setAuthScreen(AuthScreen::sync());
    ASSERT_EQ(root->shownScreen(), RootScreen::sync);
    auto backs = visible<BackButton>();
    ASSERT_EQ(backs.size(), 1);
    QTest::mouseClick(backs.front(), Qt::LeftButton);
    EXPECT_EQ(root->shownScreen(), RootScreen::welcome);
    EXPECT_EQ(model->shell().authScreen(), AuthScreen::welcome());

    // Each change of the alert is announced once on the shell state: nothing echoes back.
    int announced = 0;
    QObject::connect(&model->shell(), &ShellState::alertChanged, [&] { ++announced; });
    model->shell().raiseAlert("Error", "Raised on the model.");
    EXPECT_EQ(announced, 1);
    ASSERT_TRUE(showsText("Raised on the model."));
    click("OK");
    EXPECT_FALSE(model->shell().alert());
    EXPECT_EQ(announced, 2);
    // The same texts raised again show again; clearing on the model closes the sheet.
    model->shell().raiseAlert("Error", "Raised on the model.");
    ASSERT_TRUE(showsText("Raised on the model."));
    model->shell().setAlert(std::nullopt);
    EXPECT_FALSE(showsText("Raised on the model."));
    EXPECT_EQ(announced, 4);
}

namespace {

// The window content of a start over a wallet an earlier run stored: the model is made by the test.
class RestartedWindowContent : public WindowContentTest {
protected:
    void SetUp() override
    {
        Motion::setAnimated(false);
        BundleSettings::reload();
    }

    // An earlier run of the program over the data folder and the keychain made a wallet (and left
    // the stored-wallet mark) and ended.
    void signUpInAnEarlierRun(const AppModel::Environment& environment)
    {
        auto first = AppModel::create(home / "data", keychain, environment);
        AppModelShell shell(*first);
        shell.openStorage([&] { shell.loadSession(); });
        // An empty folder's "no account" is assumed at once: wait for the read one.
        ASSERT_TRUE(until([&] { return first->shell().stateRead() && first->shell().state() == AuthSession::State::noAccount; }));
        first->hub().session()->savePassword(SecretString(kPassword));
        first->hub().session()->finishSignUp(SecretString(
            "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about"));
        ASSERT_TRUE(until([&] { return first->shell().state() == AuthSession::State::unlocked; }));
    }

    // Answers slowly off the main thread, as a keyring over D-Bus does, while `slow` is set: a report
    // the main thread handles while a worker still reads the keychain shows.
    std::atomic<bool> slow{false};
    std::shared_ptr<test::ObservedSecretStore> keychain = [this] {
        auto store = std::make_shared<test::ObservedSecretStore>();
        store->before = [this](std::string_view operation) {
            if (slow && operation != "exists" && QThread::currentThread() != QCoreApplication::instance()->thread())
                std::this_thread::sleep_for(std::chrono::milliseconds(120));
        };
        return store;
    }();
    QMainWindow window;
};

} // namespace

TEST_F(RestartedWindowContent, FirstUnlockAfterARestartPublishesTheActiveAccount)
{
    AppModel::Environment environment;
    environment.defaults = defaults;
    std::string created;
    {
        // The first run made a wallet and ended.
        auto first = AppModel::open(home / "data", keychain, environment);
        first->hub().session()->load();
        first->hub().session()->savePassword(SecretString(kPassword));
        first->hub().session()->finishSignUp(SecretString(
            "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about"));
        ASSERT_TRUE(first->hub().session()->activeAccount());
        created = first->hub().session()->activeAccount()->publicKey;
    }

    // The next start: a fresh model and window over the stored wallet.
    model = AppModel::open(home / "data", keychain, environment);
    auto& wiring = WindowContent::install(*model, window);
    window.resize(1200, 860);
    window.show();
    model->hub().session()->load();
    ASSERT_TRUE(until([&] { return wiring.root().shownScreen() == RootScreen::login; }));
    EXPECT_FALSE(model->activeAccount().publicKey()) << "nothing is active before the first unlock of this run";

    slow = true;
    auto* login = qobject_cast<LoginView*>(wiring.root().screen());
    ASSERT_TRUE(login);
    login->passwordField()->edit()->setFocus();
    QTest::keyClicks(login->passwordField()->edit(), kPassword);
    QTest::mouseClick(login->unlockButton(), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return wiring.root().shownScreen() == RootScreen::main; }));
    ASSERT_TRUE(until([&] { return model->activeAccount().account().has_value(); }))
        << "the first unlock of a run activated no account";
    slow = false;

    EXPECT_EQ(model->activeAccount().account()->publicKey, created);
    EXPECT_EQ(model->activeAccount().publicKey().value_or("-"), created);
    EXPECT_TRUE(model->activeAccount().engine());
    EXPECT_EQ(wiring.frame().publicKey().toStdString(), created);
    auto* layout = qobject_cast<AppLayoutView*>(wiring.root().screen());
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->sidebar()->addAccountButton()->kind(), Button::Kind::secondary)
        << "Add Account is the call to action only while no account exists";
}

// A start over a wallet an earlier run left its mark for opens on the unlock screen before the
// keychain has answered. An unlock typed meanwhile waits for the stored wallet; a store that cannot
// be read replaces the screen with the storage-unavailable card and keeps nothing typed.
TEST_F(RestartedWindowContent, AMarkedStartShowsTheUnlockScreenFirstAndActsOnceTheStoreIsRead)
{
    AppModel::Environment environment;
    environment.defaults = defaults;
    ASSERT_NO_FATAL_FAILURE(signUpInAnEarlierRun(environment));
    ASSERT_TRUE(std::filesystem::exists(home / "data" / "kovra-wallet-stored"));

    auto typePassword = [](WindowContent& wiring) {
        auto* login = qobject_cast<LoginView*>(wiring.root().screen());
        EXPECT_TRUE(login);
        if (!login) return;
        login->passwordField()->edit()->setFocus();
        QTest::keyClicks(login->passwordField()->edit(), kPassword);
        QTest::mouseClick(login->unlockButton(), Qt::LeftButton);
    };
    {
        SCOPED_TRACE("the store reads as locked: the waiting unlock runs");
        model = AppModel::create(home / "data", keychain, environment);
        auto& wiring = WindowContent::install(*model, window);
        window.resize(1200, 860);
        window.show();
        EXPECT_EQ(wiring.root().shownScreen(), RootScreen::login) << "the first screen, before the stores open";
        typePassword(wiring);
        ASSERT_TRUE(test::poolDrained()); // an unlock it might have started has ended
        EXPECT_EQ(wiring.root().shownScreen(), RootScreen::login);
        EXPECT_EQ(qobject_cast<LoginView*>(wiring.root().screen())->unlockButton()->text(), "Unlocking...");

        slow = true;
        AppModelShell shell(*model);
        shell.openStorage([&] { shell.loadSession(); });
        ASSERT_TRUE(until([&] { return wiring.root().shownScreen() == RootScreen::main; }));
        slow = false;
        EXPECT_EQ(model->hub().session()->failedAttempts(), 0);
    }
    {
        SCOPED_TRACE("the store cannot be read: the storage-unavailable card");
        auto failing = std::make_shared<test::ObservedSecretStore>();
        failing->before = [](std::string_view operation) {
            if (operation == "read") throw KeychainError(KeychainError::noAnswer);
        };
        auto failingModel = AppModel::create(home / "data", failing, environment);
        QMainWindow second;
        auto& wiring = WindowContent::install(*failingModel, second);
        second.resize(1200, 860);
        second.show();
        ASSERT_EQ(wiring.root().shownScreen(), RootScreen::login);
        typePassword(wiring);
        AppModelShell shell(*failingModel);
        shell.openStorage([&] { shell.loadSession(); });
        ASSERT_TRUE(until([&] { return wiring.root().shownScreen() == RootScreen::unavailable; }));
        EXPECT_FALSE(wiring.root().findChild<LoginView*>()) << "the typed password went with its screen";
        EXPECT_TRUE(std::filesystem::exists(home / "data" / "kovra-wallet-stored"));
    }
}

// The same folder under a keyring that holds none of its wallet's keys (a reset keyring): the window
// shows the storage-unavailable card, never the welcome screen. The confirmed start over moves the
// stored files aside and the storage opens anew, empty, on the welcome screen.
TEST_F(RestartedWindowContent, AKeyringWithoutTheWalletsKeysOffersAConfirmedStartOver)
{
    AppModel::Environment environment;
    environment.defaults = defaults;
    ASSERT_NO_FATAL_FAILURE(signUpInAnEarlierRun(environment));
    const std::string settings = test::readFile(home / "data" / "kovra-desktop-store.json");

    auto emptyKeyring = std::make_shared<test::ObservedSecretStore>();
    model = AppModel::create(home / "data", emptyKeyring, environment);
    auto& wiring = WindowContent::install(*model, window);
    window.resize(1200, 860);
    window.show();
    AppModelShell shell(*model);
    shell.openStorage([&] { shell.loadSession(); });
    ASSERT_TRUE(until([&] { return wiring.root().shownScreen() == RootScreen::unavailable; }));
    EXPECT_TRUE(model->storageKeysMissing());
    EXPECT_FALSE(emptyKeyring->exists(LegacyStorage::safeStorageService, LegacyStorage::safeStorageAccount));
    auto* card = qobject_cast<StorageUnavailableView*>(wiring.root().screen());
    ASSERT_TRUE(card);
    ASSERT_TRUE(card->startOverButton()->isVisibleTo(card));

    QTest::mouseClick(card->startOverButton(), Qt::LeftButton);
    QTest::mouseClick(card->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return wiring.root().shownScreen() == RootScreen::welcome; }));
    EXPECT_EQ(model->shell().state(), AuthSession::State::noAccount);
    ASSERT_TRUE(model->shell().alert());
    EXPECT_EQ(model->shell().alert()->title, "Old Wallet Files Moved");

    std::vector<std::filesystem::path> aside;
    for (const auto& entry : std::filesystem::directory_iterator(home / "data"))
        if (entry.is_directory() && entry.path().filename().string().starts_with("moved-aside-")) aside.push_back(entry.path());
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(test::readFile(aside.front() / "kovra-desktop-store.json"), settings);
    EXPECT_TRUE(std::filesystem::exists(aside.front() / "kovra-wallet-stored"));
    EXPECT_FALSE(std::filesystem::exists(home / "data" / "kovra-wallet-stored"));
}
