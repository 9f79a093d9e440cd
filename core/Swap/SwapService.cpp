#include "Swap/SwapService.hpp"
#include "Swap/SwapJson.hpp"
#include "Swap/SwapLogQueue.hpp"
#include "Swap/SwapContext.hpp"
#include "Swap/UlvarGasTopup.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include "Backend/SwapBackendClient.hpp"
#include "Backend/UlvarBackendAuth.hpp"
#include "Encoding/JS.hpp"
#include "Encoding/TextCase.hpp"
#include "Wallet/WalletTexts.hpp"

namespace kovra {

using SwapJson::rows;

bool SwapService::BackendToken::operator==(const BackendToken& other) const
{
    bool sameDecimals = decimals == other.decimals || (std::isnan(decimals) && std::isnan(other.decimals));
    return address == other.address && sameDecimals && logo == other.logo && name == other.name &&
           symbol == other.symbol;
}

SwapService::SwapService(std::string makerOrigin, std::shared_ptr<URLSession> session, const Clock& clock)
    : SwapService(SwapEndpoints{std::move(makerOrigin), {}}, nullptr, std::move(session), clock)
{
}

SwapService::SwapService(const SwapEndpoints& endpoints, std::shared_ptr<WalletStorage> storage,
                         std::shared_ptr<URLSession> session, const Clock& clock)
    : context_(std::make_unique<SwapContext>(endpoints, std::move(storage), std::move(session), clock)),
      gasTopup_(std::make_unique<UlvarGasTopup>(*context_)),
      history_(std::make_unique<SwapHistory>(*context_, historyLookups()))
{
    gasBefore_ = [this](const std::string& wallet, const std::shared_ptr<const AccountSigner>& signer) {
        if (signer)
            gasTopup_->ensureUlvarGasBeforeSwap(wallet, *signer, UlvarGasTopup::topupWait, UlvarGasTopup::topupPoll);
    };
    // Never awaited: the swap's answer does not wait for the top-up.
    gasAfter_ = [this](const std::string& wallet, const std::shared_ptr<const AccountSigner>& signer) {
        if (signer) enqueueLog([this, wallet, signer] { gasTopup_->requestUlvarGasTopupIfNeeded(wallet, *signer); });
    };
}

SwapHistory::Lookups SwapService::historyLookups()
{
    // Asked only once the service stands; the history ends with it.
    return {
        [this](int64_t chainId) { return chainNameSync(chainId); },
        [this](int64_t chainId) {
            return chainId == SwapConstants::ulvarChainId() ? context_->ulvarClient(context_->tableRpc(chainId))
                                                            : connect(rpcFor(chainId), chainId);
        },
        [this](std::string_view hash) { return orderIdFromTx(hash); },
        [this](std::string_view orderId) { return orderStatus(orderId); },
        [this](const std::optional<std::string>& quoteId, const std::optional<std::string>& orderId) {
            return wulvarStatus(quoteId, orderId);
        },
    };
}

const std::shared_ptr<UlvarBackendAuth>& SwapService::auth() const noexcept { return context_->auth(); }
const std::shared_ptr<SwapBackendClient>& SwapService::backend() const noexcept { return context_->backend(); }
const std::shared_ptr<WalletStorage>& SwapService::storage() const noexcept { return context_->storage(); }
const SwapEndpoints& SwapService::endpoints() const noexcept { return context_->endpoints(); }
void SwapService::delay(double seconds) const { context_->delay(seconds); }
void SwapService::setDelay(Delay delay) { context_->setDelay(std::move(delay)); }

std::vector<SwapService::BackendToken> SwapService::backendSwapTokens(int64_t chainId)
{
    {
        std::lock_guard lock(lock_);
        auto cached = backendTokensCache_.find(chainId);
        if (cached != backendTokensCache_.end() && context_->clock().now() - cached->second.second < listLifetime)
            return cached->second.first;
    }
    Json reply = context_->backend()->supportedTokens(toBackendChainId(chainId));
    const Json* status = reply.isObject() ? reply.find("status") : nullptr;
    const Json* data = reply.isObject() ? reply.find("data") : nullptr;
    const Json* tokens = data && data->isObject() ? data->find("tokens") : nullptr;
    if (!status || !status->isString() || *status->string() != "success" || !tokens || !tokens->isArray())
        throw SwapError("WUlvarApi supported tokens unavailable");

    const Json zero{std::string(nativeTokenAddress)};
    const Json empty{std::string()};
    std::vector<BackendToken> list;
    std::set<std::string> seen;
    for (const Json& row : rows(*tokens->array(), "Cannot read properties of null (reading 'address')")) {
        BackendToken token;
        token.address = TextCase::lower(JS::string(JS::logicalOr({row.find("address"), &zero})));
        if (!seen.insert(token.address).second) continue;
        token.decimals = JS::number(row.find("decimals"));
        if (JS::truthy(row.find("logo"))) token.logo = JS::string(row.find("logo"));
        token.name = JS::string(JS::logicalOr({row.find("name"), row.find("symbol"), &empty}));
        token.symbol = JS::string(JS::logicalOr({row.find("symbol"), &empty}));
        list.push_back(std::move(token));
    }
    std::lock_guard lock(lock_);
    backendTokensCache_[chainId] = {list, context_->clock().now()};
    return list;
}

} // namespace kovra

namespace kovra {
namespace {

// The symbols the maker's swap backend knows the main networks by; the Ulvar chain is added at run
// time, its id being a bundle setting.
const std::map<int64_t, std::string_view>& networkSymbols()
{
    static const std::map<int64_t, std::string_view> table{{1, "ETH"},        {56, "BSC"},       {137, "POLYGON"},
                                                           {43114, "AVALANCHE"}, {42161, "ARBITRUM"}, {10, "OPTIMISM"},
                                                           {8453, "BASE"}};
    return table;
}

std::optional<std::string> tableSymbol(int64_t chainId)
{
    if (chainId == SwapConstants::ulvarChainId()) return "Ulvar";
    auto found = networkSymbols().find(chainId);
    if (found == networkSymbols().end()) return std::nullopt;
    return std::string(found->second);
}

bool hasChainId(const Json& entry, int64_t chainId)
{
    const Json* id = entry.isObject() ? entry.find("chainId") : nullptr;
    return id && id->exactInt64() == chainId;
}

} // namespace

const std::set<int64_t>& SwapService::fallbackChainIds()
{
    static const std::set<int64_t> ids{1,         10,        56,        137,       8453,      42161,     43114,
                                       59144,     7565164,   100000001, 100000002, 100000008, 100000009, 100000013,
                                       100000014, 100000017, 100000019, 100000020, 100000021, 100000022, 100000023,
                                       100000025, 100000026, 100000027, 100000028, 100000029, 100000030, 100000031};
    return ids;
}

SwapType SwapService::swapType(int64_t from, int64_t to) const
{
    const int64_t ulvar = SwapConstants::ulvarChainId();
    if (from == ulvar && to == ulvar) return SwapType::ulvarPyrinDex;
    if (from == ulvar || to == ulvar) return SwapType::wulvarSwap;
    if (!isChainSupportedSync(from) || !isChainSupportedSync(to)) return SwapType::unsupported;
    return from == to ? SwapType::debridgeSameChain : SwapType::debridgeCrossChain;
}

bool SwapService::isChainSupportedSync(int64_t chainId) const
{
    std::optional<std::vector<Json>> chains;
    {
        std::lock_guard lock(lock_);
        if (chainsCache_) chains = chainsCache_->first;
    }
    if (!chains) return fallbackChainIds().contains(chainId);
    for (const Json& entry : *chains)
        if (hasChainId(entry, chainId)) return true;
    return false;
}

std::optional<Json> SwapService::cachedChain(int64_t chainId) const
{
    std::lock_guard lock(lock_);
    if (!chainsCache_) return std::nullopt;
    for (const Json& entry : chainsCache_->first)
        if (hasChainId(entry, chainId)) return entry;
    return std::nullopt;
}

std::string SwapService::chainNameSync(int64_t chainId) const
{
    if (chainId == SwapConstants::ulvarChainId()) return "Ulvar";
    auto entry = cachedChain(chainId);
    const Json* name = entry ? entry->find("chainName") : nullptr;
    if (name && name->string() && !name->string()->empty()) return *name->string();
    return "Chain " + std::to_string(chainId);
}

std::string SwapService::explorerTxURLSync(int64_t chainId) const
{
    if (chainId == SwapConstants::ulvarChainId()) return SwapConstants::ulvarExplorerTxPrefix();
    auto entry = cachedChain(chainId);
    const Json* url = entry ? entry->find("explorerTxUrl") : nullptr;
    // The prefix becomes a link the user opens: only a web address is passed on.
    return url && url->string() && WalletTokens::isWebLink(*url->string()) ? *url->string() : std::string();
}

std::string SwapService::networkSymbol(int64_t chainId) const
{
    if (auto symbol = tableSymbol(chainId)) return *symbol;
    return TextCase::upper(chainNameSync(chainId));
}

std::string SwapService::wulvarNetworkSymbol(int64_t chainId) const
{
    if (auto symbol = tableSymbol(chainId)) return *symbol;
    std::lock_guard lock(lock_);
    auto found = backendNetworkSymbols_.find(chainId);
    return found != backendNetworkSymbols_.end() ? found->second : std::to_string(chainId);
}

} // namespace kovra
