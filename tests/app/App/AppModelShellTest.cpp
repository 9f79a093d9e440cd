// The delegate's view of the application model: the session it loads, locks and hooks into, the
// stored EVM keys it reports, and the callbacks it installs, over a model on real storage.
#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include <QThread>
#include <QThreadPool>

#include <QTest>

#include "App/AppModelShell.hpp"
#include "App/AppServicesShell.hpp"
#include "App/Notifier.hpp"
#include "AppServicesRig.hpp"
#include "AppModelSupport.hpp"
#include "ObservedSecretStore.hpp"
#include "EventuallyTrue.hpp"

namespace kovra {
namespace {

using test::ModelBench;

const SecretString phrase("abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about");
const SecretString password("Correct-Horse-9");

TEST(AppModelShell, LoadsSignsUpLocksAndReportsKeys)
{
    ModelBench bench;
    auto model = bench.model();
    AppModelShell shell(*model);
    ASSERT_TRUE(shell.hasSession());

    std::vector<std::string> activated;
    shell.setOnAccountActivated([&](const std::string& key) { activated.push_back(key); });
    shell.loadSession();
    QThreadPool::globalInstance()->waitForDone();
    ModelBench::settle();
    EXPECT_EQ(model->shell().state(), AuthSession::State::noAccount);
    EXPECT_FALSE(shell.isUnlocked());
    EXPECT_TRUE(shell.evmPublicKeys().empty());

    model->hub().session()->savePassword(password);
    model->hub().session()->finishSignUp(phrase);
    ModelBench::settle();
    ASSERT_TRUE(shell.isUnlocked());
    ASSERT_TRUE(model->activeAccount().account());
    EXPECT_EQ(shell.evmPublicKeys(), std::vector<std::string>{model->activeAccount().account()->publicKey});
    EXPECT_TRUE(activated.empty()); // only a switch to another account calls back

    model->hub().session()->accounts().createAccount("EVM", "Account 2");
    auto second = model->hub().session()->list()->EVM.at(1);
    model->activeAccount().changeActiveAccount(second);
    EXPECT_EQ(activated, std::vector<std::string>{second.publicKey});
    EXPECT_EQ(shell.evmPublicKeys().size(), 2u);

    shell.go(QStringLiteral("/wallet/send"));
    EXPECT_EQ(model->shell().navigator().path(), QStringLiteral("/wallet/send"));

    shell.lockSession();
    ModelBench::settle();
    EXPECT_FALSE(shell.isUnlocked());
    EXPECT_EQ(model->shell().state(), AuthSession::State::locked);
}

// What the delegate installs reaches the parts that announce it: a sign-up on the shell state, an
// account switch on the active account (each once, the last installed only), and the services'
// notifier on the hub while the services are there.
TEST(AppModelShell, TheDelegatesHooksAndServicesReachTheParts)
{
    test::qtApp(); // the services' notifier needs the application object of widgets
    ModelBench bench;
    auto model = bench.model();
    AppModelShell shell(*model);
    int first = 0, second = 0;
    shell.setOnSignedUp([&] { ++first; });
    shell.setOnSignedUp([&] { ++second; });
    model->shell().announceSignedUp();
    ModelBench::settle();
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);

    std::vector<std::string> keys;
    shell.setOnAccountActivated([&](const std::string& key) { keys.push_back(key); });
    model->activeAccount().reportActivated("0xA1");
    shell.setOnAccountActivated({});
    model->activeAccount().reportActivated("0xB2");
    EXPECT_EQ(keys, std::vector<std::string>{"0xA1"});

    EXPECT_FALSE(model->hub().notifier());
    test::AppServicesRig rig;
    auto services = std::make_shared<AppServicesShell>(rig.makeServices());
    shell.setServices(services);
    EXPECT_EQ(model->hub().notifier().get(), &services->services().notifier());
    services.reset();
    EXPECT_FALSE(model->hub().notifier()) << "held weakly: the services' end is the notifier's";
}

TEST(AppModelShell, SessionHooksFromAWorkerRunOnTheMainThread)
{
    ModelBench bench;
    auto model = bench.model();
    AppModelShell shell(*model);
    std::vector<QThread*> ranOn;
    shell.setSessionHooks({.startHeartbeat = [&] { ranOn.push_back(QThread::currentThread()); },
                           .stopHeartbeat = {},
                           .onPasswordUnlock = [&] { ranOn.push_back(QThread::currentThread()); }});
    std::thread worker([&] {
        model->hub().session()->onPasswordUnlock(password);
        model->hub().session()->startHeartbeat();
    });
    worker.join();
    EXPECT_TRUE(ranOn.empty()); // queued, not run on the worker
    ModelBench::settle();
    EXPECT_EQ(ranOn, (std::vector<QThread*>{QCoreApplication::instance()->thread(), QCoreApplication::instance()->thread()}));
}

// Without storage nothing can be read or created: the onboarding would promise a wallet that can
// never be saved, or one that replaces a wallet the keyring still holds.
TEST(AppModelShell, WithoutStorageTheStorageUnavailableStateShowsNeverTheWelcomeFlow)
{
    ModelBench bench;
    auto model = bench.model(false);
    AppModelShell shell(*model);
    EXPECT_FALSE(shell.hasSession());
    shell.loadSession();
    ModelBench::settle();
    EXPECT_EQ(model->shell().state(), AuthSession::State::unavailable);
    EXPECT_TRUE(shell.evmPublicKeys().empty());
    shell.lockSession(); // nothing to lock; must not crash
    shell.windowDidBecomeKey();
    shell.windowDidResignKey();
}

// Storage opens, and the session loads, on a worker: the main thread never waits for the keychain,
// and a failed opening can be tried again without a restart.
TEST(AppModelShell, StorageOpensAndTheSessionLoadsOffTheMainThread)
{
    ModelBench bench;
    auto keychain = std::make_shared<test::ObservedSecretStore>();
    std::mutex noted;
    std::vector<QThread*> threads;
    int failingReads = 1;
    keychain->before = [&](std::string_view operation) {
        std::lock_guard lock(noted);
        threads.push_back(QThread::currentThread());
        if (operation == "read" && failingReads > 0) {
            --failingReads;
            throw KeychainError(KeychainError::noAnswer);
        }
    };
    auto model = AppModel::create(bench.dataFolder(), keychain, bench.environment());
    AppModelShell shell(*model);
    EXPECT_FALSE(shell.hasSession());
    EXPECT_EQ(model->shell().state(), AuthSession::State::noAccount); // assumed: the folder holds nothing
    EXPECT_FALSE(model->shell().stateRead());

    int opened = 0;
    shell.openStorage([&] {
        EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
        ++opened;
    });
    EXPECT_TRUE(model->isOpeningStorage());
    EXPECT_EQ(opened, 0) << "the call returns before the keychain answers";
    ASSERT_TRUE(test::eventually([&] { return opened == 1; }));
    EXPECT_FALSE(shell.hasSession());
    ASSERT_TRUE(model->storageError());
    EXPECT_EQ(*model->storageError(), "The keychain did not answer in time. (-1001)");
    EXPECT_NE(bench.log().find("storage unavailable: The keychain did not answer in time. (-1001)"), std::string::npos);

    // The retry opens the stores, and the same callback follows.
    model->openStorage();
    ASSERT_TRUE(test::eventually([&] { return opened == 2; }));
    ASSERT_TRUE(shell.hasSession());
    EXPECT_FALSE(model->storageError());
    model->openStorage(); // open: nothing more
    ASSERT_TRUE(test::poolDrained());
    EXPECT_EQ(opened, 2);

    shell.loadSession();
    ASSERT_TRUE(test::eventually([&] { return model->shell().state() == AuthSession::State::noAccount; }));
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_FALSE(threads.empty());
    EXPECT_EQ(std::count(threads.begin(), threads.end(), QCoreApplication::instance()->thread()), 0)
        << "the keychain was never asked on the main thread";
}

// A stored wallet leaves a mark beside the data, so the next start opens on the unlock screen while
// the stores open; what is stored decides once it has been read, and only a clean "nothing stored"
// takes the mark away.
TEST(AppModelShell, AStoredWalletsMarkStartsTheNextRunLockedUntilTheStoreIsRead)
{
    ModelBench bench;
    const std::filesystem::path mark = bench.dataFolder() / "kovra-wallet-stored";
    auto openAndLoad = [](AppModel& model, AuthSession::State expected) {
        AppModelShell shell(model);
        bool opened = false;
        shell.openStorage([&] { opened = true; });
        ASSERT_TRUE(test::eventually([&] { return opened; }));
        shell.loadSession();
        ASSERT_TRUE(test::eventually([&] { return model.shell().stateRead() && model.shell().state() == expected; }));
    };
    {
        SCOPED_TRACE("first run over a folder that holds nothing: the welcome screen at once, then read");
        auto model = AppModel::create(bench.dataFolder(), bench.keychain, bench.environment());
        EXPECT_EQ(model->shell().state(), AuthSession::State::noAccount);
        EXPECT_FALSE(model->shell().stateRead());
        EXPECT_FALSE(AppModelShell(*model).storageDecidesFirstScreen()) << "the window does not wait for storage";
        openAndLoad(*model, AuthSession::State::noAccount);
        EXPECT_FALSE(std::filesystem::exists(mark));
        model->hub().session()->savePassword(password);
        model->hub().session()->finishSignUp(phrase);
        ASSERT_TRUE(test::eventually([&] { return model->shell().state() == AuthSession::State::unlocked; }));
        EXPECT_TRUE(std::filesystem::exists(mark));
    }
    {
        SCOPED_TRACE("next run: locked at once, then read as locked");
        auto model = AppModel::create(bench.dataFolder(), bench.keychain, bench.environment());
        EXPECT_EQ(model->shell().state(), AuthSession::State::locked);
        EXPECT_FALSE(model->shell().stateRead());
        openAndLoad(*model, AuthSession::State::locked);
        EXPECT_TRUE(std::filesystem::exists(mark));
    }
    {
        SCOPED_TRACE("a store that cannot be read: unavailable, and the mark stays");
        auto failing = std::make_shared<test::ObservedSecretStore>();
        failing->before = [](std::string_view operation) {
            if (operation == "read") throw KeychainError(KeychainError::noAnswer);
        };
        auto model = AppModel::create(bench.dataFolder(), failing, bench.environment());
        EXPECT_EQ(model->shell().state(), AuthSession::State::locked);
        AppModelShell shell(*model);
        bool opened = false;
        shell.openStorage([&] { opened = true; });
        ASSERT_TRUE(test::eventually([&] { return opened; }));
        shell.loadSession();
        ASSERT_TRUE(test::eventually([&] { return model->shell().state() == AuthSession::State::unavailable; }));
        EXPECT_TRUE(std::filesystem::exists(mark));
    }
    {
        SCOPED_TRACE("after a reset the mark is gone and the next run assumes nothing");
        auto model = AppModel::create(bench.dataFolder(), bench.keychain, bench.environment());
        openAndLoad(*model, AuthSession::State::locked);
        model->hub().session()->resetWallet();
        ASSERT_TRUE(test::eventually([&] { return model->shell().state() == AuthSession::State::noAccount; }));
        EXPECT_FALSE(std::filesystem::exists(mark));
        EXPECT_EQ(AppModel::create(bench.dataFolder(), bench.keychain, bench.environment())->shell().state(),
                  AuthSession::State::loading);
    }
}

// The data folder decides the early screen, the keyring what is stored: a folder emptied beside a
// keyring that still holds a wallet opens on the welcome screen, which the read state (locked)
// replaces; nothing is created over that wallet.
TEST(AppModelShell, AnEmptyFoldersWelcomeGivesWayToTheWalletTheKeyringHolds)
{
    ModelBench bench;
    {
        auto model = AppModel::create(bench.dataFolder(), bench.keychain, bench.environment());
        AppModelShell shell(*model);
        bool opened = false;
        shell.openStorage([&] { opened = true; });
        ASSERT_TRUE(test::eventually([&] { return opened; }));
        model->hub().session()->savePassword(password);
        model->hub().session()->finishSignUp(phrase);
    }
    const std::filesystem::path emptied = bench.dataFolder().parent_path() / "emptied";
    auto model = AppModel::create(emptied, bench.keychain, bench.environment());
    EXPECT_EQ(model->shell().state(), AuthSession::State::noAccount);
    EXPECT_FALSE(model->shell().stateRead());
    AppModelShell shell(*model);
    bool opened = false;
    shell.openStorage([&] { opened = true; });
    ASSERT_TRUE(test::eventually([&] { return opened; }));
    shell.loadSession();
    ASSERT_TRUE(test::eventually([&] { return model->shell().stateRead(); }));
    EXPECT_EQ(model->shell().state(), AuthSession::State::locked);
}

} // namespace
} // namespace kovra
