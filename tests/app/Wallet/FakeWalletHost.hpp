#pragma once
// A wallet host of the test's own: the lock state, the active account and engine, the session and
// storage behind its ports and stores are what the test sets; navigation and alerts are recorded.
// It keeps a pending-transfer watch and token tables of its own over what it is given.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "App/PendingTransferWatch.hpp"
#include "Views/Wallet/WalletHost.hpp"
#include "Views/Wallet/WarmTokens.hpp"

namespace kovra::test {

class FakeWalletHost final : public WalletHost {
public:
    struct Visit {
        QString path;
        bool replace = false;
        QVariantMap state;
    };

    // The active account and its engine, announced as the application announces a switch.
    void activate(std::optional<AccountInfo> account, std::shared_ptr<WalletEngine> engine)
    {
        account_ = std::move(account);
        key_ = account_ ? std::optional(account_->publicKey) : std::nullopt;
        engine_ = std::move(engine);
        emit accountChanged();
        emit publicKeyChanged();
        emit engineChanged();
        watch_.engineMayHaveChanged();
    }

    AuthSession::State state() const override { return state_; }
    QVariantMap routeState() const override { return route; }
    void go(const QString& path, bool replace = false, const QVariantMap& state = {}) override
    {
        visits.push_back({path, replace, state});
    }
    void raiseAlert(const QString& title, const QString& message) override { alerts.emplace_back(title, message); }

    const std::optional<AccountInfo>& account() const override { return account_; }
    const std::optional<std::string>& publicKey() const override { return key_; }
    const std::shared_ptr<WalletEngine>& engine() const override { return engine_; }
    EngineMaker engineMaker() const override { return {}; }
    void activateAccount(const AccountInfo& account, const std::string&) override { activate(account, engine_); }
    void changeActiveAccount(const AccountInfo& account) override { activateAccount(account, ""); }
    void adoptActiveAccount(const AccountInfo& account) override { activateAccount(account, ""); }
    void changeActiveNetwork(const Json& network) override { chosenNetworks.push_back(network); }
    void reportActivated(const std::string& publicKey) override { reported.push_back(publicKey); }
    PendingTransferWatch& pendingTransfers() override { return watch_; }
    WarmTokens& warmTokens() override { return warm_; }

    // The ports and typed stores over the session and storage the test gives.
    std::shared_ptr<AccountsPort> accounts() const override { return session_; }
    std::shared_ptr<const AccountSigner> signer() const override { return session_; }
    std::optional<TransactionStore> transactions() const override
    {
        if (!storage_) return std::nullopt;
        return TransactionStore(storage_);
    }
    ContactStore contacts() const override { return ContactStore(storage_); }
    NetworkStore networks() const override { return NetworkStore(storage_); }
    std::shared_ptr<PortfolioClient> portfolio() override { return nullptr; }
    std::shared_ptr<ExtraChainBalances> extraChains() override { return nullptr; }

    AuthSession::State state_ = AuthSession::State::unlocked;
    QVariantMap route;
    std::shared_ptr<WalletStorage> storage_;
    std::shared_ptr<AuthSession> session_;
    std::vector<Visit> visits;
    std::vector<std::pair<QString, QString>> alerts;
    std::vector<Json> chosenNetworks;
    std::vector<std::string> reported;

private:
    std::optional<AccountInfo> account_;
    std::optional<std::string> key_;
    std::shared_ptr<WalletEngine> engine_;
    PendingTransferWatch watch_{{[this] { return engine_; }, [this] { return storage_; }}};
    WarmTokens warm_;
};

} // namespace kovra::test
