#pragma once
// What the swap screens reach of the application: the lock state, navigation, the active
// account's address, whether the application is in use, the timers of the quote's pause, and the
// swap engine's calls they make. The route factory makes the application's own (AppSwapHost);
// tests give theirs, with an engine of their own script.
//
// Main thread only, except the engine calls marked "worker": those block and run on the pool.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QMetaType>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include "App/Timers.hpp"
#include "Session/AuthSession.hpp"
#include "Swap/SwapHandoff.hpp"
#include "Swap/SwapQuote.hpp"
#include "Swap/SwapRecords.hpp"

namespace kovra {

class SwapHost : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual AuthSession::State state() const = 0;
    // Navigation without replacing, with the route state given.
    virtual void go(const QString& path, const QVariantMap& routeState = {}) = 0;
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
    // The address of the account that signs swaps from the chain; empty when there is none. The
    // key stays with the engine.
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

    // Navigates only while the wallet is unlocked; otherwise does nothing.
    void goWhenUnlocked(const QString& path, const QVariantMap& routeState = {});

    // The route-state key that carries a reviewed swap to the processing screen.
    static QString executionKey() { return QStringLiteral("execution"); }

signals:
    void stateChanged();
    void publicKeyChanged();
    void activityChanged();
};

} // namespace kovra

Q_DECLARE_METATYPE(kovra::SwapExecution)
