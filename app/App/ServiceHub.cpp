/*
 * Builds the application's services and hands them out, all sharing one clock and one URL session.
 * The portfolio and Ulvar clients exist from construction; attach() adds what needs the wallet
 * storage: the session, the portal client and the portal. The remaining services are built on
 * first request and kept, some pulling in others, as extraChains() and tesmo() do with swap().
 * They take storage and session as they are at that moment, so attach() has to come before the
 * first request for a service that is to use them.
 */
#include "App/ServiceHub.hpp"

#include "Accounts/ChainCatalog.hpp"
#include "Backend/PortfolioClient.hpp"
#include "Settings/BundleSettings.hpp"
#include "Network/JSONRPCClient.hpp"
#include "Network/URLSession.hpp"
#include "Network/UlvarClient.hpp"
#include "P2P/P2PClient.hpp"
#include "Settings/MarketSettings.hpp"
#include "Storage/P2PPaymentStore.hpp"
#include "P2P/P2PService.hpp"
#include "Session/AuthSession.hpp"
#include "Storage/AppStore.hpp"
#include "Storage/UserDefaults.hpp"
#include "Storage/WalletStorage.hpp"
#include "Swap/SwapEndpoints.hpp"
#include "Swap/SwapService.hpp"
#include "Tesmo/TesmoClient.hpp"
#include "Vantri/AppStoreDepositStore.hpp"
#include "Vantri/VantriClient.hpp"
#include "Vantri/VantriEnv.hpp"
#include "Vantri/VantriPortal.hpp"
#include "Vantri/VantriPortalSession.hpp"
#include "Vantri/VantriService.hpp"
#include "Vantri/VantriSessionStore.hpp"
#include "Swap/ExtraChainBalances.hpp"
#include "Wallet/PriceCache.hpp"
#include "WalletImport/EarlierAppImport.hpp"

namespace kovra {
namespace {

// The Ulvar node's JSON-RPC address: the catalogue's Ulvar network (its Mainnet endpoint).
std::string ulvarMainnetRPC()
{
    const auto& chains = ChainCatalog::chains("Ulvar");
    // A missing network, a missing "rpc" entry and one that is not a string all end as an empty
    // address, which the constructor passes on to the Ulvar client.
    if (chains.empty()) return {};
    const Json* rpc = chains.front().find("rpc");
    const std::string* text = rpc ? rpc->string() : nullptr;
    return text ? *text : std::string();
}

// The maker backend's address of a path below it.
std::string makerPath(std::string_view path)
{
    // Trailing slashes are removed before one is added, so an origin ending in "//" and one ending
    // in none give the same address.
    std::string origin = SwapEndpoints::production().makerOrigin;
    while (!origin.empty() && origin.back() == '/') origin.pop_back();
    return origin + "/" + std::string(path);
}

// The storage must not be null, as it is dereferenced at once: callers test storage_ first, and
// buildVantriClient() runs only after attach() has set it.
std::shared_ptr<AppStore> settingsFile(const std::shared_ptr<WalletStorage>& storage)
{
    // Shares the router's ownership, so the settings file lives as long as its user.
    return std::shared_ptr<AppStore>(storage, &storage->app());
}

} // namespace

ServiceHub::ServiceHub(Environment environment)
    : clock_(environment.clock ? *environment.clock : Clock::system()),
      urlSession_(environment.session ? std::move(environment.session) : URLSession::shared()),
      defaults_(environment.defaults ? std::move(environment.defaults) : UserDefaults::sharedStandard()),
      makeVantriSessions_(std::move(environment.makeVantriSessions))
{
    portfolio_ = std::make_shared<PortfolioClient>(urlSession_, clock_, PriceCache::shared());
    ulvar_ = std::make_shared<UlvarClient>(ulvarMainnetRPC(), urlSession_);
}

ServiceHub::~ServiceHub() = default;

void ServiceHub::attach(std::shared_ptr<WalletStorage> storage)
{
    // Only the first storage counts; a later call, or one with null, changes nothing, so services
    // already built never see the storage swapped under them.
    if (storage_ || !storage) return;
    storage_ = std::move(storage);
    session_ = std::make_shared<AuthSession>(storage_, clock_);
    // A reset forgets the wallet's addresses in the user defaults too (their platform-touch times).
    session_->onWalletForgotten = [defaults = defaults_](const std::vector<std::string>& addresses) {
        // The callback holds the defaults themselves and not the hub, so it stays valid however
        // long the session lives.
        EarlierAppImport::forgetAddresses(*defaults, addresses);
    };
    // The order is fixed: the client's reconnect provider takes session_, and the portal takes
    // both the client and the session.
    buildVantriClient();
    portal_ = std::make_shared<VantriPortal>(vantri_, session_);
}

// One session object plays all three roles, so accounts, signing and secret reveal share its
// state. Each is null before attach().
std::shared_ptr<AccountsPort> ServiceHub::accounts() const { return session_; }
std::shared_ptr<const AccountSigner> ServiceHub::signer() const { return session_; }
std::shared_ptr<SecretReveal> ServiceHub::secretReveal() const { return session_; }

std::optional<TransactionStore> ServiceHub::transactions() const
{
    // Each call makes a new store over the same storage; none before attach().
    if (!storage_) return std::nullopt;
    return TransactionStore(storage_);
}

std::shared_ptr<AppStoreVantriSessions> ServiceHub::portalSessions() const
{
    return storage_ ? std::make_shared<AppStoreVantriSessions>(settingsFile(storage_)) : nullptr;
}

std::shared_ptr<VantriNewPosition::Store> ServiceHub::deposits() const
{
    return storage_ ? std::make_shared<VantriNewPosition::AppStoreDepositStore>(settingsFile(storage_)) : nullptr;
}

void ServiceHub::buildVantriClient()
{
    // Asked for the wallet whose request was refused, so a request is only ever retried with a
    // session of its own wallet; nothing is signed while the wallet is locked.
    VantriClient::ReconnectProvider reconnect = VantriPortalSession::reconnectProvider(session_);
    // A factory given in the environment replaces the default session store; either way the store
    // is built over the settings file.
    std::shared_ptr<VantriSessionStore> sessions = makeVantriSessions_
                                                       ? makeVantriSessions_(settingsFile(storage_))
                                                       : std::make_shared<AppStoreVantriSessions>(settingsFile(storage_));
    vantri_ = std::make_shared<VantriClient>(VantriEnv::origin(), urlSession_, std::move(sessions), std::move(reconnect));
}

// Services built on first use.

std::shared_ptr<VantriService> ServiceHub::vantriService()
{
    // The flag, not the pointer, records that building was tried: a call before attach() therefore
    // fixes the answer at null for the life of the hub.
    if (!vantriServiceBuilt_) {
        vantriServiceBuilt_ = true;
        if (vantri_) vantriService_ = std::make_shared<VantriService>(vantri_, clock_);
    }
    return vantriService_;
}

std::shared_ptr<SwapService> ServiceHub::swap()
{
    // The service keeps the storage_ of this first call, and extraChains() and tesmo() may be what
    // triggers it.
    if (!swap_) swap_ = std::make_shared<SwapService>(SwapEndpoints::production(), storage_, urlSession_, clock_);
    return swap_;
}

std::shared_ptr<ExtraChainBalances> ServiceHub::extraChains()
{
    if (!extraChains_) {
        // Without the setting an empty string is passed on.
        auto coingecko = BundleSettings::string(ExtraChainBalances::coingeckoSetting).value_or("");
        extraChains_ = std::make_shared<ExtraChainBalances>(swap(), std::shared_ptr<const WalletStorage>(storage_),
                                                            urlSession_, std::move(coingecko), clock_);
    }
    return extraChains_;
}

std::shared_ptr<TesmoClient> ServiceHub::tesmo()
{
    if (tesmo_) return tesmo_;
    // Requests are authorised through the swap service's auth object, so the swap service is built
    // here if it was not yet.
    tesmo_ = std::make_shared<TesmoClient>(makerPath("api/v2/tesmo"), urlSession_, swap()->auth(), ulvar_,
                                           TesmoClient::authAccountOf(session_), TesmoClient::stakeAccountOf(session_));
    return tesmo_;
}

std::shared_ptr<P2PService> ServiceHub::p2p()
{
    if (p2p_) return p2p_;
    // The market lives on the maker's API origin unless the bundle names one of its own.
    std::string origin = BundleSettings::p2pApiOrigin();
    while (!origin.empty() && origin.back() == '/') origin.pop_back();
    // An origin from the bundle gets the same base path as the maker's, so the two addresses
    // differ only in what precedes it.
    const std::string base = origin.empty() ? makerPath(P2PClient::basePath) : origin + "/" + std::string(P2PClient::basePath);
    auto client = std::make_shared<P2PClient>(base, urlSession_, clock_);
    // Without storage the payments go to the store that memory() gives instead of the settings
    // file.
    auto store = storage_ ? std::make_shared<P2PPayment::Store>(settingsFile(storage_)) : P2PPayment::Store::memory();
    auto rpc = std::make_shared<JSONRPCClient>(P2PService::rpcURL(), urlSession_);
    std::weak_ptr<AuthSession> weakSession = session_;
    // The market names accounts by their address; the session signs for them, and refuses while locked.
    P2PService::AccountsProvider accounts = [weakSession] {
        // The provider holds the session weakly and looks it up at each call; once the session is
        // gone, or if there was none, it reports no accounts.
        auto session = weakSession.lock();
        return session ? session->accounts().infos() : std::nullopt;
    };
    p2p_ = std::make_shared<P2PService>(std::move(client), std::move(store), std::move(rpc), std::move(accounts),
                                        std::shared_ptr<const AccountSigner>(session_), clock_);
    return p2p_;
}

} // namespace kovra
