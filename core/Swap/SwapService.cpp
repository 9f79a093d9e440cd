#include "Swap/SwapService.hpp"

#include <cmath>
#include <set>

#include "Backend/SwapBackendClient.hpp"
#include "Backend/UlvarBackendAuth.hpp"
#include "Encoding/JS.hpp"
#include "Encoding/TextCase.hpp"

namespace kovra {

bool SwapService::BackendToken::operator==(const BackendToken& other) const
{
    bool sameDecimals = decimals == other.decimals || (std::isnan(decimals) && std::isnan(other.decimals));
    return address == other.address && sameDecimals && logo == other.logo && name == other.name &&
           symbol == other.symbol;
}

SwapService::SwapService(std::string makerOrigin, std::shared_ptr<URLSession> session, const Clock& clock)
    : backend_(std::make_shared<SwapBackendClient>(makerOrigin, session)), clock_(clock),
      auth_(std::make_shared<UlvarBackendAuth>(std::move(makerOrigin), std::move(session), clock))
{
}

SwapService::SwapService(const SwapEndpoints& endpoints, std::shared_ptr<const WalletStorage> storage,
                         std::shared_ptr<URLSession> session, const Clock& clock)
    : SwapService(endpoints.makerOrigin, std::move(session), clock)
{
    storage_ = std::move(storage);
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
