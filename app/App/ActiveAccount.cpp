#include "App/ActiveAccount.hpp"

#include "Accounts/AccountIdentity.hpp"
#include "App/PendingTransferWatch.hpp"
#include "App/Published.hpp"
#include "App/ServiceHub.hpp"
#include "Session/AuthSession.hpp"
#include "Storage/WalletStorage.hpp"
#include "Wallet/PriceCache.hpp"
#include "Wallet/WalletEngine.hpp"
#include "Wallet/WalletEngines.hpp"

namespace kovra {

namespace {

// The network last chosen for accounts of each type, so that switching to an account of another
// type and back returns to it: one record per list under this key path.
constexpr std::string_view kNetworkByType = "activeNetworkByType";

std::string networkKey(std::string_view type)
{
    return std::string(kNetworkByType) + "." + std::string(AccountIdentity::listOf(type));
}

} // namespace

ActiveAccount::ActiveAccount(ServiceHub& hub, Environment environment, QObject* parent)
    : QObject(parent), hub_(hub),
      makeEngine_(environment.makeEngine ? std::move(environment.makeEngine) : EngineFactory(&WalletEngines::make))
{
    PendingTransferWatch::Sources sources{[this] { return engine_; }, [this] { return hub_.storage(); },
                                          [this] { return hub_.swap(); }};
    pendingTransfers_ = std::make_unique<PendingTransferWatch>(
        std::move(sources), PendingTransferWatch::Environment{environment.timers, nullptr, &hub_.clock()});
    PendingTransferWatch* watch = pendingTransfers_.get();
    connect(this, &ActiveAccount::engineChanged, watch, &PendingTransferWatch::engineMayHaveChanged);
    connect(this, &ActiveAccount::publicKeyChanged, watch, &PendingTransferWatch::engineMayHaveChanged);
}

ActiveAccount::~ActiveAccount() = default;

void ActiveAccount::setAccount(std::optional<AccountInfo> account)
{
    publish(*this, account_, std::move(account), &ActiveAccount::accountChanged);
}

void ActiveAccount::setEngine(std::shared_ptr<WalletEngine> engine)
{
    publish(*this, engine_, std::move(engine), &ActiveAccount::engineChanged);
}

void ActiveAccount::setPublicKey(std::optional<std::string> key)
{
    publish(*this, publicKey_, std::move(key), &ActiveAccount::publicKeyChanged);
}

void ActiveAccount::activateStored()
{
    // A repeated unlocked report keeps the account and its engine.
    if (account_ || !hub_.session()) return;
    if (auto active = hub_.session()->activeAccount()) {
        std::string chainId = chosenChainId(active->type);
        activateAccount(*active, chainId.empty() ? storedChainId() : chainId);
    }
}

void ActiveAccount::clear()
{
    setAccount(std::nullopt);
    setEngine(nullptr);
}

std::string ActiveAccount::storedChainId(std::string_view key) const
{
    const auto& storage = hub_.storage();
    if (!storage) return {};
    std::optional<Json> network;
    try {
        network = storage->object(key);
    } catch (const std::exception&) {
        // An unreadable choice leaves the engine on its type's first network; the record is kept.
    }
    if (!network || !network->isObject()) return {};
    return WalletEngine::chainIdText(network->find("chainId"));
}

std::string ActiveAccount::chosenChainId(std::string_view type) const
{
    return storedChainId(networkKey(type));
}

void ActiveAccount::refreshAccount()
{
    if (account_) return setPublicKey(account_->publicKey);
    if (const auto& session = hub_.session()) {
        if (auto active = session->activeAccount()) return setPublicKey(active->publicKey);
    }
    setPublicKey(std::nullopt);
}

void ActiveAccount::activateAccount(const AccountInfo& account, const std::string& chainId)
{
    setAccount(account);
    std::shared_ptr<WalletEngine> engine;
    if (const auto& storage = hub_.storage()) {
        const std::string network = chainId.empty() ? chosenChainId(account.type) : chainId;
        // An engine that cannot be built leaves the account without one, as a type without an
        // engine does; the error must not escape into the event loop.
        try {
            engine = makeEngine_(account.type, storage, account.publicKey, network, hub_.urlSession(), PriceCache::shared());
        } catch (const std::exception&) {
            engine = nullptr;
        }
    }
    setEngine(std::move(engine));
    refreshAccount();
}

ActiveAccount::EngineMaker ActiveAccount::engineMaker() const
{
    return [factory = makeEngine_, storage = hub_.storage(), session = hub_.urlSession()](
               std::string_view type, const std::string& publicKey, const std::string& chainId) -> std::shared_ptr<WalletEngine> {
        if (!storage) return nullptr;
        return factory(type, storage, publicKey, chainId, session, PriceCache::shared());
    };
}

void ActiveAccount::changeActiveAccount(const AccountInfo& account)
{
    const bool sameKey = account_ && account_->publicKey == account.publicKey;
    activateAccount(account, "");
    if (const auto& session = hub_.session()) {
        try {
            session->activate(account);
        } catch (const std::exception&) {
            // The application follows the choice even when the lists could not record it.
        }
    }
    if (!sameKey) emit accountActivated(account.publicKey);
}

void ActiveAccount::adoptActiveAccount(const AccountInfo& account)
{
    const bool sameKey = account_ && account_->publicKey == account.publicKey;
    activateAccount(account, "");
    if (!sameKey) emit accountActivated(account.publicKey);
}

void ActiveAccount::changeActiveNetwork(const Json& network)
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
    if (hub_.storage() && network.isObject()) {
        try {
            auto text = network.dump();
            hub_.storage()->setJSON(activeNetworkKey, asBytes(text));
        } catch (const std::exception&) {
        }
        if (account_) {
            try {
                hub_.storage()->setObject(networkKey(account_->type), network);
            } catch (const std::exception&) {
                // Not remembered: the account's next activation starts on its type's first network.
            }
        }
    }
    setEngine(std::move(next));
}

} // namespace kovra
