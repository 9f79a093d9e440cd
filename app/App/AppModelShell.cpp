#include "App/AppModelShell.hpp"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

#include "App/AppModel.hpp"
#include "App/AppServicesShell.hpp"

namespace kovra {

namespace {

// The session calls its hooks on the thread that changed it (an unlock derives the password key
// on a worker); what the delegate installs touches the services, so it runs on the main thread.
std::function<void()> onMainThread(std::function<void()> hook)
{
    if (!hook) return {};
    return [hook = std::move(hook)] {
        QCoreApplication* app = QCoreApplication::instance();
        if (!app || QThread::currentThread() == app->thread()) hook();
        else QMetaObject::invokeMethod(app, hook, Qt::QueuedConnection);
    };
}

} // namespace

bool AppModelShell::isUnlocked() const
{
    return model_.state() == AuthSession::State::unlocked;
}

void AppModelShell::go(const QString& path)
{
    model_.go(path, false, {});
}

void AppModelShell::openStorage(std::function<void()> opened)
{
    model_.onStorageOpened = std::move(opened);
    // An opening begun before the launch that has already ended is heard of now.
    if (model_.session() && !model_.isOpeningStorage()) {
        model_.onStorageOpened();
        return;
    }
    model_.openStorage();
}

bool AppModelShell::storageDecidesFirstScreen() const
{
    return model_.state() == AuthSession::State::loading;
}

bool AppModelShell::hasSession() const
{
    return model_.session() != nullptr;
}

void AppModelShell::loadSession()
{
    // Without storage nothing can be read or created: never the onboarding.
    std::shared_ptr<AuthSession> session = model_.session();
    if (!session) return model_.setState(AuthSession::State::unavailable);
    // Reading what is stored asks the keychain; the state comes back through the session's hook.
    QThreadPool::globalInstance()->start([session] { session->load(); });
}

void AppModelShell::lockSession()
{
    if (const auto& session = model_.session()) session->lock();
}

void AppModelShell::windowDidBecomeKey()
{
    if (const auto& session = model_.session()) session->windowDidBecomeKey();
}

void AppModelShell::windowDidResignKey()
{
    if (const auto& session = model_.session()) session->windowDidResignKey();
}

void AppModelShell::setSessionHooks(SessionHooks hooks)
{
    const auto& session = model_.session();
    if (!session) return;
    session->startHeartbeat = onMainThread(std::move(hooks.startHeartbeat));
    session->stopHeartbeat = onMainThread(std::move(hooks.stopHeartbeat));
    // The password itself is not passed on.
    auto unlocked = onMainThread(std::move(hooks.onPasswordUnlock));
    session->onPasswordUnlock = [unlocked](const SecretString&) {
        if (unlocked) unlocked();
    };
}

std::vector<std::string> AppModelShell::evmPublicKeys() const
{
    std::vector<std::string> keys;
    const auto& session = model_.session();
    if (!session) return keys;
    if (auto wallets = session->accounts().wallets())
        for (const auto& account : wallets->EVM) keys.push_back(account.publicKey);
    return keys;
}

void AppModelShell::setOnAccountActivated(std::function<void(const std::string&)> callback)
{
    model_.onAccountActivated = [callback = std::move(callback)](const WalletAccount& account) {
        if (callback) callback(account.publicKey);
    };
}

void AppModelShell::setOnSignedUp(std::function<void()> callback)
{
    model_.onSignedUp = std::move(callback);
}

void AppModelShell::setAnnouncementsOpen(bool open)
{
    model_.setAnnouncementsOpen(open);
}

void AppModelShell::setServices(std::weak_ptr<ShellServices> services)
{
    // Screens look at the application's services bundle itself.
    auto shell = std::dynamic_pointer_cast<AppServicesShell>(services.lock());
    model_.services = shell ? std::shared_ptr<AppServices>(shell, &shell->services()) : std::shared_ptr<AppServices>();
}

double AppModelShell::zoom() const
{
    return model_.zoom();
}

void AppModelShell::setZoom(double zoom)
{
    model_.setZoom(zoom);
}

} // namespace kovra
