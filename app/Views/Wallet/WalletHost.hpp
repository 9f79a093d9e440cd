#pragma once
// What the wallet screens reach of the application: the lock state, the route and its hand-off
// state, alerts, the active account (its information, which holds no key, its engine, the switches
// of account and network, engines for other networks), the watch of pending transfers, the token
// tables drawn ahead, the keyless accounts port, the signer, and the typed stores and clients the
// wallet screens work with; never the session or the whole storage. The wallet route factory makes
// the application's own (AppWalletHost); tests may give their own. Main thread only.
//
// Work a screen hands to the application (a send, an account being added) runs under the host as
// its owner: its result arrives while the host lives, whatever became of the screen.
#include <memory>
#include <optional>
#include <string>

#include <QObject>
#include <QString>
#include <QVariantMap>

#include "Accounts/Contacts.hpp"
#include "App/ActiveAccount.hpp"
#include "Views/Wallet/HomePlace.hpp"
#include "Session/AuthSession.hpp"
#include "Wallet/NetworkRecords.hpp"
#include "Wallet/TransactionStore.hpp"

namespace kovra {

class AccountSigner;
class AccountsPort;
class ExtraChainBalances;
class PendingTransferWatch;
class PortfolioClient;
class WalletEngine;
class WarmTokens;

class WalletHost : public QObject {
    Q_OBJECT
public:
    using EngineMaker = ActiveAccount::EngineMaker;

    using QObject::QObject;

    // The shell.
    virtual AuthSession::State state() const = 0;
    virtual QVariantMap routeState() const = 0;
    virtual void go(const QString& path, bool replace = false, const QVariantMap& state = {}) = 0;
    virtual void raiseAlert(const QString& title, const QString& message) = 0;

    // The active account.
    virtual const std::optional<AccountInfo>& account() const = 0;
    virtual const std::optional<std::string>& publicKey() const = 0;
    virtual const std::shared_ptr<WalletEngine>& engine() const = 0;
    virtual EngineMaker engineMaker() const = 0;
    virtual void activateAccount(const AccountInfo& account, const std::string& chainId) = 0;
    virtual void changeActiveAccount(const AccountInfo& account) = 0;
    virtual void adoptActiveAccount(const AccountInfo& account) = 0;
    virtual void changeActiveNetwork(const Json& network) = 0;
    // A newly added account became active (the platform-touch report of a new wallet).
    virtual void reportActivated(const std::string& publicKey) = 0;
    virtual PendingTransferWatch& pendingTransfers() = 0;
    virtual WarmTokens& warmTokens() = 0;

    // The wallet's accounts without keys, and the signer of sends (for workers); none without
    // storage.
    virtual std::shared_ptr<AccountsPort> accounts() const = 0;
    virtual std::shared_ptr<const AccountSigner> signer() const = 0;
    // The typed stores: the transaction history (none without storage), the address book and the
    // EVM networks (empty and writing nothing without storage).
    virtual std::optional<TransactionStore> transactions() const = 0;
    virtual ContactStore contacts() const = 0;
    virtual NetworkStore networks() const = 0;
    // Clients.
    virtual std::shared_ptr<PortfolioClient> portfolio() = 0;
    virtual std::shared_ptr<ExtraChainBalances> extraChains() = 0;

    // Where the user left the wallet home (kept while the application runs).
    HomePlace& homePlace() { return homePlace_; }

    // A transfer of the wallet went out or settled: the balances every list holds are old. Drops
    // the lists kept for it (the engines' balance tables, the portfolio and extra-chain lists, the
    // token tables drawn ahead) and announces balancesMoved(), on which a shown list loads afresh.
    void noteBalancesMoved(const std::string& wallet);

signals:
    void accountChanged();
    void publicKeyChanged();
    void engineChanged();
    void balancesMoved();

private:
    HomePlace homePlace_;
};

} // namespace kovra
