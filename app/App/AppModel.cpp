#include "App/AppModel.hpp"

#include <algorithm>

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

#include "Accounts/AddressMatcher.hpp"
#include "Accounts/ChainCatalog.hpp"
#include "App/KeyedTask.hpp"
#include "App/Log.hpp"
#include "App/PendingTransferWatch.hpp"
#include "Backend/PortfolioClient.hpp"
#include "Settings/BundleSettings.hpp"
#include "Storage/P2PPayment.hpp"
#include "Swap/ExtraChainBalances.hpp"
#include "Vantri/VantriClient.hpp"
#include "Vantri/VantriEnv.hpp"
#include "Vantri/VantriPortalSession.hpp"
#include "Vantri/VantriService.hpp"
#include "Vantri/VantriSessionStore.hpp"
#include "Base/DiagnosticLog.hpp"
#include "Base/ProcessHardening.hpp"
#include "Base/UserSentence.hpp"
#include "Network/JSONRPCClient.hpp"
#include "Network/URLSession.hpp"
#include "Network/UlvarClient.hpp"
#include "P2P/P2PClient.hpp"
#include "P2P/P2PService.hpp"
#include "Session/SessionError.hpp"
#include "Storage/AppStore.hpp"
#include "Storage/ElectronStoreFile.hpp"
#include "Storage/KeychainWithFallback.hpp"
#include "Storage/LegacyStorage.hpp"
#include "Storage/SafeStorage.hpp"
#include "Storage/SecureStore.hpp"
#include "Storage/StoredWalletMark.hpp"
#include "Storage/SystemKeychain.hpp"
#include "Storage/UserDefaults.hpp"
#include "Storage/WalletStorage.hpp"
#include "Swap/SwapEndpoints.hpp"
#include "Swap/SwapService.hpp"
#include "Tesmo/TesmoClient.hpp"
#include "Tesmo/TesmoData.hpp"
#include "Wallet/PriceCache.hpp"
#include "Wallet/WalletEngine.hpp"
#include "Wallet/WalletEngines.hpp"
#include "WalletImport/ElectronLocalStorage.hpp"

namespace kovra {
namespace {

// The Ulvar node's JSON-RPC address: the catalogue's Ulvar network (its Mainnet endpoint).
std::string ulvarMainnetRPC()
{
    const auto& chains = ChainCatalog::chains("Ulvar");
    if (chains.empty()) return {};
    const Json* rpc = chains.front().find("rpc");
    const std::string* text = rpc ? rpc->string() : nullptr;
    return text ? *text : std::string();
}

// The maker backend's address of a path below it.
std::string makerPath(std::string_view path)
{
    std::string origin = SwapEndpoints::production().makerOrigin;
    while (!origin.empty() && origin.back() == '/') origin.pop_back();
    return origin + "/" + std::string(path);
}

std::shared_ptr<AppStore> settingsFile(const std::shared_ptr<WalletStorage>& storage)
{
    // Shares the router's ownership, so the settings file lives as long as its user.
    return std::shared_ptr<AppStore>(storage, &storage->app());
}

} // namespace

AppModel::StorageOpening AppModel::openStores(const std::filesystem::path& folder, std::shared_ptr<SecretStore> keychain)
{
    StorageOpening opening;
    try {
        // Both files are read before the keychain is asked (one that cannot be read fails first and
        // is left as it is), then the safe-storage password once for both ciphers: a round trip to
        // the keychain less on every launch.
        ElectronStoreFile fallback(folder / LegacyStorage::keychainFallbackFileName);
        ElectronStoreFile settings(folder / LegacyStorage::settingsFileName);
        const SecretBytes password = LegacyStorage::safeStoragePassword(*keychain);
        auto secrets = std::make_shared<KeychainWithFallback>(keychain, std::move(fallback), SafeStorage(password));
        auto app = std::make_shared<AppStore>(std::move(settings), SafeStorage(password));
        auto secure = std::make_shared<SecureStore>(std::move(secrets), LegacyStorage::secureStoreService());
        opening.storage = std::make_shared<WalletStorage>(std::move(app), std::move(secure));
    } catch (const std::exception& error) {
        opening.failure = error.what();
        Log::info(std::string("storage unavailable: ") + error.what());
    }
    return opening;
}

AppModel::StorageOpening AppModel::openStoresAndImport(const std::filesystem::path& folder,
                                                       std::shared_ptr<SecretStore> keychain, UserDefaults& defaults)
{
    StorageOpening opening = openStores(folder, std::move(keychain));
    if (opening.storage) opening.importFailure = importLegacyLocalStorage(folder, opening.storage, defaults);
    return opening;
}

std::unique_ptr<AppModel> AppModel::create(Environment environment)
{
    // The application's own model: a library it cannot open (libqrencode, libsecret, libcurl)
    // says why in its log, not on a terminal nobody reads; so do the core's notes.
    DiagnosticLog::setSink([](std::string_view line) { Log::info(line); });
    return create(LegacyStorage::dataFolder(), std::make_shared<SystemKeychain>(), std::move(environment));
}

std::unique_ptr<AppModel> AppModel::create(std::filesystem::path folder, std::shared_ptr<SecretStore> keychain,
                                           Environment environment)
{
    auto model = std::make_unique<AppModel>(nullptr, std::move(environment));
    model->walletMarked_ = StoredWalletMark::present(folder);
    if (model->walletMarked_) {
        model->state_ = AuthSession::State::locked;
        model->stateRead_ = false;
    }
    model->folder_ = std::move(folder);
    model->keychain_ = std::move(keychain);
    return model;
}

std::unique_ptr<AppModel> AppModel::open(const std::filesystem::path& folder, std::shared_ptr<SecretStore> keychain,
                                         Environment environment)
{
    auto model = create(folder, keychain, std::move(environment));
    model->finishOpening(openStoresAndImport(folder, std::move(keychain), *model->defaults_));
    return model;
}

AppModel::AppModel(std::shared_ptr<WalletStorage> storage, Environment environment, QObject* parent)
    : QObject(parent), clock_(environment.clock ? *environment.clock : Clock::system()),
      urlSession_(environment.session ? std::move(environment.session) : URLSession::shared()),
      defaults_(environment.defaults ? std::move(environment.defaults) : UserDefaults::sharedStandard()),
      makeEngine_(environment.makeEngine ? std::move(environment.makeEngine) : EngineFactory(&WalletEngines::make)),
      makeVantriSessions_(std::move(environment.makeVantriSessions))
{
    connect(&navigator_, &RouteNavigator::pathChanged, this, [this] {
        emit pathChanged();
        emit changed();
    });

    portfolio_ = std::make_shared<PortfolioClient>(urlSession_, clock_, PriceCache::shared());
    ulvar_ = std::make_shared<UlvarClient>(ulvarMainnetRPC(), urlSession_);
    if (storage) attach(std::move(storage));
    pendingTransfers_ = std::make_unique<PendingTransferWatch>(*this, PendingTransferWatch::Environment{environment.timers, nullptr, &clock_});
}

void AppModel::attach(std::shared_ptr<WalletStorage> storage)
{
    storage_ = std::move(storage);
    session_ = std::make_shared<AuthSession>(storage_, clock_);
    // A reset forgets the wallet's addresses in the user defaults too (their platform-touch times).
    session_->onWalletForgotten = [defaults = defaults_](const std::vector<std::string>& addresses) {
        forgetAddresses(*defaults, addresses);
    };
    buildVantriClient();
    // The session reports on whichever thread changed it; the model reacts on a later turn of the
    // main thread, once that call has finished, and not at all once the model is gone.
    QPointer<AppModel> guard(this);
    session_->onStateChange = [guard](AuthSession::State state) {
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
    if (opening_ || storage_ || !keychain_) return;
    opening_ = true;
    QPointer<AppModel> guard(this);
    // The import reads the earlier application's files: the window keeps painting meanwhile.
    QThreadPool::globalInstance()->start([guard, folder = folder_, keychain = keychain_, defaults = defaults_] {
        // Secrets come with storage: the heap that holds them is made first, here off the main thread
        // (it loads libcrypto) rather than by whichever secret comes first.
        ProcessHardening::makeSecureHeap();
        auto opening = std::make_shared<StorageOpening>(openStoresAndImport(folder, keychain, *defaults));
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
    if (opening.storage && !storage_) {
        attach(std::move(opening.storage));
        if (opening.importFailure) raiseImportFailure(*opening.importFailure);
    }
    emit storageOpened();
    if (onStorageOpened) onStorageOpened();
}

void AppModel::raiseImportFailure(const std::string& failure)
{
    QPointer<AppModel> guard(this);
    setAlert(Alert::make(QString::fromUtf8(importFailedTitle.data(), static_cast<int>(importFailedTitle.size())),
                         QString::fromStdString(failure), QStringLiteral("Try Again"), [guard] {
                             if (guard) guard->retryImport();
                         }));
}

void AppModel::retryImport()
{
    if (importing_ || !storage_ || folder_.empty()) return;
    importing_ = true;
    // It reads the earlier application's files: never on the main thread.
    KeyedTask::once(
        this,
        [folder = folder_, storage = storage_, defaults = defaults_] {
            return importLegacyLocalStorage(folder, storage, *defaults);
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

AppModel::~AppModel() = default;

void AppModel::buildVantriClient()
{
    std::weak_ptr<AuthSession> weakSession = session_;
    // Asked for the wallet whose request was refused, so a request is only ever retried with a
    // session of its own wallet. The session signs: none while it is locked or cannot sign for the
    // wallet, and a signature asked for once it is gone is refused.
    VantriClient::ReconnectProvider reconnect =
        [weakSession](const std::optional<std::string>& wallet) -> std::optional<VantriClient::Signer> {
        auto session = weakSession.lock();
        if (!session || session->state() != AuthSession::State::unlocked) return std::nullopt;
        auto wallets = session->accounts().wallets();
        if (!wallets) return std::nullopt;
        auto picked = VantriPortalSession::resolveEvmWallet(wallets, wallet);
        // The lists just read sign too: one keychain read for the choice and the signature.
        std::shared_ptr<const AccountSigner> signer = session->signerOver(*wallets);
        if (!picked || !signer->holds(picked->address)) return std::nullopt;
        return VantriClient::Signer{picked->address, [weakSession, signer, address = picked->address](const std::string& message) {
                                        auto alive = weakSession.lock();
                                        if (!alive) throw SessionError(SessionError::locked);
                                        return signer->signMessage(address, message);
                                    }};
    };
    std::shared_ptr<VantriSessionStore> sessions = makeVantriSessions_
                                                       ? makeVantriSessions_(settingsFile(storage_))
                                                       : std::make_shared<AppStoreVantriSessions>(settingsFile(storage_));
    vantri_ = std::make_shared<VantriClient>(VantriEnv::origin(), urlSession_, std::move(sessions), std::move(reconnect));
}

// Published fields.

void AppModel::setState(AuthSession::State state)
{
    stateRead_ = true;
    publish(state_, std::move(state), &AppModel::stateChanged);
}

void AppModel::setAuthScreen(AuthScreen screen)
{
    publish(authScreen_, std::move(screen), &AppModel::authScreenChanged);
}

void AppModel::setAlert(std::optional<Alert> alert)
{
    publish(alert_, std::move(alert), &AppModel::alertChanged);
}

void AppModel::setAnnouncementsOpen(bool open)
{
    publish(announcementsOpen_, std::move(open), &AppModel::announcementsOpenChanged);
}

void AppModel::setZoom(double zoom)
{
    publish(zoom_, std::move(zoom), &AppModel::zoomChanged);
}

void AppModel::setAccount(std::optional<WalletAccount> account)
{
    // Published without its key: screens name the account, the session signs for it.
    if (account) account->privateKey = SecretString();
    publish(account_, std::move(account), &AppModel::accountChanged);
}

void AppModel::setEngine(std::shared_ptr<WalletEngine> engine)
{
    publish(engine_, std::move(engine), &AppModel::engineChanged);
}

void AppModel::setPublicKey(std::optional<std::string> key)
{
    publish(publicKey_, std::move(key), &AppModel::publicKeyChanged);
}

// Navigation.

void AppModel::go(const QString& request, bool replace, const QVariantMap& state)
{
    navigator_.go(request, replace, state);
}

void AppModel::back()
{
    navigator_.back();
}

// Services built on first use.

std::shared_ptr<VantriService> AppModel::vantriService()
{
    if (!vantriServiceBuilt_) {
        vantriServiceBuilt_ = true;
        if (vantri_) vantriService_ = std::make_shared<VantriService>(vantri_, clock_);
    }
    return vantriService_;
}

std::shared_ptr<SwapService> AppModel::swap()
{
    if (!swap_) swap_ = std::make_shared<SwapService>(SwapEndpoints::production(), storage_, urlSession_, clock_);
    return swap_;
}

std::shared_ptr<ExtraChainBalances> AppModel::extraChains()
{
    if (!extraChains_) {
        auto coingecko = BundleSettings::string(ExtraChainBalances::coingeckoSetting).value_or("");
        extraChains_ = std::make_shared<ExtraChainBalances>(swap(), std::shared_ptr<const WalletStorage>(storage_),
                                                            urlSession_, std::move(coingecko), clock_);
    }
    return extraChains_;
}

std::shared_ptr<TesmoClient> AppModel::tesmo()
{
    if (tesmo_) return tesmo_;
    std::weak_ptr<AuthSession> weakSession = session_;
    using Choose = std::optional<WalletAccount> (*)(const std::optional<Wallets>&);
    // The chosen account with the session that signs for it; none while it cannot.
    auto provider = [weakSession](Choose choose) -> TesmoClient::AccountProvider {
        return [weakSession, choose]() -> std::optional<TesmoClient::Account> {
            auto session = weakSession.lock();
            if (!session) return std::nullopt;
            auto account = choose(session->accounts().wallets());
            if (!account || !session->holds(account->publicKey)) return std::nullopt;
            return TesmoClient::Account{account->publicKey, session};
        };
    };
    tesmo_ = std::make_shared<TesmoClient>(makerPath("api/v2/tesmo"), urlSession_, swap()->auth(), ulvar_,
                                           provider(&TesmoData::authAccount), provider(&TesmoData::stakeAccount));
    return tesmo_;
}

std::shared_ptr<P2PService> AppModel::p2p()
{
    if (p2p_) return p2p_;
    auto client = std::make_shared<P2PClient>(makerPath("api/v2/tesmo-p2p"), urlSession_, clock_);
    auto store = storage_ ? std::make_shared<P2PPayment::Store>(settingsFile(storage_)) : P2PPayment::Store::memory();
    auto rpc = std::make_shared<JSONRPCClient>(P2PService::rpcURL(), urlSession_);
    std::weak_ptr<AuthSession> weakSession = session_;
    auto wallets = [weakSession]() -> std::optional<Wallets> {
        auto session = weakSession.lock();
        return session ? session->accounts().wallets() : std::nullopt;
    };
    p2p_ = std::make_shared<P2PService>(std::move(client), std::move(store), std::move(rpc), std::move(wallets));
    return p2p_;
}

// Auth state and account activation.

void AppModel::apply(AuthSession::State state)
{
    // Unavailable and loading say nothing of what is stored: the mark stays as it is.
    const bool stored = state == AuthSession::State::locked || state == AuthSession::State::unlocked;
    if (!folder_.empty() && (stored || state == AuthSession::State::noAccount) && stored != walletMarked_) {
        StoredWalletMark::set(folder_, stored);
        walletMarked_ = stored;
    }
    setState(state);
    if (state == AuthSession::State::unlocked) {
        // A repeated unlocked report keeps the account and its engine.
        if (!account_ && session_) {
            if (auto active = session_->activeAccount()) activateAccount(*active, storedChainId());
        }
    } else {
        setAccount(std::nullopt);
        setEngine(nullptr);
    }
    refreshAccount();
    if (state == AuthSession::State::noAccount) setAuthScreen(AuthScreen::welcome());
}

std::string AppModel::storedChainId() const
{
    if (!storage_) return {};
    auto network = storage_->object(activeNetworkKey);
    if (!network || !network->isObject()) return {};
    return WalletEngine::chainIdText(network->find("chainId"));
}

void AppModel::refreshAccount()
{
    if (account_) return setPublicKey(account_->publicKey);
    if (session_) {
        if (auto active = session_->activeAccount()) return setPublicKey(active->publicKey);
    }
    setPublicKey(std::nullopt);
}

void AppModel::activateAccount(const WalletAccount& account, const std::string& chainId)
{
    setAccount(account);
    std::shared_ptr<WalletEngine> engine;
    if (storage_) {
        // An engine that cannot be built leaves the account without one, as a type without an
        // engine does; the error must not escape into the event loop.
        try {
            engine = makeEngine_(account.type, storage_, account.publicKey, chainId, urlSession_, PriceCache::shared());
        } catch (const std::exception&) {
            engine = nullptr;
        }
    }
    setEngine(std::move(engine));
    refreshAccount();
}

AppModel::EngineMaker AppModel::engineMaker() const
{
    return [factory = makeEngine_, storage = storage_, session = urlSession_](
               std::string_view type, const std::string& publicKey, const std::string& chainId) -> std::shared_ptr<WalletEngine> {
        if (!storage) return nullptr;
        return factory(type, storage, publicKey, chainId, session, PriceCache::shared());
    };
}

void AppModel::changeActiveAccount(const WalletAccount& account)
{
    bool sameKey = account_ && account_->publicKey == account.publicKey;
    activateAccount(account, "");
    if (session_) {
        try {
            session_->activate(account);
        } catch (const std::exception&) {
            // The model follows the choice even when the lists could not record it.
        }
    }
    if (!sameKey && onAccountActivated) onAccountActivated(account);
}

void AppModel::adoptActiveAccount(const WalletAccount& account)
{
    const bool sameKey = account_ && account_->publicKey == account.publicKey;
    activateAccount(account, "");
    if (!sameKey && onAccountActivated) onAccountActivated(account);
}

void AppModel::changeActiveNetwork(const Json& network)
{
    if (!engine_) return;
    // The published engine may be at work on the pool for a screen, so it is never switched in
    // place: a copy switches and is published.
    std::shared_ptr<WalletEngine> next;
    try {
        next = engine_->clone();
    } catch (const std::exception&) {
    }
    // Without a copy nothing switches and nothing is stored: the engine stays on the network it
    // shows, which the user can pick again.
    if (!next) return;
    try {
        next->changeActiveNetwork(network);
    } catch (const std::exception&) {
        // The choice is still remembered and the copy published, as the engine stands.
    }
    if (storage_ && network.isObject()) {
        try {
            auto text = network.dump();
            storage_->setJSON(activeNetworkKey, asBytes(text));
        } catch (const std::exception&) {
        }
    }
    setEngine(std::move(next));
}

// The one-time import.

std::vector<std::string> AppModel::mergeSeenAnnouncementIds(std::vector<std::string> stored,
                                                            const std::vector<std::string>& imported)
{
    const std::vector<std::string> before = stored;
    for (const auto& id : imported)
        if (std::find(before.begin(), before.end(), id) == before.end()) stored.push_back(id);
    return VantriAnnouncements::capped(std::move(stored));
}

void AppModel::forgetAddresses(UserDefaults& defaults, const std::vector<std::string>& addresses)
{
    const AddressMatcher named(addresses);
    if (named.empty()) return;
    defaults.removeWhere([&named](std::string_view key) { return named.namedIn(key); });
}

void AppModel::mergeTouchTimes(UserDefaults& defaults, const std::map<std::string, double>& imported)
{
    for (const auto& [key, time] : imported)
        if (time > defaults.number(key)) defaults.setNumber(key, time);
}

std::optional<std::string> AppModel::importLegacyLocalStorage(const std::filesystem::path& dataFolder,
                                                              const std::shared_ptr<WalletStorage>& storage,
                                                              UserDefaults& defaults)
{
    if (ElectronLocalStorage::alreadyImported(dataFolder)) return std::nullopt;
    // What the import merges into the user defaults would stay in memory and be lost while it
    // marked the import done: it waits for a start that can read them.
    if (!defaults.persists()) {
        const std::string failure = std::string(defaultsUnreadableMessage);
        Log::info("import from Electron localStorage failed: " + failure);
        return failure;
    }
    ElectronLocalStorage::Imported imported;
    try {
        // The market's pending-payment store over the same settings file (the market itself is
        // built later, on the main thread).
        P2PPayment::Store payments(settingsFile(storage));
        imported = ElectronLocalStorage::importValues(
            ElectronLocalStorage::values(ElectronLocalStorage::folder(dataFolder)), payments);
    } catch (const std::exception& error) {
        Log::info(std::string("import from Electron localStorage failed: ") + error.what());
        return error.what();
    }
    if (!imported.seenAnnouncementIds.empty()) {
        auto stored = defaults.stringList(seenAnnouncementsKey).value_or(std::vector<std::string>{});
        defaults.setStringList(seenAnnouncementsKey, mergeSeenAnnouncementIds(std::move(stored), imported.seenAnnouncementIds));
    }
    mergeTouchTimes(defaults, imported.touchTimes);
    ElectronLocalStorage::markImported(dataFolder);
    Log::info("imported from Electron localStorage: " + std::to_string(imported.payments) + " pending payments, " +
              std::to_string(imported.seenAnnouncementIds.size()) + " seen ids, " +
              std::to_string(imported.touchTimes.size()) + " check-ins");
    return std::nullopt;
}

} // namespace kovra
