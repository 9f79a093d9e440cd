/*
 * Connects the swap pages to the running application. Signals from the shell and the active
 * account are passed on, navigation and alerts go to the shell, and swap questions go to the
 * SwapService, which is asked from the hub for each call. Longer work is handed out as jobs or
 * queued on the global thread pool, with the service captured so that it does not depend on this
 * object.
 */
#include "Views/Swap/AppSwapHost.hpp"

#include <QDesktopServices>
#include <QEvent>
#include <QGuiApplication>
#include <QThreadPool>
#include <QUrl>
#include <QWindow>

#include "App/ActiveAccount.hpp"
#include "App/Notifier.hpp"
#include "App/PendingTransferWatch.hpp"
#include "App/ServiceHub.hpp"
#include "App/ShellState.hpp"
#include "Session/AuthSession.hpp"
#include "Swap/SwapRunner.hpp"
#include "Swap/SwapService.hpp"
#include "Wallet/WalletTexts.hpp"

namespace kovra {

AppSwapHost::AppSwapHost(AppParts parts, QObject* parent) : SwapHost(parent), parts_(parts)
{
    connect(&parts_.shell, &ShellState::stateChanged, this, &SwapHost::stateChanged);
    connect(&parts_.active, &ActiveAccount::publicKeyChanged, this, &SwapHost::publicKeyChanged);
    // The cast fails when the application is not a GUI one; there is then no activity to follow.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::applicationStateChanged, this, &SwapHost::activityChanged);
        // A window shown or hidden changes whether a background application counts as in use.
        app->installEventFilter(this);
    }
}

// Installed on the application, so it sees events for all its objects and must pick out the
// windows. It only reports and leaves the event to the base class, so delivery goes on as before.
bool AppSwapHost::eventFilter(QObject* watched, QEvent* event)
{
    if ((event->type() == QEvent::Show || event->type() == QEvent::Hide) && qobject_cast<QWindow*>(watched))
        emit activityChanged();
    return SwapHost::eventFilter(watched, event);
}

// An active application is in use. An inactive one is not if any top-level window is visible, but
// is if none is: with one visible window in the background this gives false, and once that window
// is hidden it gives true.
bool AppSwapHost::applicationInUse()
{
    if (QGuiApplication::applicationState() == Qt::ApplicationActive) return true;
    for (QWindow* window : QGuiApplication::topLevelWindows())
        if (window->isVisible()) return false;
    return true;
}

AuthSession::State AppSwapHost::state() const { return parts_.shell.state(); }
// The flag passed to the shell separates the two ways to navigate: false here, true in replace().
void AppSwapHost::go(const QString& path, const QVariantMap& routeState) { parts_.shell.go(path, false, routeState); }
void AppSwapHost::replace(const QString& path, const QVariantMap& routeState) { parts_.shell.go(path, true, routeState); }
QVariantMap AppSwapHost::routeState() const { return parts_.shell.routeState(); }
QString AppSwapHost::publicKey() const
{
    // With no active account the key is an empty string.
    return QString::fromStdString(parts_.active.publicKey().value_or(""));
}
bool AppSwapHost::inUse() const { return applicationInUse(); }

std::shared_ptr<SwapService> AppSwapHost::engine() const { return parts_.hub.swap(); }
SwapSelection AppSwapHost::defaultSource() const { return engine()->catalogue().defaultSource(); }
SwapSelection AppSwapHost::defaultDest() const { return engine()->catalogue().defaultDest(); }
std::vector<SwapNetwork> AppSwapHost::fallbackNetworks() const { return engine()->catalogue().fallbackNetworks(); }
SwapType AppSwapHost::swapType(int64_t from, int64_t to) const { return engine()->catalogue().swapType(from, to); }

void AppSwapHost::preloadChains()
{
    // The queued job holds only a weak pointer, so waiting in the pool does not keep the service
    // alive. If the service is gone when the job starts, nothing is loaded; otherwise lock() keeps
    // it until the preload returns.
    std::weak_ptr<SwapService> weak = engine();
    QThreadPool::globalInstance()->start([weak] {
        if (auto swap = weak.lock()) swap->catalogue().preloadChains();
    });
}

// Gives an empty string when there is no account for the chain, so callers must test for that
// before using it as an address.
std::string AppSwapHost::swapWallet(int64_t chainId) const
{
    auto account = engine()->balances().swapAccount(chainId);
    return account ? account->publicKey : std::string();
}

// This and the next few queries call the service directly and return its result, so they take as
// long as it does and run on whichever thread calls them.
std::vector<SwapNetwork> AppSwapHost::supportedNetworks() { return engine()->catalogue().supportedNetworks(); }
std::vector<SwapToken> AppSwapHost::swapTokens(const SwapNetwork& network) { return engine()->catalogue().swapTokens(network); }
std::optional<std::string> AppSwapHost::balance(const SwapNetwork& network, const std::string& wallet,
                                                const SwapToken& token)
{
    return engine()->balances().balance(network, wallet, token);
}
double AppSwapHost::usdPrice(const std::string& symbol) { return engine()->balances().usdPrice(symbol); }
SwapQuote AppSwapHost::quote(const SwapSelection& source, const SwapSelection& dest, const std::string& tokenAmount,
                             const std::string& wallet)
{
    return engine()->quotes().quote(source, dest, tokenAmount, wallet);
}

// Returns the work without starting it. The job owns a copy of the execution and shares the
// service, so both last until it has run. No signer is passed, so a review has nothing to sign
// with.
SwapHost::ReviewJob AppSwapHost::reviewJob(const SwapHandoff& execution)
{
    return [swap = engine(), execution] { return SwapRunner::review(execution, SwapRunner::engine(*swap, nullptr)); };
}

SwapHost::SwapJob AppSwapHost::swapJob(const SwapHandoff& execution)
{
    // The session signs each of the run's signatures, and refuses once it is locked.
    return [swap = engine(), signer = std::shared_ptr<const AccountSigner>(parts_.hub.session()), execution] {
        // The same engine as for a review, but with the session as signer. The job shares
        // ownership of the session, so the signer object exists for the whole run.
        return SwapRunner::execute(execution, SwapRunner::engine(*swap, signer));
    };
}

SwapStatusPoller::Sources AppSwapHost::statusSources()
{
    // Fetched once and shared by both functions, so a poller keeps asking the same service for as
    // long as it holds them.
    std::shared_ptr<SwapService> swap = engine();
    return {[swap](const std::optional<std::string>& quoteId, const std::optional<std::string>& orderId) {
                return swap->execution().wulvarStatus(quoteId, orderId);
            },
            [swap](const std::string& orderId) { return swap->execution().orderStatus(orderId); }};
}

void AppSwapHost::settleSwap(const std::string& id, bool confirmed)
{
    // A file write: off the main thread. A record that cannot be changed stays as it was.
    QThreadPool::globalInstance()->start([swap = engine(), id, confirmed] {
        if (confirmed) swap->history().confirmSwapTransaction(id);
        else swap->history().failSwapTransaction(id);
    });
}

std::shared_ptr<void> AppSwapHost::watchPendingSwaps() { return parts_.active.pendingTransfers().watch(); }

std::string AppSwapHost::explorerTxURL(int64_t chainId) const { return engine()->catalogue().explorerTxURLSync(chainId); }

void AppSwapHost::notify(const QString& title, const QString& body)
{
    // Without a notifier the message is dropped silently.
    if (auto notifier = parts_.hub.notifier()) notifier->show(title, body, false, false);
}

void AppSwapHost::openLink(const QString& url)
{
    // Text that is not a web link is ignored, so other schemes are not handed to the desktop.
    // StrictMode makes QUrl reject a malformed address instead of repairing it into a different
    // one.
    if (WalletTokens::isWebLink(url.toStdString())) QDesktopServices::openUrl(QUrl(url, QUrl::StrictMode));
}

void AppSwapHost::raiseAlert(const QString& title, const QString& message) { parts_.shell.raiseAlert(title, message); }

std::string AppSwapHost::historyAddress() const { return engine()->history().historyAddress(); }

// The address and limit are the caller's; historyAddress() above supplies the service's own
// address for this.
std::shared_ptr<SwapHistoryPages> AppSwapHost::historyPages(const std::string& address, int64_t limit)
{
    return engine()->history().pages(address, limit);
}

std::string AppSwapHost::chainName(int64_t chainId) const { return engine()->catalogue().chainNameSync(chainId); }

} // namespace kovra
