/*
 * Declares a WalletHost that answers by delegation and adds no public calls beyond its
 * constructor, so pages can be written against the WalletHost interface alone.
 */
#pragma once
// The wallet screens' host over the application: the shell state, the active account and the
// service hub, which must outlive it.
#include "App/AppParts.hpp"
#include "Views/Wallet/WalletHost.hpp"

namespace kovra {

class AppWalletHost final : public WalletHost {
    Q_OBJECT
public:
    explicit AppWalletHost(AppParts parts, QObject* parent = nullptr);

    AuthSession::State state() const override;
    QVariantMap routeState() const override;
    // Default arguments are chosen by the static type of the call, so a call through a WalletHost
    // reference uses the defaults declared there; keep the two sets equal.
    void go(const QString& path, bool replace = false, const QVariantMap& state = {}) override;
    void raiseAlert(const QString& title, const QString& message) override;

    const std::optional<AccountInfo>& account() const override;
    const std::optional<std::string>& publicKey() const override;
    const std::shared_ptr<WalletEngine>& engine() const override;
    EngineMaker engineMaker() const override;
    void activateAccount(const AccountInfo& account, const std::string& chainId) override;
    void changeActiveAccount(const AccountInfo& account) override;
    void adoptActiveAccount(const AccountInfo& account) override;
    void changeActiveNetwork(const Json& network) override;
    void reportActivated(const std::string& publicKey) override;
    PendingTransferWatch& pendingTransfers() override;
    WarmTokens& warmTokens() override;

    std::shared_ptr<AccountsPort> accounts() const override;
    std::shared_ptr<const AccountSigner> signer() const override;
    std::optional<TransactionStore> transactions() const override;
    ContactStore contacts() const override;
    NetworkStore networks() const override;
    std::shared_ptr<PortfolioClient> portfolio() override;
    std::shared_ptr<ExtraChainBalances> extraChains() override;

private:
    // Copying this does not copy the application's state: the active account in it is a QObject,
    // which cannot be copied, so it is held by reference and must still exist whenever the host is
    // used.
    AppParts parts_;
};

} // namespace kovra
