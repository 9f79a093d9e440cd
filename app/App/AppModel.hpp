#pragma once
// The one application model of the process and its composition root: the published state the
// views render (auth state, onboarding screen, route path, alert, active account with its engine,
// zoom), the persisted-value router and the lock/unlock session when storage opened, and the core
// clients and services, some built at once and some on first use. Main thread only; every
// published field emits its change signal (and changed()) on every assignment, also when the value
// stays the same.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>
#include <QVariantMap>

#include "Accounts/WalletAccount.hpp"
#include "App/RouteNavigator.hpp"
#include "Base/Clock.hpp"
#include "Encoding/Json.hpp"
#include "Session/AuthSession.hpp"
#include "Vantri/VantriAnnouncements.hpp"
#include "WalletImport/SyncPayload.hpp"

namespace kovra {

class AppServices;
class AppStore;
class ExtraChainBalances;
class P2PService;
class PendingTransferWatch;
class PortfolioClient;
class PriceCache;
class SecretStore;
class SwapService;
class TesmoClient;
class TimerSource;
class URLSession;
class UlvarClient;
class UserDefaults;
class VantriClient;
class VantriService;
class VantriSessionStore;
class WalletEngine;
class WalletStorage;

// What the application model is built with; the defaults are the application's own.
struct AppModelEnvironment {
    using EngineFactory = std::function<std::shared_ptr<WalletEngine>(
        std::string_view type, std::shared_ptr<WalletStorage> storage, std::string publicKey, std::string chainId,
        std::shared_ptr<URLSession> session, std::shared_ptr<PriceCache> prices)>;

    std::shared_ptr<URLSession> session; // URLSession::shared() when empty
    const Clock* clock = nullptr;        // Clock::system() when empty
    // Shared with the storage worker, which may still run when the model is gone.
    std::shared_ptr<UserDefaults> defaults; // UserDefaults::sharedStandard() when empty
    EngineFactory makeEngine;            // WalletEngines::make when empty
    // The timers of the background lookups of pending transfers; TimerSource::main() when empty.
    TimerSource* timers = nullptr;
    // The portal client's session tokens over the settings file; AppStoreVantriSessions when empty.
    std::function<std::shared_ptr<VantriSessionStore>(std::shared_ptr<AppStore> settings)> makeVantriSessions;
};

class AppModel : public QObject {
    Q_OBJECT
public:
    enum class SignUpMode { create, importPhrase, sync };

    struct AuthScreen {
        enum class Kind { signUp, welcome, sync };
        Kind kind = Kind::welcome;
        SignUpMode mode = SignUpMode::create; // read only for signUp

        static AuthScreen welcome() { return {}; }
        static AuthScreen syncScreen() { return {Kind::sync, SignUpMode::create}; }
        static AuthScreen signUp(SignUpMode mode) { return {Kind::signUp, mode}; }
        bool operator==(const AuthScreen& other) const
        {
            return kind == other.kind && (kind != Kind::signUp || mode == other.mode);
        }
    };

    struct Alert {
        QUuid id; // new for every alert raised, so the same texts raised again show again
        QString title;
        QString message;
        // A button beside OK that closes the alert and runs the action; none without a title.
        QString actionTitle;
        std::function<void()> action;

        static Alert make(QString title, QString message, QString actionTitle = {}, std::function<void()> action = {})
        {
            return {QUuid::createUuid(), std::move(title), std::move(message), std::move(actionTitle), std::move(action)};
        }
        bool operator==(const Alert& other) const
        {
            return id == other.id && title == other.title && message == other.message && actionTitle == other.actionTitle;
        }
    };

    using EngineFactory = AppModelEnvironment::EngineFactory;
    using Environment = AppModelEnvironment;

    // The announcement bell's seen list, which the import merges into.
    static constexpr std::size_t seenAnnouncementsLimit = VantriAnnouncements::seenLimit;
    static constexpr std::string_view seenAnnouncementsKey = VantriAnnouncements::seenKey;
    // The first start's import of the earlier application's data, when the user defaults it merges
    // into cannot be read.
    static constexpr std::string_view defaultsUnreadableMessage =
        "Kovra cannot read its user defaults file, so the earlier application's data was not imported. "
        "It will be tried again at the next start.";
    // The alert of a failed import, whose "Try Again" runs retryImport().
    static constexpr std::string_view importFailedTitle = "Earlier Data Not Imported";
    static constexpr std::string_view activeNetworkKey = "activeNetwork";

    // What opening the stores gave: the router, or why there is none; and why the one-time import
    // failed, when it did.
    struct StorageOpening {
        std::shared_ptr<WalletStorage> storage;
        std::optional<std::string> failure;
        std::optional<std::string> importFailure;
    };
    // Opens the keychain store and the settings file in the folder and joins them into the router.
    // Blocks on the keychain: any thread but the main one. A failure is logged as
    // "storage unavailable: " and the error. Never throws.
    static StorageOpening openStores(const std::filesystem::path& folder, std::shared_ptr<SecretStore> keychain);
    // openStores, then, when they opened, the one-time import of the earlier application's local
    // storage into them and into the defaults. Blocks on the keychain and the earlier
    // application's files: any thread but the main one. Never throws.
    static StorageOpening openStoresAndImport(const std::filesystem::path& folder, std::shared_ptr<SecretStore> keychain,
                                              UserDefaults& defaults);

    // The model of the application, over the stores of LegacyStorage::dataFolder() and the system
    // keychain, which openStorage() opens off the main thread: the window never waits for them.
    // Libraries that cannot be opened are logged to the application's log from then on.
    static std::unique_ptr<AppModel> create(Environment environment = {});
    static std::unique_ptr<AppModel> create(std::filesystem::path folder, std::shared_ptr<SecretStore> keychain,
                                            Environment environment = {});
    // The same, with the stores opened at once on the calling thread (tools, tests). When they
    // cannot be opened the model runs without storage.
    static std::unique_ptr<AppModel> open(const std::filesystem::path& folder, std::shared_ptr<SecretStore> keychain,
                                          Environment environment = {});

    // Builds the fields and the core clients; with storage also the session, the portal client
    // and the session's state hook. Imports nothing.
    explicit AppModel(std::shared_ptr<WalletStorage> storage, Environment environment = {}, QObject* parent = nullptr);
    ~AppModel() override;

    // Opens the stores and runs the one-time import on a worker; back on the main thread joins
    // them to the model (the session, the portal client), raises an alert when the import failed,
    // announces storageOpened() and calls onStorageOpened, whether they opened or not. Again after a failure (a retry); nothing while
    // an opening runs or once storage is open, nor for a model made without a folder.
    void openStorage();
    bool isOpeningStorage() const { return opening_; }
    // Whether the model knows where its stores are (it was not made over given storage).
    bool canOpenStorage() const { return keychain_ != nullptr; }
    // The one-time import of the earlier application's data again, after it failed: on a worker,
    // once at a time (nothing while one runs, before storage is open or without a folder). A failure
    // raises its alert again; success marks the import done, as at a start.
    void retryImport();
    bool isImporting() const { return importing_; }
    // Called on the main thread after every opening attempt.
    std::function<void()> onStorageOpened;

    // Published state. A model made over a folder whose stored-wallet mark is there starts
    // locked, so the window opens on the unlock screen while the stores open; the session's
    // report replaces it (with the welcome or the storage-unavailable screen if it differs).
    AuthSession::State state() const { return state_; }
    // False only while the state is the one assumed from the mark, before the session reported.
    bool stateRead() const { return stateRead_; }
    void setState(AuthSession::State state);
    AuthScreen authScreen() const { return authScreen_; }
    void setAuthScreen(AuthScreen screen);
    const std::optional<Alert>& alert() const { return alert_; }
    void setAlert(std::optional<Alert> alert);
    void raiseAlert(const QString& title, const QString& message) { setAlert(Alert::make(title, message)); }
    const std::optional<std::string>& publicKey() const { return publicKey_; }
    const std::optional<WalletAccount>& account() const { return account_; }
    const std::shared_ptr<WalletEngine>& engine() const { return engine_; }
    bool announcementsOpen() const { return announcementsOpen_; }
    void setAnnouncementsOpen(bool open);
    double zoom() const { return zoom_; }
    void setZoom(double zoom);

    // Route path and history.
    RouteNavigator& navigator() { return navigator_; }
    QString path() const { return navigator_.path(); }
    QVariantMap routeState() const { return navigator_.routeState(); }
    const QList<RouteNavigator::Entry>& history() const { return navigator_.history(); }
    QString basePath() const { return navigator_.basePath(); }
    QString hash() const { return navigator_.hash(); }
    static QString resolve(const QString& request) { return RouteNavigator::resolve(request); }
    void go(const QString& request, bool replace = false, const QVariantMap& state = {});
    void back();

    // Set once, when storage opens; without storage none of them exist.
    const std::shared_ptr<WalletStorage>& storage() const { return storage_; }
    const std::shared_ptr<AuthSession>& session() const { return session_; }
    const std::shared_ptr<VantriClient>& vantri() const { return vantri_; }
    const std::shared_ptr<PortfolioClient>& portfolio() const { return portfolio_; }
    const std::shared_ptr<UlvarClient>& ulvar() const { return ulvar_; }
    // Why the stores could not be opened (the model then runs without storage).
    const std::optional<std::string>& storageError() const { return storageError_; }

    // Settles the active account's pending transfers; kept for the model's life.
    PendingTransferWatch& pendingTransfers() { return *pendingTransfers_; }

    // Built on first use, then kept.
    std::shared_ptr<VantriService> vantriService(); // none without a portal client, on every call
    std::shared_ptr<SwapService> swap();
    std::shared_ptr<ExtraChainBalances> extraChains();
    std::shared_ptr<TesmoClient> tesmo();
    std::shared_ptr<P2PService> p2p();

    // Hand-offs between screens and the delegate.
    std::map<std::string, std::string> sessionStorage;
    std::optional<SyncPayload> syncPayload;
    std::weak_ptr<AppServices> services;
    std::function<void(const WalletAccount&)> onAccountActivated;
    std::function<void()> onSignedUp;

    // Account activation.
    void refreshAccount();
    void activateAccount(const WalletAccount& account, const std::string& chainId);
    void changeActiveAccount(const WalletAccount& account);
    // changeActiveAccount for a screen that stored the choice itself (AuthSession::activate) on a
    // worker thread: publishes the account and its engine, and reports a new one.
    void adoptActiveAccount(const WalletAccount& account);
    void changeActiveNetwork(const Json& network);
    // Builds engines as activateAccount does (this model's storage, URL session, price cache and
    // engine factory) for a type, public key and chain id: for work on the pool, so it holds copies,
    // not the model. It gives none without storage and throws what the factory throws.
    using EngineMaker = std::function<std::shared_ptr<WalletEngine>(std::string_view type, const std::string& publicKey,
                                                                    const std::string& chainId)>;
    EngineMaker engineMaker() const;

    // The import's merge rules. Seen ids: the stored list with every imported id it lacks
    // appended in imported order, the last seenAnnouncementsLimit kept.
    static std::vector<std::string> mergeSeenAnnouncementIds(std::vector<std::string> stored,
                                                             const std::vector<std::string>& imported);
    // Each imported touch time replaces the stored one only when it is greater (absent counts as 0).
    static void mergeTouchTimes(UserDefaults& defaults, const std::map<std::string, double>& imported);
    // Removes every user-defaults entry whose key names one of the addresses (in any letter case).
    static void forgetAddresses(UserDefaults& defaults, const std::vector<std::string>& addresses);

signals:
    void stateChanged();
    void authScreenChanged();
    void pathChanged();
    void alertChanged();
    void publicKeyChanged();
    void accountChanged();
    void engineChanged();
    void announcementsOpenChanged();
    void zoomChanged();
    // An opening attempt of the stores ended (storage() tells whether they opened).
    void storageOpened();
    // After every change of any published field.
    void changed();

private:
    // Every assignment of a published field is announced, changed or not: on its own signal, then
    // on changed().
    template <typename T>
    void publish(T& field, T value, void (AppModel::*signal)())
    {
        field = std::move(value);
        emit(this->*signal)();
        emit changed();
    }
    // Joins opened stores to the model: the session with its state hook and the portal client.
    void attach(std::shared_ptr<WalletStorage> storage);
    // The outcome of an opening attempt: the stores joined (an import failure shown), or the
    // failure kept.
    void finishOpening(StorageOpening opening);
    void raiseImportFailure(const std::string& failure);
    // The one-time import of the earlier application's local storage from the data folder; why it
    // failed, if it did (no marker then: the next start tries again).
    static std::optional<std::string> importLegacyLocalStorage(const std::filesystem::path& dataFolder,
                                                               const std::shared_ptr<WalletStorage>& storage,
                                                               UserDefaults& defaults);
    // The session's reports arrive here on the main thread, on a later turn of the event loop.
    void apply(AuthSession::State state);
    void setAccount(std::optional<WalletAccount> account);
    void setEngine(std::shared_ptr<WalletEngine> engine);
    void setPublicKey(std::optional<std::string> key);
    // The chain id text of the stored "activeNetwork" record; "" when there is none.
    std::string storedChainId() const;
    std::optional<Wallets> storedWallets() const;
    void buildVantriClient();

    const Clock& clock_;
    std::shared_ptr<URLSession> urlSession_;
    std::shared_ptr<UserDefaults> defaults_;
    EngineFactory makeEngine_;
    decltype(AppModelEnvironment::makeVantriSessions) makeVantriSessions_;

    AuthSession::State state_ = AuthSession::State::loading;
    bool stateRead_ = true;
    AuthScreen authScreen_;
    RouteNavigator navigator_;
    std::optional<Alert> alert_;
    std::optional<std::string> publicKey_;
    std::optional<WalletAccount> account_;
    std::shared_ptr<WalletEngine> engine_;
    bool announcementsOpen_ = false;
    double zoom_ = 1.0;

    std::shared_ptr<WalletStorage> storage_;
    std::shared_ptr<AuthSession> session_;
    std::shared_ptr<VantriClient> vantri_;
    std::shared_ptr<PortfolioClient> portfolio_;
    std::shared_ptr<UlvarClient> ulvar_;
    std::optional<std::string> storageError_;
    // Where openStorage() opens the stores; empty for a model made over given storage.
    std::filesystem::path folder_;
    std::shared_ptr<SecretStore> keychain_;
    bool opening_ = false;
    bool importing_ = false;
    // Whether the folder's stored-wallet mark is there (see StoredWalletMark); kept in step with
    // each state the session reports.
    bool walletMarked_ = false;

    bool vantriServiceBuilt_ = false;
    std::shared_ptr<VantriService> vantriService_;
    std::shared_ptr<SwapService> swap_;
    std::shared_ptr<ExtraChainBalances> extraChains_;
    std::shared_ptr<TesmoClient> tesmo_;
    std::shared_ptr<P2PService> p2p_;
    // Last, so it goes first: it watches the fields above.
    std::unique_ptr<PendingTransferWatch> pendingTransfers_;
};

} // namespace kovra
