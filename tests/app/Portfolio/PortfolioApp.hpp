#pragma once
// The portfolio page's tests over the application and its portal host: one stand-in portal for the program (the
// application reads the portal's address once), an application model with storage, both
// development accounts stored (the first active) and the session unlocked, manual timers, and helpers to sign in, seed a
// deposit marker and move the stand-in's gross deposits.
#include <cstdlib>
#include <map>

#include <gtest/gtest.h>

#include "App/AppModel.hpp"
#include "Encoding/TextCase.hpp"
#include "EventuallyTrue.hpp"
#include "ManualTimers.hpp"
#include "PortfolioRig.hpp"
#include "SessionWallet.hpp"
#include "Settings/BundleFile.hpp"
#include "Settings/BundleSettings.hpp"
#include "Vantri/VantriEnv.hpp"
#include "Views/Portal/AppPortalHost.hpp"
#include "Storage/MemorySecretStore.hpp"
#include "StorageSupport.hpp"
#include "Vantri/VantriPortfolioLoad.hpp"
#include "Views/Portfolio/PortfolioModel.hpp"

namespace kovra::test {

// One portal for the whole program: the application's portal address is read once.
inline PortalRig& portal()
{
    static PortalRig* shared = [] {
        auto* rig = new PortalRig;
        VantriEnv::useAPIBaseURL(rig->portal.url() + "/api");
        BundleSettings::useFile(KOVRA_BUNDLE_FILE);
        return rig;
    }();
    return *shared;
}

inline const std::string portalPath = "/api/v2/portal/";

inline bool until(const std::function<bool()>& condition) { return eventually(condition); }

class PortfolioApp : public ::testing::Test {
protected:
    void SetUp() override
    {
        qtApp();
        portal().state.reset();
        portal().portal.clearRoutes();
        stack = openStack(dir.path(), std::make_shared<MemorySecretStore>());
        app = std::make_unique<AppModel>(stack.storage);
        portalHost = std::make_unique<AppPortalHost>(app->parts());
        app->shell().setState(AuthSession::State::unlocked);
        app->shell().go("/vantri");
        key0 = devAccount(0);
        key1 = devAccount(1);
        // Unlocked for real: the session signs the portal's sign-ins.
        const SecretString password("Portfolio-p4ss!");
        app->hub().session()->savePassword(password);
        store({evmAccount(key0, "Main"), evmAccount(key1, "Second")}, 0);
        // The wallet's own session is unlocked too: the portal client signs in only then. Its
        // reports reach the model before the test goes on.
        unlockSession(stack, *app->hub().session());
        QCoreApplication::sendPostedEvents();
        for (const char* path : {"portfolio/summary", "me"}) before[path] = portal().count("GET", portalPath + path);
        logStart = portal().portal.requests().size();
    }
    void TearDown() override
    {
        model.reset();
        portalHost.reset();
        app.reset();
    }

    // Stores the EVM accounts with the one at `active` active, and makes it the public key.
    void store(std::vector<WalletAccount> evm, int active)
    {
        Wallets wallets;
        wallets.EVM = std::move(evm);
        if (active >= 0) wallets.ACTIVE = wallets.EVM[static_cast<size_t>(active)];
        stack.storage->setObject("wallets", wallets.toJson());
        if (wallets.ACTIVE) app->activeAccount().activateAccount(wallets.ACTIVE->info(), "");
    }
    void signIn(const DevAccount& key)
    {
        auto signer = key.signer();
        app->hub().vantri()->signAndConnect(key.address, "bsc", signer.sign);
    }
    PortfolioModel& make()
    {
        model = std::make_unique<PortfolioModel>(PortfolioModel::Ports{&timers, &clock});
        return *model;
    }
    // Starts the model and waits for its first load.
    PortfolioModel& started()
    {
        make().start(*portalHost);
        EXPECT_TRUE(until([&] { return !model->loading() && !model->inFlight(); }));
        return *model;
    }
    // Requests since the test began (the server's log spans the program).
    int requests(const std::string& path) const { return portal().count("GET", portalPath + path) - before.at(path); }
    int summaries() const { return requests("portfolio/summary"); }
    // Runs the timers and waits for the load they started.
    void advance(std::chrono::milliseconds step)
    {
        timers.advance(step);
        EXPECT_TRUE(until([&] { return !model->inFlight(); }));
    }
    void mark(double ageMs)
    {
        Json marker = Json::emptyObject();
        marker.set("at", static_cast<double>(clock.nowMilliseconds()) - ageMs);
        marker.set("amount", "250");
        marker.set("asset", "USDT");
        stack.app->setObject(VantriPortfolio::depositPendingKey, marker);
    }
    bool marked() const { return stack.app->contains(VantriPortfolio::depositPendingKey); }
    void setGross(double gross)
    {
        portal().state.book().edit(TextCase::lower(key0.address), [gross](Json& book, uint64_t&) {
            book.find("summary")->set("total_deposit_input_usdt", gross);
        });
    }
    double gross() const { return VantriPortfolio::grossDeposits(&*model->summary()); }
    // The development account whose portal session the last request of the method and path (as
    // served, without the query) carried; "" for none or another's.
    std::string sessionOf(const std::string& method, const std::string& path) const
    {
        std::string token;
        for (const auto& logged : portal().portal.requests())
            if (logged.method == method && logged.path == path) token = logged.header("X-Session-Token");
        const VantriSessionStore& sessions = app->hub().vantri()->sessions();
        for (const DevAccount* key : {&key0, &key1})
            if (!token.empty() && sessions.token(key->address) == token) return key->address;
        return {};
    }
    // The lists with a Solana account active beside the given EVM accounts: the portal wallet is
    // then an EVM one, never the active account.
    void solanaActiveWith(std::vector<WalletAccount> evm)
    {
        Wallets lists;
        lists.EVM = std::move(evm);
        lists.nonEVM = {solanaAccount()};
        lists.ACTIVE = lists.nonEVM.front();
        stack.storage->setObject("wallets", lists.toJson());
        app->activeAccount().activateAccount(lists.ACTIVE->info(), "");
    }

    TempDir dir;
    Stack stack;
    std::unique_ptr<AppModel> app;
    std::unique_ptr<AppPortalHost> portalHost;
    ManualClock clock{Clock::WallTime(std::chrono::seconds(1'800'000'100))};
    ManualTimers timers{clock};
    std::unique_ptr<PortfolioModel> model;
    DevAccount key0, key1;
    std::map<std::string, int> before;
    std::size_t logStart = 0;
};

} // namespace kovra::test
