#pragma once
// The swap engine's catalogue: the maker backend's swap networks and tokens, deBridge's chains and
// tokens, the public chain list's icons, and what the swap form offers from them (networks, tokens,
// route kinds, chain names). Each list is kept for ten minutes in the catalogue's own caches, under
// its own lock, held only around a cache read or write, never across a request. The look-ups named
// "Sync" and the route kinds read only the caches. Calls block; callers run them on workers.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Base/Clock.hpp"
#include "Encoding/Json.hpp"
#include "Swap/SwapRecords.hpp"

namespace kovra {

class SwapContext;

class SwapCatalogue {
public:
    struct BackendToken {
        std::string address;               // lower case; the zero address marks the native coin
        double decimals = 0;               // NaN when the backend gives none
        std::optional<std::string> logo;
        std::string name;
        std::string symbol;
        bool operator==(const BackendToken& other) const;
    };

    struct BackendNetwork {
        int64_t chainId = 0; // the engine's id: the backend's 25 is 100000019 here
        std::optional<std::string> logo;
        std::string name;
        std::string nativeToken;
        std::string symbol;
        bool operator==(const BackendNetwork&) const = default;
    };

    struct PyrinToken {
        std::string symbol;
        std::string name;
        int64_t decimals = 18;
        std::string address; // as received
        std::optional<std::string> logo;
        bool operator==(const PyrinToken&) const = default;
    };

    static constexpr std::chrono::seconds listLifetime{600};
    static constexpr std::size_t preloadGroup = 4;
    static constexpr std::string_view nativeTokenAddress = "0x0000000000000000000000000000000000000000";

    explicit SwapCatalogue(SwapContext& context);
    SwapCatalogue(const SwapCatalogue&) = delete;
    SwapCatalogue& operator=(const SwapCatalogue&) = delete;

    // The backend's id of a chain: Cronos is 25 there and 100000019 here.
    static int64_t toBackendChainId(int64_t chainId) { return chainId == 100000019 ? 25 : chainId; }

    // The chain's swappable tokens in backend order, one row per address. Throws the HTTPClient
    // errors or SwapError.
    std::vector<BackendToken> backendSwapTokens(int64_t chainId);
    // The maker backend's swap networks in backend order; rows without a usable chain id are
    // left out. Kept for ten minutes; a failure throws (HTTPClient errors or SwapError) and an
    // outdated list is never served.
    std::vector<BackendNetwork> backendSwapNetworks();

    // Route kinds and the chain look-ups the screens draw with: they read only what the caches
    // hold and never start a request.
    SwapType swapType(int64_t from, int64_t to) const;
    // Until deBridge's chain list is cached, the built-in set of chains it routes decides.
    bool isChainSupportedSync(int64_t chainId) const;
    std::string chainNameSync(int64_t chainId) const;
    // The chain explorer's transaction-page prefix; empty when none is known.
    std::string explorerTxURLSync(int64_t chainId) const;
    // The network symbol the maker's swap backend knows a chain by.
    std::string networkSymbol(int64_t chainId) const;
    std::string wulvarNetworkSymbol(int64_t chainId) const;
    static const std::set<int64_t>& fallbackChainIds();

    // deBridge's chains, as records {chainId, chainName, chainType, nativeToken, explorerTxUrl,
    // [originalChainId], [logoURI]} ordered by the main chains first, then by name. Kept for ten
    // minutes; when a refresh fails the last list of any age is served. Never throws.
    std::vector<Json> supportedChains();
    // deBridge's tokens of a chain as records {address, symbol, decimals, name, [logoURI]}: the
    // native coin first, then stable coins, then by symbol. Cached like the chains.
    std::vector<Json> tokens(int64_t chainId);
    // The token records of a deBridge token-list answer, in that order.
    static std::vector<Json> tokenRecords(const Json& reply);
    // The cached tokens of any age; empty when none. Never waits.
    std::vector<Json> tokensSync(int64_t chainId) const;
    bool hasTokenCache(int64_t chainId) const;
    // Fills the token caches of the chains that have none, preloadGroup lists at a time. Blocks:
    // the application runs it on a worker.
    void preloadChains();
    // The rank of a chain in the chain list; 99 for chains without one.
    static int priority(int64_t chainId);
    // Texts in the user's locale's collation order: negative, zero or positive.
    static int compareText(std::string_view a, std::string_view b);

    // The networks of the swap form: the backend's swap networks with deBridge's details and the
    // chain list's icons, the main chains first, then by name, after the Ulvar network; the
    // built-in networks when the backend offers none. Never throws.
    std::vector<SwapNetwork> supportedNetworks();
    // The eight built-in networks, with the endpoint table's RPC addresses.
    std::vector<SwapNetwork> fallbackNetworks() const;
    SwapSelection defaultSource() const;
    SwapSelection defaultDest() const;
    // For the source side only the networks the engine can reach (an RPC address).
    static std::vector<SwapNetwork> networks(const std::vector<SwapNetwork>& list, bool forSource);
    // The chain list's icons by chain id, loaded once in the catalogue's life (empty when that failed).
    std::map<int64_t, std::string> chainlistIconMap();
    SwapNetwork swapNetwork(const Json& chain, const std::map<int64_t, std::string>& icons,
                            const std::optional<std::string>& backendLogo) const;
    std::vector<SwapNetwork> selectSwapNetworks(const std::vector<BackendNetwork>& backend, const std::vector<Json>& chains,
                                                const std::map<int64_t, std::string>& icons) const;
    static Json backendChainInfo(const BackendNetwork& network);
    // A name as an icon key: "Foo & Bar!" gives "foo-and-bar".
    static std::string slug(std::string_view name);
    // The bundle setting naming the chain-icon image service, and its origin without a final "/".
    static constexpr std::string_view chainIconHostSetting = "chainIconHost";
    static std::string chainIconOrigin();

    // The tokens of a network for the token picker, in display order. Never throws.
    std::vector<SwapToken> swapTokens(const SwapNetwork& network);
    // The Pyrin exchange's multi-swap tokens, popular first, one per address. Never throws.
    std::vector<PyrinToken> pyrinDexTokens();
    static const std::map<int64_t, std::vector<SwapToken>>& mainChainTokens();

private:
    // The cached deBridge chain entry of a chain id; none without a cached list or entry.
    std::optional<Json> cachedChain(int64_t chainId) const;

    SwapContext& context_;
    mutable std::mutex lock_;
    std::optional<std::pair<std::vector<Json>, Clock::WallTime>> chainsCache_;
    std::map<int64_t, std::string> backendNetworkSymbols_;
    std::optional<std::pair<std::vector<BackendNetwork>, Clock::WallTime>> backendNetworksCache_;
    std::map<int64_t, std::pair<std::vector<Json>, Clock::WallTime>> tokenCache_;
    std::optional<std::map<int64_t, std::string>> chainlistIcons_;
    std::map<int64_t, std::pair<std::vector<BackendToken>, Clock::WallTime>> backendTokensCache_;
};

} // namespace kovra
