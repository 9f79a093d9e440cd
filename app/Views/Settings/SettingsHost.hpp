#pragma once
// What the settings pages reach of the application: the lock state, navigation, alerts, the
// active account's address, the stores and the session, the browser, and the web-wallet origin
// of the help links. The settings route factory makes the application's own (AppSettingsHost);
// tests give their own. Main thread only.
#include <memory>
#include <optional>
#include <string>

#include <QObject>
#include <QString>

#include "Encoding/Json.hpp"
#include "Session/AuthSession.hpp"

namespace kovra {

class URLSession;
class RewardsClient;
class VantriClient;
class WalletStorage;

class SettingsHost : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual AuthSession::State state() const = 0;
    virtual void go(const QString& path, bool replace = false) = 0;
    virtual void raiseAlert(const QString& title, const QString& message) = 0;
    virtual const std::optional<std::string>& publicKey() const = 0;
    // None without storage.
    virtual std::shared_ptr<WalletStorage> storage() const = 0;
    virtual std::shared_ptr<AuthSession> session() const = 0;
    // Opens a web page in the default browser; callers check the link first.
    virtual void openLink(const QString& url) = 0;
    // The bundle setting "webWalletOrigin" ("" when missing).
    virtual QString webWalletOrigin() const = 0;
    // Milliseconds since 1970.
    virtual int64_t nowMs() const = 0;
    // The networks pages: the active engine's chain id text ("" without an engine), a switch of
    // the active engine to a network record (a switched copy is published), a fresh copy of an EVM
    // engine on its own network once the stored list changed (so menus list what was added), and
    // the HTTP session that endpoint tests go through.
    virtual std::string activeChainId() const { return {}; }
    virtual void changeActiveNetwork(const Json&) {}
    virtual void refreshNetworks() {}
    virtual std::shared_ptr<URLSession> urlSession() const { return nullptr; }
    // The maker's reward services (used on workers); the portal client, none without one.
    virtual std::shared_ptr<RewardsClient> rewards() = 0;
    virtual std::shared_ptr<VantriClient> vantri() const = 0;

    // Goes back to the settings area's entry route, only while the wallet is unlocked.
    void back();

signals:
    void stateChanged();
    void publicKeyChanged();
};

} // namespace kovra
