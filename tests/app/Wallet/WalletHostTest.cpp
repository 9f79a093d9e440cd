// The wallet screens' host: a screen model works over any host (here one of the test's own), and the
// application's own host passes the shell state, the active account and the hub through unchanged.
#include <gtest/gtest.h>

#include "App/ServiceHub.hpp"
#include "App/ShellState.hpp"
#include "FakeWalletHost.hpp"
#include "Views/Wallet/ReceiveModel.hpp"
#include "WalletSupport.hpp"

namespace kovra {
namespace {

using test::FakeWalletHost;

// The model is driven through FakeWalletHost alone, in three stages: no account, one account
// activated, then navigation while locked and unlocked. Whatever the model shows or does must
// therefore come from the host it was given.
TEST(WalletHost, AScreenModelFollowsTheHostItIsGiven)
{
    test::qtApp();
    FakeWalletHost host;
    ReceiveModel model(host);
    int changes = 0;
    QObject::connect(&model, &ReceiveModel::changed, [&] { ++changes; });
    // Before an account is active the model still answers: an empty address and two placeholder
    // texts, so a screen can be drawn without an account.
    EXPECT_EQ(model.address(), "");
    EXPECT_EQ(model.accountName(), "Wallet");
    EXPECT_EQ(model.networkName(), "Unknown Network");

    AccountInfo savings;
    savings.publicKey = test::demoWallet;
    savings.accountName = "Savings";
    savings.type = "EVM";
    auto script = std::make_shared<test::EngineScript>();
    // Chain id 56 is BNB Smart Chain. The account record set above names no network, so the name
    // expected below has to come from the engine.
    host.activate(savings, std::make_shared<test::ScriptedEngine>(script, "EVM", test::demoWallet, test::threeNetworks(), "56"));
    EXPECT_EQ(changes, 3); // the account, its key and its engine
    EXPECT_EQ(model.address().toStdString(), test::demoWallet);
    EXPECT_EQ(model.accountName(), "Savings");
    EXPECT_EQ(model.networkName(), "BNB Smart Chain");

    QString copied;
    // Replacing copyText catches the copied text in a local, so the check does not depend on a
    // clipboard.
    model.copyText = [&](const QString& text) { copied = text; };
    model.copy();
    EXPECT_EQ(copied.toStdString(), test::demoWallet);
    // ASSERT rather than EXPECT, because the next line indexes the list and must not run when it
    // is empty.
    ASSERT_EQ(host.alerts.size(), 1u);
    EXPECT_EQ(host.alerts[0], std::pair(QStringLiteral("Copied"), QStringLiteral("Wallet address copied to clipboard.")));

    // Navigation only while unlocked.
    host.state_ = AuthSession::State::locked;
    // The same call is made twice. While locked it must leave no visit, and after unlocking the
    // total must be exactly one, which also shows that the refused call was not kept and replayed.
    model.back();
    EXPECT_TRUE(host.visits.empty());
    host.state_ = AuthSession::State::unlocked;
    model.back();
    ASSERT_EQ(host.visits.size(), 1u);
    EXPECT_EQ(host.visits[0].path, "/wallet");
    EXPECT_FALSE(host.visits[0].replace);
}

// Parts are compared by identity, not by content: equal pointers and equal addresses mean the host
// hands out the hub's and the active account's own objects instead of copies that could drift
// apart.
TEST(WalletHost, TheApplicationsHostPassesItsPartsThrough)
{
    test::WalletBench bench;
    WalletHost& host = *bench.host;
    ActiveAccount& active = bench.model->activeAccount();
    ShellState& shell = bench.model->shell();
    // The session reaches the screens only as its keyless accounts port and its signer.
    EXPECT_EQ(host.accounts(), bench.model->hub().accounts());
    EXPECT_EQ(host.signer(), bench.model->hub().signer());
    // The cast turns the session into a pointer to its accounts port, so both sides have the same
    // type and equality means one object seen through a narrower interface.
    EXPECT_EQ(host.accounts().get(), static_cast<AccountsPort*>(bench.model->hub().session().get()));
    EXPECT_TRUE(host.transactions().has_value());
    EXPECT_TRUE(host.contacts().available());
    EXPECT_TRUE(host.networks().available());
    EXPECT_EQ(host.portfolio(), bench.model->hub().portfolio());
    EXPECT_EQ(host.extraChains(), bench.model->hub().extraChains());
    EXPECT_EQ(&host.pendingTransfers(), &active.pendingTransfers());
    EXPECT_EQ(&host.warmTokens(), &WarmTokens::shared());

    // The counters are connected before unlock(), since the signals are sent as a result of it.
    // One unlock must send each signal once; a second one would make the screens refresh twice.
    int account = 0, key = 0, engine = 0;
    QObject::connect(&host, &WalletHost::accountChanged, [&] { ++account; });
    QObject::connect(&host, &WalletHost::publicKeyChanged, [&] { ++key; });
    QObject::connect(&host, &WalletHost::engineChanged, [&] { ++engine; });
    bench.unlock();
    EXPECT_EQ(host.state(), AuthSession::State::unlocked);
    EXPECT_EQ(account, 1);
    EXPECT_EQ(engine, 1);
    EXPECT_EQ(key, 1);
    EXPECT_EQ(host.account(), active.account());
    EXPECT_EQ(host.publicKey(), test::demoWallet);
    EXPECT_EQ(host.engine(), active.engine());

    std::vector<std::string> reported;
    QObject::connect(&active, &ActiveAccount::accountActivated, [&](const std::string& k) { reported.push_back(k); });
    // A report made on the host has to come out as the active account's accountActivated signal,
    // once and with the same key.
    host.reportActivated("0xabc");
    EXPECT_EQ(reported, std::vector<std::string>{"0xabc"});

    // The map given here is the route state. It must be readable through the host afterwards, as
    // screens use it to learn where they were opened from.
    host.go("/wallet/receive", false, {{"from", "test"}});
    EXPECT_EQ(shell.path(), "/wallet/receive");
    EXPECT_EQ(host.routeState().value("from").toString(), "test");
    host.raiseAlert("Copied", "Done.");
    ASSERT_TRUE(shell.alert());
    EXPECT_EQ(shell.alert()->message, "Done.");
}

} // namespace
} // namespace kovra
