#pragma once
// The application's assembly: owns the one shell state, the service hub and the active account;
// opens the stores off the main thread (with the one-time import of the earlier application's
// data) and joins them to the hub; applies the lock/unlock session's reports to the shell state and
// the active account. Screens never see it: each screen area's route factory makes its host over
// the parts (parts()). Main thread only.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <QObject>

#include "App/ActiveAccount.hpp"
#include "App/AppParts.hpp"
#include "App/ServiceHub.hpp"
#include "App/ShellState.hpp"
#include "Session/AuthSession.hpp"
#include "WalletImport/EarlierAppImport.hpp"

namespace kovra {

class SecretStore;

// What the application is built with; the defaults are the application's own.
struct AppModelEnvironment {
    using EngineFactory = ActiveAccountEnvironment::EngineFactory;

    std::shared_ptr<URLSession> session; // URLSession::shared() when empty
    const Clock* clock = nullptr;        // Clock::system() when empty
    // Shared with the storage worker, which may still run when the model is gone.
    std::shared_ptr<UserDefaults> defaults; // UserDefaults::sharedStandard() when empty
    EngineFactory makeEngine;            // WalletEngines::make when empty
    // The timers of the background lookups of pending transfers; TimerSource::main() when empty.
    TimerSource* timers = nullptr;
    // The portal client's session tokens over the settings file; AppStoreVantriSessions when empty.
    decltype(ServiceHubEnvironment::makeVantriSessions) makeVantriSessions;
};

class AppModel : public QObject {
    Q_OBJECT
public:
    using Environment = AppModelEnvironment;

    // The alert of a failed import, whose "Try Again" runs retryImport().
    static constexpr std::string_view importFailedTitle = "Earlier Data Not Imported";
    // The announcement bell's seen list, which the import merges into.
    static EarlierAppImport::SeenList seenAnnouncements();

    // The application over the stores of LegacyStorage::dataFolder() and the system keychain,
    // which openStorage() opens off the main thread: the window never waits for them. Libraries
    // that cannot be opened are logged to the application's log from then on.
    static std::unique_ptr<AppModel> create(Environment environment = {});
    static std::unique_ptr<AppModel> create(std::filesystem::path folder, std::shared_ptr<SecretStore> keychain,
                                            Environment environment = {});
    // The same, with the stores opened at once on the calling thread (tools, tests). When they
    // cannot be opened the application runs without storage.
    static std::unique_ptr<AppModel> open(const std::filesystem::path& folder, std::shared_ptr<SecretStore> keychain,
                                          Environment environment = {});

    // Builds the parts; with storage also the session, its state hook and the portal client.
    // Imports nothing.
    explicit AppModel(std::shared_ptr<WalletStorage> storage, Environment environment = {}, QObject* parent = nullptr);
    ~AppModel() override;

    ShellState& shell() { return shell_; }
    ActiveAccount& activeAccount() { return active_; }
    ServiceHub& hub() { return hub_; }
    AppParts parts() { return {shell_, active_, hub_}; }

    // Opens the stores and runs the one-time import on a worker; back on the main thread joins
    // them to the hub, raises an alert when the import failed, announces storageOpened() and calls
    // onStorageOpened, whether they opened or not. Again after a failure (a retry); nothing while
    // an opening runs or once storage is open, nor for an application made without a folder.
    void openStorage();
    bool isOpeningStorage() const { return opening_; }
    // Whether the application knows where its stores are (it was not made over given storage).
    bool canOpenStorage() const { return keychain_ != nullptr; }
    // The one-time import of the earlier application's data again, after it failed: on a worker,
    // once at a time (nothing while one runs, before storage is open or without a folder). A
    // failure raises its alert again; success marks the import done, as at a start.
    void retryImport();
    bool isImporting() const { return importing_; }
    // Called on the main thread after every opening attempt.
    std::function<void()> onStorageOpened;
    // Why the stores could not be opened (the application then runs without storage).
    const std::optional<std::string>& storageError() const { return storageError_; }
    // Whether they did not open because the keyring does not hold the keys of what the data folder
    // stores: starting over (StartOver) is then offered beside the retry.
    bool storageKeysMissing() const { return storageKeysMissing_; }
    // Where openStorage() opens the stores; empty for an application made over given storage.
    const std::filesystem::path& dataFolder() const { return folder_; }

signals:
    // An opening attempt of the stores ended (hub().storage() tells whether they opened).
    void storageOpened();

private:
    // Joins opened stores: the hub's session, with the state hook, and its portal client.
    void attach(std::shared_ptr<WalletStorage> storage);
    // The outcome of an opening attempt: the stores joined (an import failure shown), or the
    // failure kept.
    void finishOpening(StorageOpening opening);
    void raiseImportFailure(const std::string& failure);
    // The session's reports arrive here on the main thread, on a later turn of the event loop.
    void apply(AuthSession::State state);

    // In this order: the active account reads the hub; it goes first.
    ServiceHub hub_;
    ShellState shell_;
    ActiveAccount active_;
    std::optional<std::string> storageError_;
    bool storageKeysMissing_ = false;
    // Where openStorage() opens the stores; empty for an application made over given storage.
    std::filesystem::path folder_;
    std::shared_ptr<SecretStore> keychain_;
    bool opening_ = false;
    bool importing_ = false;
    // Whether the folder's stored-wallet mark is there (see StoredWalletMark); kept in step with
    // each state the session reports.
    bool walletMarked_ = false;
};

} // namespace kovra
