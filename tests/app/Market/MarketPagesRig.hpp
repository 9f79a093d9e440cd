#pragma once
// The market pages' tests: a host of the test's own over the stand-in's market service (single
// routes replaced with hostile answers), with the market service the application would build for
// it and two accounts that hold keys. Navigation is recorded; ages count from the rig's clock.
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include <QThreadPool>

#include "EventuallyTrue.hpp"
#include "MarketRig.hpp"
#include "QtTestApp.hpp"

#include "Encoding/Hex.hpp"
#include "P2P/P2PService.hpp"
#include "Views/Market/MarketHost.hpp"

namespace kovra::test {

class FakeMarketHost final : public MarketHost {
public:
    AuthSession::State state() const override { return state_; }
    void go(const QString& path) override { goWith(path, {}); }
    void goWith(const QString& path, const QVariantMap& state) override
    {
        visited.push_back(path);
        handed = state;
    }
    QString path() const override { return route.path; }
    QVariantMap routeState() const override { return route.state; }
    std::shared_ptr<P2PService> p2p() const override { return service; }
    std::chrono::system_clock::time_point now() const override { return at; }
    void setState(AuthSession::State state)
    {
        state_ = state;
        emit stateChanged();
    }

    std::shared_ptr<P2PService> service;
    std::chrono::system_clock::time_point at;
    std::vector<QString> visited;
    // What the last navigation handed to its page.
    QVariantMap handed;
    // The route on show, as the test opened it (navigation does not change it).
    Route route{QStringLiteral("/p2p"), {}};

private:
    AuthSession::State state_ = AuthSession::State::unlocked;
};

inline WalletAccount evmAccount(const Trader& trader, const std::string& name)
{
    WalletAccount account;
    account.publicKey = trader.address;
    account.privateKey = SecretString("0x" + hex(trader.key));
    account.accountName = name;
    account.type = "EVM";
    return account;
}

class MarketPagesRig : public ::testing::Test {
protected:
    void SetUp() override
    {
        qtApp();
        wallets.EVM.push_back(evmAccount(seller, "Main"));
        host.at = rig.clock.now();
        // The lists without their keys, and a signer over the stored record, as the application's.
        host.service = std::make_shared<P2PService>(
            client, P2PPayment::Store::memory(), std::make_shared<JSONRPCClient>("http://127.0.0.1:1", rig.session),
            [this] { return std::optional<AccountInfos>(wallets.infos()); },
            std::make_shared<WalletsSigner>([this] { return wallets; }), rig.clock);
    }

    // Work a page left running (a dropped load, the service's resume) uses the rig's clock and
    // session: it ends before they go.
    void TearDown() override { QThreadPool::globalInstance()->waitForDone(); }

    // Signs the seller in, as the connection page would have.
    void signIn() { client->login(keysOf(seller), seller.address); }
    // Replaces a market route with a fixed answer in the market's envelope.
    void answer(const std::string& method, const std::string& route, const std::string& data)
    {
        rig.market.reply(method, kMarketPath + route, 200, R"({"status":"success","data":)" + data + "}");
    }
    // Replaces a market route with the market's refusal.
    void refuse(const std::string& method, const std::string& route, int status, const std::string& code,
                const std::string& message, JsonObject data = {})
    {
        data.set("code", code);
        const Json body = Json::objectOf({{"status", "failure"}, {"message", message}, {"data", Json(std::move(data))}});
        rig.market.reply(method, kMarketPath + route, status, body.dump());
    }
    int count(const std::string& method, const std::string& route) const { return rig.count(method, route); }

    MarketBundle bundle;
    MarketRig rig;
    Trader seller = trader(0);
    Wallets wallets;
    std::shared_ptr<P2PClient> client =
        std::make_shared<P2PClient>(rig.market.url() + "/api/v2/tesmo-p2p", rig.session, rig.clock);
    FakeMarketHost host;
};

} // namespace kovra::test
