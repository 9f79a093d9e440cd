#pragma once
// The wallet's holdings on the major EVM chains as the Vantri backend's portfolio list reports them,
// kept for five minutes per wallet. Every price the list carries replaces the shared price cache;
// the Ulvar coin's price comes from the maker's price API when the list has none. Safe from any
// thread: one mutex guards the client's own state and is never held across a request.
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Base/Clock.hpp"
#include "Encoding/Json.hpp"
#include "Network/HTTPClient.hpp"
#include "Wallet/PriceCache.hpp"
#include "Wallet/PortfolioToken.hpp"

namespace kovra {

class PortfolioClient {
public:
    using Token = PortfolioToken;

    struct Endpoints {
        std::string vantriAPI;      // the Vantri API base address
        std::string priceAPIOrigin; // the maker's API origin; the price API is under "api/v2/price"
        std::string logoRoot;       // raw-file root of the token-logo repository's master branch
        // From the bundle settings and VantriEnv.
        static Endpoints standard();
    };

    static constexpr std::chrono::seconds cacheLifetime{300};
    static constexpr std::chrono::seconds requestFloor{10};

    // Backend chain name → chain symbol.
    static const std::map<std::string, std::string, std::less<>>& chains();
    // Whether the list reports the network of that symbol (letter case ignored): one of chains().
    static bool covers(std::string_view networkSymbol);
    // Chain symbol → folder of the token-logo repository.
    static const std::map<std::string, std::string, std::less<>>& trustWalletChains();

    PortfolioClient(std::shared_ptr<URLSession> session, const Clock& clock, std::shared_ptr<PriceCache> priceCache,
                    Endpoints endpoints = Endpoints::standard());

    // The wallet's list. Never fails: a failed or refused request gives the list last cached for
    // this same wallet (an empty list when there is none). An address that is not an EVM one (a
    // Solana account's) has no list: empty, and nothing is asked.
    std::vector<Token> tokens(std::string_view wallet, bool refresh);
    // The next call asks the backend: the cached list expires (it stays the fallback of its wallet)
    // and the request times are dropped; the Ulvar price stays.
    void clearCache();

    // Upper-case symbol → positive rate of the cached list, then the Ulvar price under "ULVAR" and
    // "WULVAR".
    std::map<std::string, double> prices() const;
    std::optional<double> ulvarPrice() const;

    // One asset of the portfolio reply; none for a chain not in chains().
    static std::optional<Token> token(const Json& asset, std::string_view logoRoot);

    // The held price when it is above 0, else a request to the price API. Never fails.
    std::optional<double> fetchUlvarPrice();

private:
    struct Cached {
        std::string wallet; // lower case
        std::vector<Token> tokens;
        Clock::WallTime expires;
    };

    std::vector<Token> fallback(const std::string& key) const;

    HTTPClient vantri_;
    HTTPClient ulvar_;
    const Clock& clock_;
    std::shared_ptr<PriceCache> priceCache_;
    std::string logoRoot_;

    mutable std::mutex mutex_;
    std::optional<Cached> cache_;
    std::map<std::string, Clock::WallTime> lastRequest_;
    std::optional<double> ulvarPrice_;
};

} // namespace kovra
