#pragma once
// What the market pages reach of the application: the lock state, navigation, the one market
// service and the time their ages are counted from. The route factory makes the application's
// own (AppMarketHost); tests give theirs. Main thread only.
#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

#include <QObject>
#include <QString>
#include <QVariantMap>

#include "Session/AuthSession.hpp"

namespace kovra {

class P2PService;

class MarketHost : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // A market route with what it hands to its page (the buy page's chosen offer).
    struct Route {
        QString path;
        QVariantMap state;
    };
    // The buy page's hand-off: the order uuid of the offer to pick.
    static constexpr const char* buyOfferKey = "offer";

    virtual AuthSession::State state() const = 0;
    // Navigation without replacing and without route state.
    virtual void go(const QString& path) = 0;
    // Navigation without replacing, handing `state` to the page.
    virtual void goWith(const QString& path, const QVariantMap& state) = 0;
    // The route on show and what it was handed.
    virtual QString path() const = 0;
    virtual QVariantMap routeState() const = 0;
    // The market service; built once, used from workers.
    virtual std::shared_ptr<P2PService> p2p() const = 0;
    virtual std::chrono::system_clock::time_point now() const { return std::chrono::system_clock::now(); }

    // Navigates only while the wallet is unlocked; otherwise does nothing.
    void goWhenUnlocked(const QString& path);
    void goWhenUnlocked(const Route& route);
    // Sends an unlocked wallet to the connect page, which returns to `asker` once connected.
    void connectFor(Route asker);
    // The page that sent the wallet to the connect page, once; none when the page was opened
    // directly.
    std::optional<Route> takeAsker() { return std::exchange(asker_, std::nullopt); }
    // The page on show needs a market session: connect, then come back to it.
    void connectFromHere();
    // The market service when a wallet is connected to it; otherwise null, having sent an unlocked
    // wallet to the connect page.
    static std::shared_ptr<P2PService> connectedService(MarketHost* host);
    // A failed market request: an ended session sends an unlocked wallet to the connect page and
    // leaves nothing to show; any other failure gives its message.
    static std::optional<QString> failureMessage(MarketHost* host, const std::exception_ptr& failure);

signals:
    void stateChanged();

private:
    std::optional<Route> asker_;
};

} // namespace kovra
