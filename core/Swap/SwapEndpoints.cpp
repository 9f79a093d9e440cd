#include "Swap/SwapEndpoints.hpp"

#include <charconv>

#include "Backend/DeBridgeClient.hpp"
#include "Settings/BundleNetworks.hpp"
#include "Swap/ExtraChainBalances.hpp"
#include "Settings/BundleSettings.hpp"
#include "Swap/SwapRecords.hpp"
#include "Swap/SwapService.hpp"

namespace kovra {
namespace {

std::string setting(std::string_view key) { return BundleSettings::string(key).value_or(""); }

// Chain id texts to lists of addresses; members of any other shape are left out.
std::map<int64_t, std::vector<std::string>> fallbackRPCs()
{
    std::map<int64_t, std::vector<std::string>> table;
    const Json* stored = BundleSettings::all().find(SwapEndpoints::fallbackRPCSetting);
    const JsonObject* members = stored ? stored->object() : nullptr;
    if (!members) return table;
    for (const auto& [key, value] : *members) {
        int64_t chainId = 0;
        auto [end, error] = std::from_chars(key.data(), key.data() + key.size(), chainId);
        if (error != std::errc() || end != key.data() + key.size() || !value.array()) continue;
        for (const Json& url : *value.array())
            if (url.string()) table[chainId].push_back(*url.string());
    }
    return table;
}

// The chains the engine reaches by RPC: the main ones and the Ulvar chain under their own ids, and
// the extra chains under the ids deBridge knows them by, each with its bundle network's address.
// Cronos is known under both of its ids.
std::map<int64_t, std::string> swapRPCs()
{
    const auto networks = BundleSettings::evmRpcs();
    std::map<int64_t, std::string> table;
    auto take = [&](int64_t swapId, int64_t publicId) {
        if (auto found = networks.find(publicId); found != networks.end()) table[swapId] = found->second;
    };
    for (int64_t chainId : {int64_t{1}, int64_t{10}, int64_t{56}, int64_t{137}, int64_t{8453}, int64_t{42161},
                            int64_t{43114}, int64_t{25}, SwapConstants::ulvarChainId()})
        take(chainId, chainId);
    for (const auto& [publicId, swapId] : ExtraChainBalances::swapIds()) take(swapId, publicId);
    return table;
}

} // namespace

SwapEndpoints SwapEndpoints::production()
{
    SwapEndpoints endpoints{setting(SwapService::makerOriginSetting), swapRPCs()};
    endpoints.debridge = setting(DeBridgeClient::baseSetting);
    endpoints.coingecko = setting(coingeckoSetting);
    endpoints.chainlist = setting(chainlistSetting);
    auto ulvar = endpoints.rpcs.find(SwapConstants::ulvarChainId());
    if (ulvar != endpoints.rpcs.end()) endpoints.pyrinRPC = ulvar->second;
    endpoints.fallbackRPC = fallbackRPCs();
    return endpoints;
}

} // namespace kovra
