#pragma once
// What the swap screens reach of the application: the lock state, navigation, alerts, the active
// account's address, whether the application is in use, the timers of the quote's pause, and the
// swap engine's calls they make. The route factory makes the application's own (AppSwapHost);
// tests give theirs, with an engine of their own script.
//
// Main thread only, except the engine calls marked "worker": those block and run on the pool.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QMetaType>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include "App/Timers.hpp"
#include "Base/Clock.hpp"
#include "Session/AuthSession.hpp"
#include "Swap/SwapHandoff.hpp"
#include "Swap/SwapHistoryPages.hpp"
#include "Swap/SwapQuote.hpp"
#include "Swap/SwapRecords.hpp"
#include "Swap/SwapStatusPoller.hpp"
#include "Swap/SwapSubmitted.hpp"

namespace kovra {

class SwapHost : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual AuthSession::State state() const = 0;
    // Navigation without replacing, with the route state given.
    virtual void go(const QString& path, const QVariantMap& routeState = {}) = 0;
    // Navigation that takes the current route's place in the history.
    virtual void replace(const QString& path, const QVariantMap& routeState) = 0;
    // The state the current route was opened with.
    virtual QVariantMap routeState() const = 0;
    // The active account's address; empty when none is active.
    virtual QString publicKey() const = 0;
    // False while the application is in the background with a window on screen; an application
    // without a visible window counts as in use. Announced on activityChanged().
    virtual bool inUse() const = 0;
    virtual TimerSource& timers() const { return TimerSource::main(); }

    // The engine, without waiting on the network.
    virtual SwapSelection defaultSource() const = 0;
    virtual SwapSelection defaultDest() const = 0;
    virtual std::vector<SwapNetwork> fallbackNetworks() const = 0;
    virtual SwapType swapType(int64_t from, int64_t to) const = 0;
    // Starts filling the engine's chain and token caches in the background.
    virtual void preloadChains() = 0;
    // The address of the account that signs swaps from the chain; empty when there is none. It
    // reads the stored accounts: call it on a worker. The key stays in core.
    virtual std::string swapWallet(int64_t chainId) const = 0;

    // The engine on a worker (never throw).
    virtual std::vector<SwapNetwork> supportedNetworks() = 0;
    virtual std::vector<SwapToken> swapTokens(const SwapNetwork& network) = 0;
    // None when no RPC endpoint answered (which is no balance of zero).
    virtual std::optional<std::string> balance(const SwapNetwork& network, const std::string& wallet,
                                               const SwapToken& token) = 0;
    virtual double usdPrice(const std::string& symbol) = 0;
    virtual SwapQuote quote(const SwapSelection& source, const SwapSelection& dest, const std::string& tokenAmount,
                            const std::string& wallet) = 0;

    // What the engine will sign for a swap, for a worker, asked without a key (SwapRunner::review);
    // it throws what the review throws.
    using ReviewJob = std::function<SwapReview()>;
    virtual ReviewJob reviewJob(const SwapHandoff& execution) = 0;
    // Carrying out a reviewed swap, for a worker: checks, engine call and record (SwapRunner).
    // The job holds the engine, never a key; it throws what the run throws.
    using SwapJob = std::function<SwapSubmitted()>;
    virtual SwapJob swapJob(const SwapHandoff& execution) = 0;
    // The engine's status requests, for a worker, and the clock their loops wait on.
    virtual SwapStatusPoller::Sources statusSources() = 0;
    virtual const Clock& pollClock() const { return Clock::system(); }
    // Settles the stored record of a swap by its order id or hash, in the background.
    virtual void settleSwap(const std::string& id, bool confirmed) = 0;
    // Keeps the background look-ups of pending swaps going while held (the first at once).
    virtual std::shared_ptr<void> watchPendingSwaps() { return nullptr; }
    // The engine's transaction-page prefix of a chain from its cache; empty when none is known.
    virtual std::string explorerTxURL(int64_t chainId) const = 0;
    // A desktop notification; the body is plain text.
    virtual void notify(const QString& title, const QString& body) = 0;
    // Opens a checked web link in the browser.
    virtual void openLink(const QString& url) = 0;
    // The application's modal alert; both texts are plain.
    virtual void raiseAlert(const QString& title, const QString& message) = 0;

    // The swap history. For a worker: the address whose swaps the history page lists ("" when
    // there is no EVM account) and a walk through its pages, whose steps run on workers too (never
    // throw). The chain's display name from the engine's cache, without waiting.
    virtual std::string historyAddress() const = 0;
    virtual std::shared_ptr<SwapHistoryPages> historyPages(const std::string& address, int64_t limit) = 0;
    virtual std::string chainName(int64_t chainId) const = 0;

    // Navigates only while the wallet is unlocked; otherwise does nothing.
    void goWhenUnlocked(const QString& path, const QVariantMap& routeState = {});
    void replaceWhenUnlocked(const QString& path, const QVariantMap& routeState);

    // The route-state key that carries a reviewed swap to the processing screen.
    static QString executionKey() { return QStringLiteral("execution"); }
    // The key that carries a submitted swap to the processing and success screens.
    static QString submittedKey() { return QStringLiteral("submitted"); }

signals:
    void stateChanged();
    void publicKeyChanged();
    void activityChanged();
};

} // namespace kovra

Q_DECLARE_METATYPE(kovra::SwapHandoff)
Q_DECLARE_METATYPE(kovra::SwapSubmitted)
