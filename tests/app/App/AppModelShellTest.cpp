// The delegate's view of the application model: the session it loads, locks and hooks into, the
// stored EVM keys it reports, and the callbacks it installs, over a model on real storage.
#include <gtest/gtest.h>

#include <thread>

#include <QThread>

#include "App/AppModelShell.hpp"
#include "AppModelSupport.hpp"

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
    ModelBench::settle();
    EXPECT_FALSE(shell.isUnlocked());
    EXPECT_TRUE(shell.evmPublicKeys().empty());

    model->session()->savePassword(password);
    model->session()->finishSignUp(phrase);
    ModelBench::settle();
    ASSERT_TRUE(shell.isUnlocked());
    ASSERT_TRUE(model->account());
    EXPECT_EQ(shell.evmPublicKeys(), std::vector<std::string>{model->account()->publicKey});
    EXPECT_TRUE(activated.empty()); // only a switch to another account calls back

    model->session()->accounts().createAccount("EVM", "Account 2");
    auto second = model->session()->accounts().wallets()->EVM.at(1);
    model->changeActiveAccount(second);
    EXPECT_EQ(activated, std::vector<std::string>{second.publicKey});
    EXPECT_EQ(shell.evmPublicKeys().size(), 2u);

    shell.go(QStringLiteral("/wallet/send"));
    EXPECT_EQ(model->navigator().path(), QStringLiteral("/wallet/send"));

    shell.lockSession();
    ModelBench::settle();
    EXPECT_FALSE(shell.isUnlocked());
    EXPECT_EQ(model->state(), AuthSession::State::locked);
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
        model->session()->onPasswordUnlock(password);
        model->session()->startHeartbeat();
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
    EXPECT_EQ(model->state(), AuthSession::State::unavailable);
    EXPECT_TRUE(shell.evmPublicKeys().empty());
    shell.lockSession(); // nothing to lock; must not crash
    shell.windowDidBecomeKey();
    shell.windowDidResignKey();
}

} // namespace
} // namespace kovra
