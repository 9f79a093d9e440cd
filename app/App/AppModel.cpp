#include "App/AppModel.hpp"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

#include "App/KeyedTask.hpp"
#include "App/Log.hpp"
#include "Base/DiagnosticLog.hpp"
#include "Base/ProcessHardening.hpp"
#include "Base/UserSentence.hpp"
#include "Storage/LegacyStorage.hpp"
#include "Storage/StoredWalletMark.hpp"
#include "Storage/SystemKeychain.hpp"
#include "Storage/UserDefaults.hpp"
#include "Vantri/VantriAnnouncements.hpp"
#include "WalletImport/ElectronLocalStorage.hpp"

namespace kovra {
namespace {

void logLine(std::string_view line)
{
    Log::info(line);
}

} // namespace

EarlierAppImport::SeenList AppModel::seenAnnouncements()
{
    return {VantriAnnouncements::seenKey, VantriAnnouncements::seenLimit};
}

std::unique_ptr<AppModel> AppModel::create(Environment environment)
{
    // The application's own: a library it cannot open (libqrencode, libsecret, libcurl) says why in
    // its log, not on a terminal nobody reads; so do the core's notes.
    DiagnosticLog::setSink([](std::string_view line) { Log::info(line); });
    return create(LegacyStorage::dataFolder(), std::make_shared<SystemKeychain>(), std::move(environment));
}

std::unique_ptr<AppModel> AppModel::create(std::filesystem::path folder, std::shared_ptr<SecretStore> keychain,
                                           Environment environment)
{
    auto model = std::make_unique<AppModel>(nullptr, std::move(environment));
    model->walletMarked_ = StoredWalletMark::present(folder);
    if (model->walletMarked_) model->shell_.assumeState(AuthSession::State::locked);
    // Nothing there to unlock: the welcome screen need not wait for the keychain. The stores open
    // as ever meanwhile, and the sign-up writes only into them once the state is read.
    else if (StoredWalletMark::provablyEmpty(folder)) model->shell_.assumeState(AuthSession::State::noAccount);
    model->folder_ = std::move(folder);
    model->keychain_ = std::move(keychain);
    return model;
}

std::unique_ptr<AppModel> AppModel::open(const std::filesystem::path& folder, std::shared_ptr<SecretStore> keychain,
                                         Environment environment)
{
    auto model = create(folder, keychain, std::move(environment));
    model->finishOpening(EarlierAppImport::openStoresAndImport(folder, std::move(keychain), *model->hub_.defaults(),
                                                               seenAnnouncements(), logLine));
    return model;
}

AppModel::AppModel(std::shared_ptr<WalletStorage> storage, Environment environment, QObject* parent)
    : QObject(parent),
      hub_({std::move(environment.session), environment.clock, std::move(environment.defaults),
            std::move(environment.makeVantriSessions)}),
      active_(hub_, {std::move(environment.makeEngine), environment.timers})
{
    if (storage) attach(std::move(storage));
}

AppModel::~AppModel() = default;

void AppModel::attach(std::shared_ptr<WalletStorage> storage)
{
    hub_.attach(std::move(storage));
    // The session reports on whichever thread changed it; the application reacts on a later turn
    // of the main thread, once that call has finished, and not at all once it is gone.
    QPointer<AppModel> guard(this);
    hub_.session()->onStateChange = [guard](AuthSession::State state) {
        auto* application = QCoreApplication::instance();
        if (!application) return;
        QMetaObject::invokeMethod(
            application, [guard, state] {
                if (guard) guard->apply(state);
            },
            Qt::QueuedConnection);
    };
}

void AppModel::openStorage()
{
    if (opening_ || hub_.storage() || !keychain_) return;
    opening_ = true;
    QPointer<AppModel> guard(this);
    // The import reads the earlier application's files: the window keeps painting meanwhile.
    QThreadPool::globalInstance()->start([guard, folder = folder_, keychain = keychain_, defaults = hub_.defaults()] {
        // Secrets come with storage: the heap that holds them is made first, here off the main thread
        // (it loads libcrypto) rather than by whichever secret comes first.
        ProcessHardening::makeSecureHeap();
        auto opening = std::make_shared<StorageOpening>(
            EarlierAppImport::openStoresAndImport(folder, keychain, *defaults, seenAnnouncements(), logLine));
        auto* application = QCoreApplication::instance();
        if (!application) return;
        QMetaObject::invokeMethod(
            application, [guard, opening] {
                if (guard) guard->finishOpening(std::move(*opening));
            },
            Qt::QueuedConnection);
    });
}

void AppModel::finishOpening(StorageOpening opening)
{
    opening_ = false;
    storageError_ = std::move(opening.failure);
    storageKeysMissing_ = opening.keysMissing;
    if (opening.storage && !hub_.storage()) {
        attach(std::move(opening.storage));
        if (opening.importFailure) raiseImportFailure(*opening.importFailure);
    }
    emit storageOpened();
    if (onStorageOpened) onStorageOpened();
}

void AppModel::raiseImportFailure(const std::string& failure)
{
    QPointer<AppModel> guard(this);
    shell_.setAlert(Alert::make(QString::fromUtf8(importFailedTitle.data(), static_cast<int>(importFailedTitle.size())),
                                QString::fromStdString(failure), QStringLiteral("Try Again"), [guard] {
                                    if (guard) guard->retryImport();
                                }));
}

void AppModel::retryImport()
{
    if (importing_ || !hub_.storage() || folder_.empty()) return;
    importing_ = true;
    // It reads the earlier application's files: never on the main thread.
    KeyedTask::once(
        this,
        [folder = folder_, storage = hub_.storage(), defaults = hub_.defaults()] {
            return EarlierAppImport::run(folder, storage, *defaults, seenAnnouncements(), logLine);
        },
        [this](std::optional<std::string> failure) {
            importing_ = false;
            if (failure) raiseImportFailure(*failure);
        },
        [this](std::exception_ptr error) {
            importing_ = false;
            raiseImportFailure(userSentence(error, ElectronLocalStorage::unreadableMessage));
        });
}

void AppModel::apply(AuthSession::State state)
{
    // Unavailable and loading say nothing of what is stored: the mark stays as it is.
    const bool stored = state == AuthSession::State::locked || state == AuthSession::State::unlocked;
    if (!folder_.empty() && (stored || state == AuthSession::State::noAccount) && stored != walletMarked_) {
        StoredWalletMark::set(folder_, stored);
        walletMarked_ = stored;
    }
    shell_.setState(state);
    if (state == AuthSession::State::unlocked) active_.activateStored();
    else active_.clear();
    active_.refreshAccount();
    if (state == AuthSession::State::noAccount) shell_.setAuthScreen(AuthScreen::welcome());
}

} // namespace kovra
