#pragma once
// Where the swap engine's services live. Every address is a configuration value of the bundle
// settings; the maker's are placeholders until the maker supplies them.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kovra {

struct SwapEndpoints {
    std::string makerOrigin; // the maker's API origin: swap backend, wrapped-Ulvar swap, sign-in
    std::map<int64_t, std::string> rpcs; // chain id (deBridge's for the extra chains) → primary RPC address
    std::string debridge{}; // deBridge's DLN API base (path "/v1.0")
    std::string coingecko{}; // the price API's base
    std::string chainlist{}; // the chain-list site that chain icons are read from
    std::string pyrinRPC{}; // the Ulvar chain's RPC address for the Pyrin pools
    std::map<int64_t, std::vector<std::string>> fallbackRPC{}; // further RPC addresses, tried in order

    // The bundle settings named below, and the bundle's EVM networks for `rpcs`: the main chains, the
    // Ulvar chain, and the extra chains under deBridge's ids as well as Cronos under 25.
    static constexpr std::string_view coingeckoSetting = "coingeckoBase";
    static constexpr std::string_view chainlistSetting = "chainlistBase";
    static constexpr std::string_view fallbackRPCSetting = "swapFallbackRpcs"; // {"56": ["https://…", …]}

    // The addresses the application uses.
    static SwapEndpoints production();
};

} // namespace kovra
