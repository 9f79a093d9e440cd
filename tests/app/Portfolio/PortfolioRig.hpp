#pragma once
// The portal of the portfolio screens' tests: the stand-in's routes (PortalRig) with a client
// signed in as the seed's wallet, the account lists that wallet's dialog signs with, the stand-in's
// control service, and a wait on the event loop.
#include <QTest>

#include "../../core/Vantri/PortalRig.hpp"
#include "Accounts/WalletAccount.hpp"
#include "Encoding/JS.hpp"
#include "QtTestApp.hpp"
#include "Session/WalletsSigner.hpp"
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

struct PortfolioRig {
    PortalRig rig;
    StandinServer control{rig.state, "control"};
    std::shared_ptr<VantriClient> client = rig.makeClient();
    DevAccount key0 = devAccount(0);
    DevAccount key1 = devAccount(1);
    // Both development accounts, the first one active.
    Wallets wallets;

    PortfolioRig()
    {
        qtApp();
        client->signAndConnect(key0.address, "bsc", key0.signer().sign);
        wallets.EVM = {evmAccount(key0, "Main"), evmAccount(key1, "Second")};
        wallets.ACTIVE = wallets.EVM.front();
    }

    // The dialog's services for the portal wallet (the seed's wallet unless said otherwise).
    RepositionDialogModel::Services services(std::optional<std::string> portalWallet = std::nullopt)
    {
        return {client, std::make_shared<WalletsSigner>([this] { return wallets; }), portalWallet.value_or(key0.address)};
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
