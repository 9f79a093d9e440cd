#pragma once
// The composition root of the core's clients and services: each is built here once and handed out
// to the hosts of the screen areas; nothing here is state a screen shows. Built at once: the
// portfolio token-list client and the Ulvar node client. With storage (attach): the lock/unlock
// session and the portal client with its reconnect signer. On first use: the portal's cached data
// service, the swap service, the other-chain balances, the Tesmo client and the market. A new
// screen area adds its services here, built once, and reaches them through its own host.
// Main thread only; the clients themselves may be used from any thread.
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "Accounts/Contacts.hpp"
#include "Base/Bytes.hpp"
#include "Base/Clock.hpp"
#include "Wallet/NetworkRecords.hpp"
#include "Wallet/TransactionStore.hpp"

namespace kovra {

class AccountSigner;
class AccountsPort;
class AppStore;
class AppStoreVantriSessions;
class AuthSession;
class SecretReveal;
class ExtraChainBalances;
class Notifier;
class P2PService;
class PortfolioClient;
class SwapService;
class TesmoClient;
class URLSession;
class UlvarClient;
class UserDefaults;
class VantriClient;
class VantriPortal;
class VantriService;
class VantriSessionStore;
class WalletStorage;

namespace VantriNewPosition {
class Store;
}

// What the hub is built with; the defaults are the application's own.
struct ServiceHubEnvironment {
    std::shared_ptr<URLSession> session; // URLSession::shared() when empty
    const Clock* clock = nullptr;        // Clock::system() when empty
    // Shared with the storage worker, which may still run when the hub is gone.
    std::shared_ptr<UserDefaults> defaults; // UserDefaults::sharedStandard() when empty
    // The portal client's session tokens over the settings file; AppStoreVantriSessions when empty.
    std::function<std::shared_ptr<VantriSessionStore>(std::shared_ptr<AppStore> settings)> makeVantriSessions;
};

class ServiceHub {
public:
    using Environment = ServiceHubEnvironment;

    explicit ServiceHub(Environment environment = {});
    ~ServiceHub();
    ServiceHub(const ServiceHub&) = delete;
    ServiceHub& operator=(const ServiceHub&) = delete;

    // Joins opened stores once: builds the session (whose reset forgets the wallet's addresses in
    // the user defaults) and the portal client. Nothing when storage is attached already.
    void attach(std::shared_ptr<WalletStorage> storage);

    const Clock& clock() const { return clock_; }
    const std::shared_ptr<URLSession>& urlSession() const { return urlSession_; }
    const std::shared_ptr<UserDefaults>& defaults() const { return defaults_; }

    // Set once, when storage is attached; without storage none of them exist.
    const std::shared_ptr<WalletStorage>& storage() const { return storage_; }
    const std::shared_ptr<AuthSession>& session() const { return session_; }
    const std::shared_ptr<VantriClient>& vantri() const { return vantri_; }
    // The portal wallet's choice and sign-in over the session, for the portal's screens.
    const std::shared_ptr<VantriPortal>& portal() const { return portal_; }
    // The session's narrow faces, which hosts hand to screens in its place: the keyless accounts
    // port, the signer and the reveal pages' password check. None without storage.
    std::shared_ptr<AccountsPort> accounts() const;
    std::shared_ptr<const AccountSigner> signer() const;
    std::shared_ptr<SecretReveal> secretReveal() const;
    // The typed stores hosts hand to screens in place of the storage: the transaction history
    // (none without storage), the address book and the EVM networks (empty, writing nothing,
    // without storage), the saved portal sessions and the deposit run's records (none without).
    std::optional<TransactionStore> transactions() const;
    ContactStore contacts() const { return ContactStore(storage_); }
    NetworkStore networks() const { return NetworkStore(storage_); }
    std::shared_ptr<AppStoreVantriSessions> portalSessions() const;
    std::shared_ptr<VantriNewPosition::Store> deposits() const;
    // Built at once.
    const std::shared_ptr<PortfolioClient>& portfolio() const { return portfolio_; }
    const std::shared_ptr<UlvarClient>& ulvar() const { return ulvar_; }

    // Built on first use, then kept.
    std::shared_ptr<VantriService> vantriService(); // none without a portal client, on every call
    std::shared_ptr<SwapService> swap();
    std::shared_ptr<ExtraChainBalances> extraChains();
    std::shared_ptr<TesmoClient> tesmo();
    std::shared_ptr<P2PService> p2p();

    // The desktop notifier while the application's services run (a window run's, once made);
    // none before and after.
    std::shared_ptr<Notifier> notifier() const { return notifier_.lock(); }
    void setNotifier(std::weak_ptr<Notifier> notifier) { notifier_ = std::move(notifier); }

private:
    void buildVantriClient();

    const Clock& clock_;
    std::shared_ptr<URLSession> urlSession_;
    std::shared_ptr<UserDefaults> defaults_;
    decltype(ServiceHubEnvironment::makeVantriSessions) makeVantriSessions_;

    std::shared_ptr<WalletStorage> storage_;
    std::shared_ptr<AuthSession> session_;
    std::shared_ptr<VantriClient> vantri_;
    std::shared_ptr<VantriPortal> portal_;
    std::shared_ptr<PortfolioClient> portfolio_;
    std::shared_ptr<UlvarClient> ulvar_;

    bool vantriServiceBuilt_ = false;
    std::shared_ptr<VantriService> vantriService_;
    std::shared_ptr<SwapService> swap_;
    std::shared_ptr<ExtraChainBalances> extraChains_;
    std::shared_ptr<TesmoClient> tesmo_;
    std::shared_ptr<P2PService> p2p_;
    std::weak_ptr<Notifier> notifier_;
};

} // namespace kovra
