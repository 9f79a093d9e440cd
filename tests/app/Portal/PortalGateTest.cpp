// The portal access gate over the application model and the stand-in's portal: what shows on each
// route, when a check runs, refusals from the client, the notice's actions, and the real widgets
// of the view offscreen.
#include <cstdlib>
#include <functional>
#include <mutex>
#include <utility>

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <gtest/gtest.h>

#include "../../core/Vantri/PortalRig.hpp"
#include "App/AppModel.hpp"
#include "Settings/BundleFile.hpp"
#include "Settings/BundleSettings.hpp"
#include "Vantri/VantriEnv.hpp"
#include "Views/Portal/AppPortalHost.hpp"
#include "Views/Portal/PortalGateModel.hpp"
#include "Encoding/TextCase.hpp"
#include "EventuallyTrue.hpp"
#include "Keys/Accounts.hpp"
#include "Kit/Button.hpp"
#include "Kit/Fields.hpp"
#include "Views/Portal/PortalAccessGate.hpp"
#include "ManualTimers.hpp"
#include "ObservedSecretStore.hpp"
#include "QtTestApp.hpp"
#include "SessionWallet.hpp"
#include "StandinServer.hpp"
#include "StorageSupport.hpp"
#include "TestSupport.hpp"
#include "Vantri/VantriClient.hpp"
#include "Vantri/VantriSessionStore.hpp"
#include "Views/Portal/VantriWalletMenu.hpp"

using namespace kovra;
using Status = PortalGateModel::Status;
using Shown = PortalGateModel::Shown;

namespace {

// One stand-in portal for the process: the portal address is read once per process.
struct Portal {
    ManualClock clock{Clock::WallTime(std::chrono::seconds(1'800'000'000))};
    standin::State state{test::standinSeed(), clock};
    test::StandinServer server{state, "portal"};
    Portal()
    {
        VantriEnv::useAPIBaseURL(server.url() + "/api");
        BundleSettings::useFile(KOVRA_BUNDLE_FILE);
    }
    int count(const std::string& path) const
    {
        int n = 0;
        for (const auto& request : server.requests())
            if (request.path == path) ++n;
        return n;
    }
};

Portal& portal()
{
    static Portal* shared = new Portal;
    return *shared;
}

WalletAccount account(const std::string& type, int index)
{
    auto derived = Accounts::evm(standin::publicTestPhrase, index);
    WalletAccount a;
    a.type = type;
    a.publicKey = derived.address;
    a.privateKey = derived.privateKey;
    a.accountName = "Account " + std::to_string(index);
    return a;
}

class PortalGateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::qtApp();
        portal().state.reset();
        portal().server.clearRoutes();
        keychain->before = [shared = reads](std::string_view operation) {
            if (operation != "read") return;
            std::lock_guard lock(shared->mutex);
            shared->threads.push_back(QThread::currentThread());
        };
        stack = test::openStack(dir.path(), keychain);
        model = std::make_unique<AppModel>(stack.storage);
        host = std::make_unique<AppPortalHost>(model->parts());
    }
    void TearDown() override
    {
        portal().server.clearRoutes();
        QThreadPool::globalInstance()->waitForDone(30'000);
    }
    // The portal answers the route as usual once the gate opens.
    void hold(const std::string& method, const std::string& path, test::Gate& gate)
    {
        portal().server.on(method, path, [wait = gate.waiter()](const httplib::Request& request, httplib::Response& response) {
            wait();
            standin::answer(standin::RouteSet::standard(), portal().state, "portal", request, response);
        });
    }
    // The threads of the keychain's reads since the last call.
    std::vector<QThread*> takeReads()
    {
        std::lock_guard lock(reads->mutex);
        return std::exchange(reads->threads, {});
    }
    // The accounts, the first one active, and the wallet unlocked: the session signs the sign-in.
    void unlockWith(std::vector<WalletAccount> evm, std::vector<WalletAccount> ulvar = {})
    {
        static constexpr std::string_view password = "Gate-p4ss!";
        Wallets wallets;
        wallets.EVM = std::move(evm);
        wallets.Ulvar = std::move(ulvar);
        wallets.ACTIVE = !wallets.EVM.empty() ? wallets.EVM.front() : wallets.Ulvar.front();
        // The password first: it is never stored over a wallet.
        if (!passwordSaved_) model->hub().session()->savePassword(SecretString(password));
        passwordSaved_ = true;
        stack.storage->set("wallets", wallets);
        // The wallet's own session too: the portal client signs in only while it is unlocked. Its
        // reports reach the model before the test goes on.
        test::unlockSession(stack, *model->hub().session());
        QCoreApplication::sendPostedEvents();
        model->activeAccount().activateAccount(wallets.ACTIVE->info(), "");
        model->shell().setState(AuthSession::State::unlocked);
    }
    bool passwordSaved_ = false;
    std::unique_ptr<PortalGateModel> gate()
    {
        return std::make_unique<PortalGateModel>(*host, timers);
    }
    static bool until(const std::function<bool()>& condition) { return test::eventually(condition); }
    static bool settled(const PortalGateModel& gate)
    {
        return until([&] { return gate.status() != Status::authenticating && gate.status() != Status::checkingAccess; });
    }

    test::TempDir dir;
    std::shared_ptr<test::ObservedSecretStore> keychain = std::make_shared<test::ObservedSecretStore>();
    struct Reads {
        std::mutex mutex;
        std::vector<QThread*> threads;
    };
    std::shared_ptr<Reads> reads = std::make_shared<Reads>();
    test::Stack stack;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<AppPortalHost> host;
    ManualClock clock;
    test::ManualTimers timers{clock};
    const std::string access = "/api/v2/portal/access-status";
};

TEST_F(PortalGateTest, WhatShowsOnEachRoute)
{
    unlockWith({account("EVM", 0)});
    model->shell().go("/wallet");
    auto g = gate();
    EXPECT_EQ(g->status(), Status::allowed);
    EXPECT_EQ(g->shown(), Shown::content);
    EXPECT_EQ(g->checkKey(), QString::fromStdString("false|" + account("EVM", 0).publicKey + "|0"));

    for (const char* route : {"/vantri", "/vantri/positions", "/vantri-support", "/vantri-support/feedback", "/vantri#pools"})
        EXPECT_TRUE(PortalGateModel::isProtectedPath(RouteNavigator::resolve(route).section('#', 0, 0))) << route;
    for (const char* route : {"/wallet", "/swap", "/settings/networks", "/vantrix", "/"})
        EXPECT_FALSE(PortalGateModel::isProtectedPath(QString::fromLatin1(route))) << route;

    // Entering the portal: loading at once, before any answer and before the worker has read the
    // accounts, so without a wallet; then the wallet it signs in with (no stored session yet); then
    // the page.
    const int before = portal().count(access);
    test::Gate signIn;
    hold("POST", "/api/v2/portal/auth/nonce", signIn);
    model->shell().go("/vantri#pools");
    EXPECT_EQ(g->shown(), Shown::loading);
    EXPECT_EQ(g->status(), Status::checkingAccess);
    EXPECT_TRUE(g->walletAddress().isEmpty());
    ASSERT_TRUE(until([&] { return g->status() == Status::authenticating; }));
    EXPECT_EQ(g->walletAddress(), QString::fromStdString(account("EVM", 0).publicKey));
    EXPECT_EQ(g->shown(), Shown::loading);
    signIn.open();
    ASSERT_TRUE(settled(*g));
    EXPECT_EQ(g->status(), Status::allowed);
    EXPECT_EQ(g->walletAddress(), QString::fromStdString(TextCase::lower(account("EVM", 0).publicKey)));
    EXPECT_EQ(portal().count(access), before + 1);

    // Between portal pages: no new check.
    model->shell().go("/vantri/positions");
    model->shell().go("/vantri-support");
    QApplication::processEvents();
    EXPECT_EQ(g->shown(), Shown::content);
    EXPECT_EQ(portal().count(access), before + 1);

    // Out and back: allowed at once outside, then a new check with the stored session.
    model->shell().go("/wallet");
    EXPECT_EQ(g->shown(), Shown::content);
    test::Gate checked;
    hold("GET", access, checked);
    model->shell().go("/vantri");
    EXPECT_EQ(g->status(), Status::checkingAccess);
    EXPECT_TRUE(g->walletAddress().isEmpty());
    EXPECT_EQ(g->shown(), Shown::loading);
    ASSERT_TRUE(until([&] { return !g->walletAddress().isEmpty(); }));
    EXPECT_EQ(g->status(), Status::checkingAccess);
    checked.open();
    ASSERT_TRUE(settled(*g));
    EXPECT_EQ(g->status(), Status::allowed);
    EXPECT_EQ(portal().count(access), before + 2);
    EXPECT_EQ(portal().count("/api/v2/portal/auth/nonce"), 1);

    // Locked: checking, whatever the route.
    model->shell().setState(AuthSession::State::locked);
    EXPECT_EQ(g->status(), Status::checkingAccess);
}

TEST_F(PortalGateTest, RefusalsAndFailures)
{
    // Off the allow-list: the invitation, with the refused wallet.
    unlockWith({account("EVM", 2)});
    model->shell().go("/vantri");
    auto g = gate();
    ASSERT_TRUE(settled(*g));
    EXPECT_EQ(g->status(), Status::denied);
    EXPECT_EQ(g->shown(), Shown::notice);
    EXPECT_EQ(g->walletAddress(), QString::fromStdString(account("EVM", 2).publicKey));
    EXPECT_EQ(g->title(), "Whitelist is private.");
    EXPECT_EQ(g->body(), PortalGateModel::invitationText);
    EXPECT_EQ(g->mailtoLink(), "mailto:access@vantri.invalid");

    // No EVM account: denied without a wallet.
    model->shell().go("/wallet");
    unlockWith({}, {account("Ulvar", 3)});
    model->shell().go("/vantri");
    ASSERT_TRUE(settled(*g));
    EXPECT_EQ(g->status(), Status::denied);
    EXPECT_TRUE(g->walletAddress().isEmpty());

    // The access check fails: the error notice; Retry checks again and admits.
    unlockWith({account("EVM", 1)});
    portal().state.addFault({"portal", "GET", access, 1, 503, "", "application/json", {}});
    model->shell().go("/wallet");
    model->shell().go("/vantri");
    ASSERT_TRUE(settled(*g));
    EXPECT_EQ(g->status(), Status::error);
    EXPECT_EQ(g->title(), "Unable to verify access");
    EXPECT_EQ(g->body(), "Vantri API error: 503");
    EXPECT_TRUE(g->checkKey().endsWith("|0"));
    g->retry();
    EXPECT_TRUE(g->checkKey().endsWith("|1"));
    EXPECT_EQ(g->shown(), Shown::loading);
    ASSERT_TRUE(settled(*g));
    EXPECT_EQ(g->status(), Status::allowed);
}

TEST_F(PortalGateTest, TheClientsRefusalsReachTheGateOfThatWallet)
{
    unlockWith({account("EVM", 0)});
    model->shell().go("/vantri");
    auto g = gate();
    ASSERT_TRUE(settled(*g));
    const std::string mine = account("EVM", 0).publicKey;
    g->accessDenied(std::string("0x0000000000000000000000000000000000000001"));
    EXPECT_EQ(g->status(), Status::allowed);
    g->accessDenied("  " + TextCase::upper(mine.substr(2)).insert(0, "0x") + "\t");
    EXPECT_EQ(g->status(), Status::denied);
    model->shell().go("/wallet");
    model->shell().go("/vantri");
    ASSERT_TRUE(settled(*g));
    g->accessDenied(std::nullopt);
    EXPECT_EQ(g->status(), Status::denied);

    // Through the client, from a worker thread: the hook queues to the main thread.
    model->shell().go("/wallet");
    model->shell().go("/vantri");
    ASSERT_TRUE(settled(*g));
    std::thread([&] { model->hub().vantri()->notifyAccessDenied(TextCase::lower(mine)); }).join();
    ASSERT_TRUE(until([&] { return g->status() == Status::denied; }));

    // A gate that is gone leaves a newer gate's hook in place, and its own hook goes with it.
    auto newer = gate();
    g.reset();
    ASSERT_TRUE(settled(*newer));
    model->hub().vantri()->notifyAccessDenied(TextCase::lower(mine));
    ASSERT_TRUE(until([&] { return newer->status() == Status::denied; }));
    newer.reset();
    model->hub().vantri()->notifyAccessDenied(TextCase::lower(mine)); // nobody listens; nothing breaks
    QApplication::processEvents();

    // Without a wallet address the hook changes nothing.
    model->shell().go("/wallet");
    auto fresh = gate();
    fresh->accessDenied(std::nullopt);
    EXPECT_EQ(fresh->status(), Status::allowed);
}

TEST_F(PortalGateTest, AChecksReadsTheAccountsOnceAndNeverOnTheMainThread)
{
    unlockWith({account("EVM", 0)});
    model->shell().go("/wallet");
    auto g = gate();
    // The keychain reads of reading the accounts once (the item and the master secret).
    takeReads();
    ASSERT_TRUE(model->hub().session()->accounts().wallets());
    const std::size_t once = takeReads().size();
    ASSERT_GT(once, 0u);

    QThread* const main = QCoreApplication::instance()->thread();
    for (int attempt = 0; attempt < 2; ++attempt) {
        // The worker may read at once, while the entry still returns: the count and the threads
        // of every read from the entry to the answer tell it all.
        if (attempt == 0) model->shell().go("/vantri");
        else g->retry();
        ASSERT_TRUE(settled(*g));
        EXPECT_EQ(g->status(), Status::allowed);
        const auto checked = takeReads();
        EXPECT_EQ(checked.size(), once) << "attempt " << attempt;
        for (QThread* thread : checked) EXPECT_NE(thread, main) << "attempt " << attempt;
    }
}

TEST_F(PortalGateTest, AnAnswerForAnEarlierAccountIsDropped)
{
    const QString first = QString::fromStdString(account("EVM", 0).publicKey);
    const QString second = QString::fromStdString(account("EVM", 1).publicKey);
    unlockWith({account("EVM", 0), account("EVM", 1)});
    model->shell().go("/wallet");
    auto g = gate();
    test::Gate signIn;
    hold("POST", "/api/v2/portal/auth/nonce", signIn);
    model->shell().go("/vantri");
    ASSERT_TRUE(until([&] { return g->walletAddress() == first; }));

    // Another account becomes active while the first one's sign-in is under way.
    QStringList seen;
    QObject::connect(g.get(), &PortalGateModel::changed, [&] { seen << g->walletAddress(); });
    model->activeAccount().activateAccount(account("EVM", 1).info(), "");
    EXPECT_TRUE(g->walletAddress().isEmpty());
    ASSERT_TRUE(until([&] { return g->walletAddress() == second; }));
    signIn.open();
    ASSERT_TRUE(settled(*g));
    EXPECT_EQ(g->status(), Status::allowed);
    EXPECT_EQ(g->walletAddress().toLower(), second.toLower());
    // Let the first check's answer arrive: it changes nothing.
    ASSERT_TRUE(test::poolDrained());
    for (const QString& address : seen) EXPECT_NE(address.toLower(), first.toLower());
    EXPECT_EQ(g->walletAddress().toLower(), second.toLower());
}

TEST_F(PortalGateTest, SavedSessionsThatCannotBeReadStopTheCheckAndStayAsTheyAre)
{
    unlockWith({account("EVM", 0)});
    stack.app->setJSON(AppStoreVantriSessions::key, asBytes(R"({"0xab":{"token":)"));
    const auto file = dir / "kovra-desktop-store.json";
    const std::string before = test::readFile(file);
    const int signIns = portal().count("/api/v2/portal/auth/nonce");
    model->shell().go("/vantri");
    auto g = gate();
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (attempt > 0) g->retry();
        ASSERT_TRUE(settled(*g));
        EXPECT_EQ(g->status(), Status::error);
        EXPECT_EQ(g->shown(), Shown::notice);
        EXPECT_EQ(g->title(), "Unable to verify access");
        EXPECT_EQ(g->body().toStdString(), VantriSessionError::unreadable);
        EXPECT_EQ(g->walletAddress(), QString::fromStdString(account("EVM", 0).publicKey));
        EXPECT_EQ(test::readFile(file), before);
        EXPECT_EQ(portal().count("/api/v2/portal/auth/nonce"), signIns);
    }
    // Once the sessions can be read again, Retry admits.
    stack.app->remove(AppStoreVantriSessions::key);
    g->retry();
    ASSERT_TRUE(settled(*g));
    EXPECT_EQ(g->status(), Status::allowed);
}

TEST_F(PortalGateTest, BackDotsAndWalletPill)
{
    unlockWith({account("EVM", 2)});
    auto g = gate();
    g->back(); // an empty history: nothing
    EXPECT_EQ(model->shell().path(), "/vantri");
    model->shell().go("/swap");
    model->shell().go("/vantri/positions");
    ASSERT_TRUE(settled(*g));
    const auto depth = model->shell().history().size();
    g->back();
    EXPECT_EQ(model->shell().path(), "/swap");
    EXPECT_EQ(model->shell().history().size(), depth - 1);
    EXPECT_EQ(g->shown(), Shown::content);

    // The dots cycle every 0.42 s while loading.
    portal().state.addFault({"portal", "GET", access, 1, 503, "", "application/json", std::chrono::milliseconds(300)});
    model->shell().go("/vantri");
    EXPECT_EQ(g->shown(), Shown::loading);
    std::vector<int> seen{g->dots()};
    for (int i = 0; i < 4; ++i) {
        timers.advance(std::chrono::milliseconds(420));
        seen.push_back(g->dots());
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 1, 2}));
    ASSERT_TRUE(settled(*g));
    EXPECT_EQ(timers.repeating(), 0u); // no dots without the loading screen
}

TEST_F(PortalGateTest, TheViewShowsWhatTheModelSays)
{
    unlockWith({account("EVM", 2)});
    model->shell().go("/wallet");
    auto* content = new QLabel(QStringLiteral("route view"));
    auto g = gate();
    PortalAccessGate view(*g, content);
    view.resize(1000, 700);
    view.show();
    EXPECT_TRUE(content->isVisible());

    model->shell().go("/vantri");
    EXPECT_FALSE(content->isVisible());
    EXPECT_TRUE(view.loading()->isVisible());
    ASSERT_TRUE(settled(*g));
    ASSERT_TRUE(view.notice() && view.notice()->isVisible());
    auto* title = view.findChild<QLabel*>(QStringLiteral("portalGateTitle"));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), "Whitelist is private.");
    EXPECT_EQ(view.findChild<QLabel*>(QStringLiteral("portalGateAddress"))->text(),
              QString::fromStdString(account("EVM", 2).publicKey));
    auto* email = view.findChild<Button*>(QStringLiteral("portalGateAction"));
    ASSERT_TRUE(email);
    EXPECT_EQ(email->text(), "Email access@vantri.invalid");
    QString opened;
    auto saved = PortalAccessGate::mailOpener();
    PortalAccessGate::mailOpener() = [&](const QString& link) {
        opened = link;
        return true;
    };
    QTest::mouseClick(email, Qt::LeftButton);
    PortalAccessGate::mailOpener() = saved;
    EXPECT_EQ(opened, "mailto:access@vantri.invalid");

    // A new wallet lands on the portal: the refusal leaves its balances and Receive one click away.
    const struct {
        const char* button;
        const char* path;
    } walletWays[] = {{"portalGateReceive", "/wallet/receive"}, {"portalGateOpenWallet", "/wallet"}};
    for (const auto& way : walletWays) {
        auto* button = view.notice()->findChild<Button*>(QString::fromLatin1(way.button));
        ASSERT_TRUE(button && button->isVisible()) << way.button;
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(model->shell().path(), way.path);
        EXPECT_TRUE(content->isVisible());
        model->shell().go("/vantri");
        ASSERT_TRUE(settled(*g));
        ASSERT_TRUE(view.notice() && view.notice()->isVisible());
    }

    // The wallet menu's "Change Wallet" opens the account list, coming back to the portal; the
    // back arrow returns.
    auto* menu = view.findChild<VantriWalletMenu*>(QStringLiteral("portalGateWallet"));
    ASSERT_TRUE(menu);
    QTest::mouseClick(menu, Qt::LeftButton);
    ASSERT_TRUE(menu->isOpen());
    QTest::mouseClick(menu->popup()->findChild<QAbstractButton*>(QStringLiteral("walletMenuChange")), Qt::LeftButton);
    EXPECT_FALSE(menu->isOpen());
    EXPECT_EQ(model->shell().path(), "/wallet/accounts");
    EXPECT_EQ(model->shell().routeState().value("returnTo").toString(), "/vantri");
    EXPECT_TRUE(content->isVisible());
    model->shell().go("/vantri");
    ASSERT_TRUE(settled(*g));
    QTest::mouseClick(view.notice()->findChild<ArrowBackButton*>(QStringLiteral("portalGateBack")), Qt::LeftButton);
    EXPECT_EQ(model->shell().path(), "/wallet/accounts");

    // The error notice's Retry runs the check again.
    unlockWith({account("EVM", 0)});
    portal().state.addFault({"portal", "GET", access, 1, 503, "", "application/json", {}});
    model->shell().go("/vantri");
    ASSERT_TRUE(settled(*g));
    ASSERT_EQ(g->status(), Status::error);
    // The current notice: the one it replaced is deleted later.
    auto* retry = view.notice()->findChild<Button*>(QStringLiteral("portalGateAction"));
    ASSERT_TRUE(retry && retry->isVisible());
    EXPECT_EQ(retry->text(), "Retry access check");
    EXPECT_EQ(view.notice()->findChild<QLabel*>(QStringLiteral("portalGateBody"))->text(), "Vantri API error: 503");
    QTest::mouseClick(retry, Qt::LeftButton);
    EXPECT_EQ(g->attempt(), 1);
    ASSERT_TRUE(settled(*g));
    EXPECT_EQ(g->status(), Status::allowed) << g->message().toStdString();
    EXPECT_TRUE(content->isVisible());
}

} // namespace
