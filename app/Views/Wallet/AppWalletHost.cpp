/*
 * Forwards the wallet pages' calls to the application objects in parts_: the shell for state,
 * routes and alerts, the active account for the account, engine and network, and the hub for
 * stores and clients. Nothing is cached here, so an answer is what those objects give at that
 * moment. The warm tokens are the exception, taken from a shared instance outside parts_. In the
 * other direction, the constructor relays the active account's changes as this host's own signals.
 */
#include "Views/Wallet/AppWalletHost.hpp"

#include "App/PendingTransferWatch.hpp"
#include "App/ServiceHub.hpp"
#include "App/ShellState.hpp"
#include "Views/Wallet/WarmTokens.hpp"

namespace kovra {

// The host is the receiver or context of each connection, so they end when it is destroyed and the
// lambda cannot run on a dead host. If no account is active when a transfer settles, the key
// passed on is an empty string.
AppWalletHost::AppWalletHost(AppParts parts, QObject* parent) : WalletHost(parent), parts_(parts)
{
    connect(&parts_.active, &ActiveAccount::accountChanged, this, &WalletHost::accountChanged);
    connect(&parts_.active, &ActiveAccount::publicKeyChanged, this, &WalletHost::publicKeyChanged);
    connect(&parts_.active, &ActiveAccount::engineChanged, this, &WalletHost::engineChanged);
    // A transfer that settled moved coins, whichever page is shown.
    connect(&parts_.active.pendingTransfers(), &PendingTransferWatch::settled, this,
            [this] { noteBalancesMoved(parts_.active.publicKey().value_or("")); });
}

AuthSession::State AppWalletHost::state() const { return parts_.shell.state(); }
QVariantMap AppWalletHost::routeState() const { return parts_.shell.routeState(); }

void AppWalletHost::go(const QString& path, bool replace, const QVariantMap& state)
{
    parts_.shell.go(path, replace, state);
}

void AppWalletHost::raiseAlert(const QString& title, const QString& message) { parts_.shell.raiseAlert(title, message); }

// This and the next two getters return references. A caller that needs the value past a change of
// account should take a copy; a copied engine pointer also keeps that engine alive.
const std::optional<AccountInfo>& AppWalletHost::account() const { return parts_.active.account(); }
const std::optional<std::string>& AppWalletHost::publicKey() const { return parts_.active.publicKey(); }
const std::shared_ptr<WalletEngine>& AppWalletHost::engine() const { return parts_.active.engine(); }
WalletHost::EngineMaker AppWalletHost::engineMaker() const { return parts_.active.engineMaker(); }

void AppWalletHost::activateAccount(const AccountInfo& account, const std::string& chainId)
{
    parts_.active.activateAccount(account, chainId);
}

void AppWalletHost::changeActiveAccount(const AccountInfo& account) { parts_.active.changeActiveAccount(account); }
void AppWalletHost::adoptActiveAccount(const AccountInfo& account) { parts_.active.adoptActiveAccount(account); }
void AppWalletHost::changeActiveNetwork(const Json& network) { parts_.active.changeActiveNetwork(network); }
void AppWalletHost::reportActivated(const std::string& publicKey) { parts_.active.reportActivated(publicKey); }
PendingTransferWatch& AppWalletHost::pendingTransfers() { return parts_.active.pendingTransfers(); }
WarmTokens& AppWalletHost::warmTokens() { return WarmTokens::shared(); }

// The services come as shared pointers or by value, so what a caller holds does not depend on the
// host's lifetime. accounts() can be null when there is no storage, and transactions() can be
// empty, so test both before use.
std::shared_ptr<AccountsPort> AppWalletHost::accounts() const { return parts_.hub.accounts(); }
std::shared_ptr<const AccountSigner> AppWalletHost::signer() const { return parts_.hub.signer(); }
std::optional<TransactionStore> AppWalletHost::transactions() const { return parts_.hub.transactions(); }
ContactStore AppWalletHost::contacts() const { return parts_.hub.contacts(); }
NetworkStore AppWalletHost::networks() const { return parts_.hub.networks(); }
std::shared_ptr<PortfolioClient> AppWalletHost::portfolio() { return parts_.hub.portfolio(); }
std::shared_ptr<ExtraChainBalances> AppWalletHost::extraChains() { return parts_.hub.extraChains(); }

} // namespace kovra
