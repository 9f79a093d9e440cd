#pragma once
// What the portal's pages and chrome reach of the application: the lock state, the route and its
// history, the active account's public key (the wallet the portal pages are for), the portal
// client with the portal wallet's choice and sign-in, the wallet's accounts without keys, the
// signer, the typed stores the pages keep (saved portal sessions, deposit records), the
// announcements panel's open state and desktop notifications; never the session or the whole
// storage. The portal's route factories make the application's own
// (AppPortalHost); tests may give their own. Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QObject>
#include <QString>
#include <QVariantMap>

#include "Encoding/Json.hpp"
#include "Session/AuthSession.hpp"

namespace kovra {

class AccountSigner;
class AccountsPort;
class AppStoreVantriSessions;
class VantriClient;
class VantriPortal;
class VantriService;

namespace VantriNewPosition {
class Store;
}

class PortalHost : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The shell.
    virtual AuthSession::State state() const = 0;
    // The route's path up to any "#", and its "#" part.
    virtual QString basePath() const = 0;
    virtual QString hash() const = 0;
    virtual void go(const QString& path, bool replace = false, const QVariantMap& state = {}) = 0;
    // The state the navigation to the current route carried; empty without one.
    virtual QVariantMap routeState() const { return {}; }
    // The previous history entry becomes current as it was recorded.
    virtual void back() = 0;
    virtual bool announcementsOpen() const = 0;
    virtual void setAnnouncementsOpen(bool open) = 0;
    // A desktop notification (title and body as plain text); nothing while none can be shown.
    virtual void notify(const QString& title, const QString& body) = 0;

    // The active account's public key.
    virtual const std::optional<std::string>& publicKey() const = 0;
    // The active account's name; empty without one.
    virtual QString accountName() const { return {}; }
    // What the portal's pages hand each other while the application runs, in memory: the wallet
    // the explorer last opened, and whether a deposit was made in this run.
    struct Handoffs {
        QString explorerWallet;
        bool depositMade = false;
    };
    virtual Handoffs& handoffs() { return handoffs_; }

    // The portal client and the portal session (the portal wallet's choice, its sign-in and the
    // profile a check read); none without storage.
    virtual std::shared_ptr<VantriClient> vantri() const = 0;
    virtual std::shared_ptr<VantriPortal> portal() const = 0;
    // The wallet's accounts, read only and without keys, and the signer (for workers); none
    // without storage.
    virtual std::shared_ptr<const AccountsPort> accounts() const = 0;
    virtual std::shared_ptr<const AccountSigner> signer() const = 0;
    // The typed stores of the settings file: the saved portal sessions (tokens, agent names) and
    // the deposit run's records with its pending marker; none without storage.
    virtual std::shared_ptr<AppStoreVantriSessions> portalSessions() const = 0;
    virtual std::shared_ptr<VantriNewPosition::Store> deposits() const = 0;
    // The portal reads the position pages share (30-second caches over the portal client); none
    // without a client.
    virtual std::shared_ptr<VantriService> vantriService() const { return nullptr; }
    // The portal wallet of the active account, to be asked on a worker: the portal session's
    // choice (VantriPortal::choose), with its errors; {0, lockedWallet} without a session.
    std::function<std::string()> portalWallet() const;

signals:
    void stateChanged();
    void pathChanged();
    void publicKeyChanged();
    void announcementsOpenChanged();

private:
    Handoffs handoffs_;
};

} // namespace kovra
