#pragma once
// The portal of the portfolio screens' tests: the stand-in's routes (PortalRig) with a client
// signed in as the seed's wallet, an unlocked wallet session holding the account lists that
// wallet's dialog signs with, the portal session over both, the stand-in's control service, and a
// wait on the event loop.
#include <QTest>

#include "../../core/Vantri/PortalRig.hpp"
#include "Accounts/WalletAccount.hpp"
#include "Encoding/JS.hpp"
#include "QtTestApp.hpp"
#include "SessionWallet.hpp"
#include "Vantri/VantriPortal.hpp"
#include "Views/Portfolio/RepositionDialogModel.hpp"

namespace kovra::test {

inline WalletAccount evmAccount(const DevAccount& key, const std::string& name)
{
    WalletAccount account;
    account.type = "EVM";
    account.publicKey = key.address;
    account.privateKey = SecretString(key.privateKey);
    account.accountName = name;
    return account;
}

// A Solana account: no portal wallet of its own.
inline WalletAccount solanaAccount(const std::string& name = "Sol")
{
    WalletAccount account;
    account.type = "NON-EVM";
    account.publicKey = "4Nd1mBQtrMJVYVfKf2PJy9NZUZdTAsp7D4xWLs4gDB4T";
    account.accountName = name;
    return account;
}

// Both development accounts, the first one active.
inline Wallets bothAccounts(const DevAccount& first, const DevAccount& second)
{
    Wallets wallets;
    wallets.EVM = {evmAccount(first, "Main"), evmAccount(second, "Second")};
    wallets.ACTIVE = wallets.EVM.front();
    return wallets;
}

struct PortfolioRig {
    PortalRig rig;
    StandinServer control{rig.state, "control"};
    std::shared_ptr<VantriClient> client = rig.makeClient();
    DevAccount key0 = devAccount(0);
    DevAccount key1 = devAccount(1);
    Wallets wallets = bothAccounts(key0, key1);
    SessionWallet unlocked{wallets};
    // The portal session, its wallet chosen for the seed's account as the page's load chooses it.
    std::shared_ptr<VantriPortal> session = chosen(key0.address);

    PortfolioRig()
    {
        qtApp();
        client->signAndConnect(key0.address, "bsc", key0.signer().sign);
    }

    // A portal session of its own over the client and the wallet, its wallet chosen for `active`
    // (none chosen without one).
    std::shared_ptr<VantriPortal> chosen(const std::optional<std::string>& active)
    {
        auto portal = std::make_shared<VantriPortal>(client, unlocked.session());
        if (active) portal->choose(*active);
        return portal;
    }
    // Stores the account lists as they now are.
    void storeWallets() { unlocked.store(wallets); }

    // The dialog's services: the portal session, for the seed's account unless said otherwise.
    RepositionDialogModel::Services services(std::optional<std::string> active = std::nullopt)
    {
        return {session, active.value_or(key0.address)};
    }

    // Asks the stand-in's control service.
    void controlCall(const std::string& route, const Json& body)
    {
        httplib::Client http(control.url());
        auto answer = http.Post(("/_standin/" + route).c_str(), body.dump(), "application/json");
        EXPECT_TRUE(answer && answer->status == 200) << route;
    }
    void fault(const std::string& method, const std::string& path, int status, const std::string& body = {})
    {
        Json request = Json::emptyObject();
        request.set("service", "portal");
        request.set("method", method);
        request.set("path", "/api/v2/portal/" + path);
        request.set("status", status);
        request.set("body", body);
        controlCall("faults", request);
    }
    void availability(const char* key, const Json& value)
    {
        Json request = Json::emptyObject();
        request.set("wallet", key0.address);
        request.set(key, value);
        controlCall("brisel/availability", request);
    }
    double buffer()
    {
        const Json book = rig.state.book().read(TextCase::lower(key0.address));
        return JS::number(book.find("reposition")->find("buffer_usd"));
    }
};

// Runs the event loop until the condition holds (bounded generously for a loaded machine).
inline bool settles(const std::function<bool()>& condition)
{
    return QTest::qWaitFor(condition, 30'000);
}

} // namespace kovra::test
