#pragma once
// The active account as the screens see it: its account information (never its key), its public
// key and its wallet engine; the switches of account and network, and the maker of further engines
// for the same account. It also keeps the watch that settles the active account's pending
// transfers. Main thread only; every assignment of a published field is announced on its own
// signal and then on changed(), also when the value stays.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <QObject>

#include "Accounts/AccountInfo.hpp"
#include "Encoding/Json.hpp"

namespace kovra {

class PendingTransferWatch;
class PriceCache;
class ServiceHub;
class TimerSource;
class URLSession;
class WalletEngine;
class WalletStorage;

// What the active account is built with; the defaults are the application's own.
struct ActiveAccountEnvironment {
    using EngineFactory = std::function<std::shared_ptr<WalletEngine>(
        std::string_view type, std::shared_ptr<WalletStorage> storage, std::string publicKey, std::string chainId,
        std::shared_ptr<URLSession> session, std::shared_ptr<PriceCache> prices)>;

    EngineFactory makeEngine; // WalletEngines::make when empty
    // The timers of the background lookups of pending transfers; TimerSource::main() when empty.
    TimerSource* timers = nullptr;
};

class ActiveAccount : public QObject {
    Q_OBJECT
public:
    using Environment = ActiveAccountEnvironment;
    using EngineFactory = ActiveAccountEnvironment::EngineFactory;
    // Engines for a type, public key and chain id, as activation builds them (the hub's storage,
    // URL session and the shared price cache): for work on the pool, so it holds copies, not this
    // object. It gives none without storage and throws what the factory throws.
    using EngineMaker = std::function<std::shared_ptr<WalletEngine>(std::string_view type, const std::string& publicKey,
                                                                    const std::string& chainId)>;

    static constexpr std::string_view activeNetworkKey = "activeNetwork";

    // Reads storage and the session from the hub, which must outlive it.
    explicit ActiveAccount(ServiceHub& hub, Environment environment = {}, QObject* parent = nullptr);
    ~ActiveAccount() override;

    const std::optional<AccountInfo>& account() const { return account_; }
    const std::optional<std::string>& publicKey() const { return publicKey_; }
    const std::shared_ptr<WalletEngine>& engine() const { return engine_; }

    // Settles the active account's pending transfers; kept for this object's life.
    PendingTransferWatch& pendingTransfers() { return *pendingTransfers_; }

    // The session's active account, when there is none yet, on the stored network.
    void activateStored();
    // No account and no engine (the session is not unlocked).
    void clear();
    // The public key: the account's, else the session's stored active one, else none.
    void refreshAccount();
    // Publishes the account with an engine on that chain id; "" for the network last chosen for an
    // account of its type, else its type's first network.
    void activateAccount(const AccountInfo& account, const std::string& chainId);
    // The user's choice of account: published, recorded in the session's lists, and announced on
    // accountActivated() when its key is another one.
    void changeActiveAccount(const AccountInfo& account);
    // changeActiveAccount for a screen that recorded the choice itself (AuthSession::activate) on a
    // worker thread: publishes the account and its engine, and announces a new key.
    void adoptActiveAccount(const AccountInfo& account);
    // A copy of the engine switched to the network is published; the choice is stored, also as the
    // network of the active account's type, which an account of that type starts on later.
    void changeActiveNetwork(const Json& network);
    EngineMaker engineMaker() const;

    // Announces a newly added account that became active (see accountActivated()).
    void reportActivated(const std::string& publicKey) { emit accountActivated(publicKey); }

signals:
    void accountChanged();
    void publicKeyChanged();
    void engineChanged();
    void changed();
    // An account with another key became active by the user's choice.
    void accountActivated(const std::string& publicKey);

private:
    void setAccount(std::optional<AccountInfo> account);
    void setEngine(std::shared_ptr<WalletEngine> engine);
    void setPublicKey(std::optional<std::string> key);
    // The chain id text of the network record stored under the key; "" when there is none.
    std::string storedChainId(std::string_view key = activeNetworkKey) const;
    // The chain id of the network last chosen for an account of the type; "" when there is none.
    std::string chosenChainId(std::string_view type) const;

    ServiceHub& hub_;
    EngineFactory makeEngine_;
    std::optional<AccountInfo> account_;
    std::optional<std::string> publicKey_;
    std::shared_ptr<WalletEngine> engine_;
    // Last, so it goes first: it watches the fields above.
    std::unique_ptr<PendingTransferWatch> pendingTransfers_;
};

} // namespace kovra
