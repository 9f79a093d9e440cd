#include "App/AppModelShell.hpp"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

#include "App/AppModel.hpp"
#include "App/AppServices.hpp"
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
    return model_.shell().isUnlocked();
}

void AppModelShell::go(const QString& path)
{
    model_.shell().go(path, false, {});
}

void AppModelShell::openStorage(std::function<void()> opened)
{
    model_.onStorageOpened = std::move(opened);
    // An opening begun before the launch that has already ended is heard of now.
    if (model_.hub().session() && !model_.isOpeningStorage()) {
        model_.onStorageOpened();
        return;
    }
    model_.openStorage();
}

bool AppModelShell::storageDecidesFirstScreen() const
{
    return model_.shell().state() == AuthSession::State::loading;
}

bool AppModelShell::hasSession() const
{
    return model_.hub().session() != nullptr;
}

void AppModelShell::loadSession()
{
    // Without storage nothing can be read or created: never the onboarding.
    std::shared_ptr<AuthSession> session = model_.hub().session();
    if (!session) return model_.shell().setState(AuthSession::State::unavailable);
    // Reading what is stored asks the keychain; the state comes back through the session's hook.
    QThreadPool::globalInstance()->start([session] { session->load(); });
}

void AppModelShell::lockSession()
{
    if (const auto& session = model_.hub().session()) session->lock();
}

void AppModelShell::windowDidBecomeKey()
{
    if (const auto& session = model_.hub().session()) session->windowDidBecomeKey();
}

void AppModelShell::windowDidResignKey()
{
    if (const auto& session = model_.hub().session()) session->windowDidResignKey();
}

void AppModelShell::setSessionHooks(SessionHooks hooks)
{
    const auto& session = model_.hub().session();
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
    const auto& session = model_.hub().session();
    if (!session) return keys;
    if (auto accounts = session->list())
        for (const AccountInfo& account : accounts->EVM) keys.push_back(account.publicKey);
    return keys;
}

void AppModelShell::setOnAccountActivated(std::function<void(const std::string&)> callback)
{
    QObject::disconnect(accountActivated_);
    if (!callback) return;
    accountActivated_ = QObject::connect(&model_.activeAccount(), &ActiveAccount::accountActivated, &model_,
                                         [callback = std::move(callback)](const std::string& key) { callback(key); });
}

void AppModelShell::setOnSignedUp(std::function<void()> callback)
{
    QObject::disconnect(signedUp_);
    if (!callback) return;
    signedUp_ = QObject::connect(&model_.shell(), &ShellState::signedUp, &model_, std::move(callback));
}

void AppModelShell::setAnnouncementsOpen(bool open)
{
    model_.shell().setAnnouncementsOpen(open);
}

void AppModelShell::setServices(std::weak_ptr<ShellServices> services)
{
    // Screens show desktop notifications through the application's notifier.
    auto shell = std::dynamic_pointer_cast<AppServicesShell>(services.lock());
    model_.hub().setNotifier(shell ? std::shared_ptr<Notifier>(shell, &shell->services().notifier())
                                   : std::shared_ptr<Notifier>());
}

double AppModelShell::zoom() const
{
    return model_.shell().zoom();
}

void AppModelShell::setZoom(double zoom)
{
    model_.shell().setZoom(zoom);
}

} // namespace kovra
