/*
 * Answers the settings pages' questions by forwarding them to the shell, the active account and
 * the service hub, so the pages depend on SettingsHost alone. Signals travel the same way: the
 * shell's and the account's changes are re-emitted as the host's own. Only the rewards client is
 * created and kept here; the other services are fetched from the hub on each call.
 */
#include "Views/Settings/AppSettingsHost.hpp"

#include <QDesktopServices>
#include <QUrl>

#include "App/ActiveAccount.hpp"
#include "App/ServiceHub.hpp"
#include "App/ShellState.hpp"
#include "Backend/RewardsClient.hpp"
#include "Base/Clock.hpp"
#include "Network/URLSession.hpp"
#include "Settings/BundleSettings.hpp"
#include "Wallet/WalletEngine.hpp"

namespace kovra {

AppSettingsHost::AppSettingsHost(AppParts parts, QObject* parent) : SettingsHost(parent), parts_(parts)
{
    // Signal to signal: models connect to the host only and still hear of unlocks and account
    // changes.
    connect(&parts_.shell, &ShellState::stateChanged, this, &SettingsHost::stateChanged);
    connect(&parts_.active, &ActiveAccount::publicKeyChanged, this, &SettingsHost::publicKeyChanged);
}

AuthSession::State AppSettingsHost::state() const { return parts_.shell.state(); }
void AppSettingsHost::go(const QString& path, bool replace) { parts_.shell.go(path, replace); }
void AppSettingsHost::raiseAlert(const QString& title, const QString& message) { parts_.shell.raiseAlert(title, message); }
const std::optional<std::string>& AppSettingsHost::publicKey() const { return parts_.active.publicKey(); }
std::shared_ptr<const AccountsPort> AppSettingsHost::accounts() const { return parts_.hub.accounts(); }
std::shared_ptr<const AccountSigner> AppSettingsHost::signer() const { return parts_.hub.signer(); }
std::shared_ptr<VantriPortal> AppSettingsHost::portal() const { return parts_.hub.portal(); }
std::shared_ptr<SecretReveal> AppSettingsHost::reveal() const { return parts_.hub.secretReveal(); }
ContactStore AppSettingsHost::contacts() const { return parts_.hub.contacts(); }
NetworkStore AppSettingsHost::networks() const { return parts_.hub.networks(); }
void AppSettingsHost::openLink(const QString& url) { QDesktopServices::openUrl(QUrl(url)); }

QString AppSettingsHost::webWalletOrigin() const
{
    return QString::fromStdString(BundleSettings::string("webWalletOrigin").value_or(""));
}

int64_t AppSettingsHost::nowMs() const { return Clock::system().nowMilliseconds(); }

std::string AppSettingsHost::activeChainId() const
{
    // The engine can be null, in which case the chain id is an empty string.
    const auto& engine = parts_.active.engine();
    return engine ? engine->chainId() : std::string();
}

void AppSettingsHost::changeActiveNetwork(const Json& network) { parts_.active.changeActiveNetwork(network); }

void AppSettingsHost::refreshNetworks()
{
    // Hands the engine its own active network again, so that it is applied anew; other network
    // types and a null engine are left alone.
    const auto& engine = parts_.active.engine();
    if (engine && engine->networkType() == "EVM") parts_.active.changeActiveNetwork(engine->activeNetwork());
}

std::shared_ptr<URLSession> AppSettingsHost::urlSession() const
{
    return parts_.hub.urlSession() ? parts_.hub.urlSession() : URLSession::shared();
}

std::shared_ptr<RewardsClient> AppSettingsHost::rewards()
{
    // Built on first use and then shared, so it keeps the URL session that was current at that
    // first call.
    if (!rewards_) rewards_ = std::make_shared<RewardsClient>(urlSession());
    return rewards_;
}

std::shared_ptr<VantriClient> AppSettingsHost::vantri() const { return parts_.hub.vantri(); }

} // namespace kovra
