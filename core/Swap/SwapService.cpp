#include "Swap/SwapService.hpp"
#include "Swap/SwapLogQueue.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include "Backend/BackendHTTP.hpp"
#include "Backend/SwapBackendClient.hpp"
#include "Backend/UlvarBackendAuth.hpp"
#include "Encoding/JS.hpp"
#include "Encoding/TextCase.hpp"
#include "Wallet/WalletTexts.hpp"

namespace kovra {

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
    : endpoints_(endpoints), session_(session),
      backend_(std::make_shared<SwapBackendClient>(endpoints.makerOrigin, session)), clock_(clock),
      auth_(std::make_shared<UlvarBackendAuth>(endpoints.makerOrigin, session, clock)), storage_(std::move(storage)),
      // Bounded like every client of the maker's neighbours; deBridge is a public API, so its
      // redirects may leave the origin.
      debridgeHTTP_(BackendHTTP::make(endpoints.debridge, session, {{"Accept", "application/json"}}, false)),
      ulvarHTTP_(BackendHTTP::make(endpoints.makerOrigin, session))
{
    gasBefore_ = [this](const std::string& wallet, const std::shared_ptr<const AccountSigner>& signer) {
        if (signer) ensureUlvarGasBeforeSwap(wallet, *signer, topupWait, topupPoll);
    };
    // Never awaited: the swap's answer does not wait for the top-up.
    gasAfter_ = [this](const std::string& wallet, const std::shared_ptr<const AccountSigner>& signer) {
        if (signer) enqueueLog([this, wallet, signer] { requestUlvarGasTopupIfNeeded(wallet, *signer); });
    };
}

void SwapService::delay(double seconds) const
{
    Delay replaced;
    {
        std::lock_guard lock(delayLock_);
        replaced = delay_;
    }
    if (replaced) return replaced(seconds);
    if (!(seconds > 0)) return;
    // Callers pass small constants; anything near the nanosecond count's range is as good as forever.
    const double capped = std::min(seconds, 9e9);
    try {
        clock_.sleepFor(std::chrono::nanoseconds(static_cast<int64_t>(capped * 1e9)));
    } catch (const CancelledError&) {
    }
}

void SwapService::setDelay(Delay delay)
{
    std::lock_guard lock(delayLock_);
    delay_ = std::move(delay);
}

const std::string* SwapService::textAt(const Json& object, std::string_view key)
{
    const Json* value = object.find(key);
    return value ? value->string() : nullptr;
}

const std::string* SwapService::text(const Json* value)
{
    const std::string* found = value ? value->string() : nullptr;
    return found && !found->empty() ? found : nullptr;
}

const Json& SwapService::objectAt(const Json& parent, std::string_view key)
{
    static const Json empty = Json::emptyObject();
    const Json* value = parent.isObject() ? parent.find(key) : nullptr;
    return value && value->isObject() ? *value : empty;
}

std::optional<std::string> SwapService::debridgeOutputAmount(const Json& tokenOut)
{
    if (const std::string* found = text(tokenOut.find("recommendedAmount"))) return *found;
    if (const std::string* found = text(tokenOut.find("amount"))) return *found;
    return std::nullopt;
}

std::vector<Json> SwapService::rows(const JsonArray& values, const std::string& nullMessage)
{
    std::vector<Json> out;
    out.reserve(values.size());
    for (const Json& value : values) {
        if (value.isNull()) throw SwapError(nullMessage);
        out.push_back(value.isObject() ? value : Json::emptyObject());
    }
    return out;
}

std::vector<SwapService::BackendToken> SwapService::backendSwapTokens(int64_t chainId)
{
    {
        std::lock_guard lock(lock_);
        auto cached = backendTokensCache_.find(chainId);
        if (cached != backendTokensCache_.end() && clock_.now() - cached->second.second < listLifetime)
            return cached->second.first;
    }
    Json reply = backend_->supportedTokens(toBackendChainId(chainId));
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
    backendTokensCache_[chainId] = {list, clock_.now()};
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
