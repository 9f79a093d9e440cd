/*
 * Answers the portal pages' questions by reading the application's shell state, active account and
 * service hub at the moment of the call, and passes their commands on to the same objects. Nothing
 * is cached here, so a page that gets a change signal and then calls a getter reads the owner's
 * current value. Signals travel the other way, relayed from the shell and the account.
 */
#include "Views/Portal/AppPortalHost.hpp"

#include "App/ActiveAccount.hpp"
#include "App/Notifier.hpp"
#include "App/ServiceHub.hpp"
#include "App/ShellState.hpp"

namespace kovra {

AppPortalHost::AppPortalHost(AppParts parts, QObject* parent) : PortalHost(parent), parts_(parts)
{
    // Signal-to-signal connections: the host emits its own signal as soon as the source does, so
    // pages can listen to the host without knowing the shell or the account.
    connect(&parts_.shell, &ShellState::stateChanged, this, &PortalHost::stateChanged);
    connect(&parts_.shell, &ShellState::pathChanged, this, &PortalHost::pathChanged);
    connect(&parts_.shell, &ShellState::announcementsOpenChanged, this, &PortalHost::announcementsOpenChanged);
    connect(&parts_.active, &ActiveAccount::publicKeyChanged, this, &PortalHost::publicKeyChanged);
}

AuthSession::State AppPortalHost::state() const { return parts_.shell.state(); }
QVariantMap AppPortalHost::routeState() const { return parts_.shell.routeState(); }
QString AppPortalHost::basePath() const { return parts_.shell.basePath(); }
QString AppPortalHost::hash() const { return parts_.shell.hash(); }

void AppPortalHost::go(const QString& path, bool replace, const QVariantMap& state)
{
    parts_.shell.go(path, replace, state);
}

void AppPortalHost::back() { parts_.shell.back(); }
bool AppPortalHost::announcementsOpen() const { return parts_.shell.announcementsOpen(); }
void AppPortalHost::setAnnouncementsOpen(bool open) { parts_.shell.setAnnouncementsOpen(open); }

void AppPortalHost::notify(const QString& title, const QString& body)
{
    // With no notifier in the hub the message is dropped silently, so callers can't rely on it
    // having been shown.
    if (auto notifier = parts_.hub.notifier()) notifier->show(title, body, false, true);
}

// Hands on a reference rather than a copy; take a copy if the key must survive a switch of
// account.
const std::optional<std::string>& AppPortalHost::publicKey() const { return parts_.active.publicKey(); }
QString AppPortalHost::accountName() const
{
    const auto& account = parts_.active.account();
    // Without an active account the name is a null QString, which isEmpty() also reports as empty.
    return account ? QString::fromStdString(account->accountName) : QString();
}

std::shared_ptr<VantriClient> AppPortalHost::vantri() const { return parts_.hub.vantri(); }
std::shared_ptr<VantriPortal> AppPortalHost::portal() const { return parts_.hub.portal(); }
std::shared_ptr<const AccountsPort> AppPortalHost::accounts() const { return parts_.hub.accounts(); }
std::shared_ptr<const AccountSigner> AppPortalHost::signer() const { return parts_.hub.signer(); }
std::shared_ptr<AppStoreVantriSessions> AppPortalHost::portalSessions() const { return parts_.hub.portalSessions(); }
std::shared_ptr<VantriNewPosition::Store> AppPortalHost::deposits() const { return parts_.hub.deposits(); }
std::shared_ptr<VantriService> AppPortalHost::vantriService() const { return parts_.hub.vantriService(); }

} // namespace kovra
