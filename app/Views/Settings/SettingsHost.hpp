#pragma once
// What the settings pages reach of the application: the lock state, navigation, alerts, the
// active account's address, the wallet's accounts without keys, the signer, the portal wallet's
// choice, the secret reveal of the reveal pages, the typed stores (contacts, networks), the
// browser, and the web-wallet origin of the help links; never the session or the whole storage.
// The settings route factory makes the application's own (AppSettingsHost); tests give their own.
// Main thread only.
#include <memory>
#include <optional>
#include <string>

#include <QObject>
#include <QString>

#include "Accounts/Contacts.hpp"
#include "Encoding/Json.hpp"
#include "Session/AuthSession.hpp"
#include "Wallet/NetworkRecords.hpp"

namespace kovra {

class AccountSigner;
class AccountsPort;
class RewardsClient;
class SecretReveal;
class URLSession;
class VantriClient;
class VantriPortal;

class SettingsHost : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual AuthSession::State state() const = 0;
    virtual void go(const QString& path, bool replace = false) = 0;
    virtual void raiseAlert(const QString& title, const QString& message) = 0;
    virtual const std::optional<std::string>& publicKey() const = 0;
    // The wallet's accounts, read only and without keys; the signer (for workers); the portal
    // wallet's choice; the password check and secret read of the reveal pages. None without
    // storage.
    virtual std::shared_ptr<const AccountsPort> accounts() const = 0;
    virtual std::shared_ptr<const AccountSigner> signer() const = 0;
    virtual std::shared_ptr<VantriPortal> portal() const = 0;
    virtual std::shared_ptr<SecretReveal> reveal() const = 0;
    // The typed stores; empty and writing nothing without storage.
    virtual ContactStore contacts() const = 0;
    virtual NetworkStore networks() const = 0;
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
