#pragma once
// The swap engine's service. For now it holds the maker swap backend's per-chain token lists, which
// the wallet's extra-chain balances read; each list is kept for ten minutes.
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Base/Clock.hpp"
#include "Encoding/Json.hpp"
#include "Network/HTTPClient.hpp"
#include "Swap/SwapEndpoints.hpp"
#include "Swap/SwapError.hpp"

namespace kovra {

class SwapBackendClient;
class UlvarBackendAuth;
class WalletStorage;

class SwapService {
public:
    struct BackendToken {
        std::string address;               // lower case; the zero address marks the native coin
        double decimals = 0;               // NaN when the backend gives none
        std::optional<std::string> logo;
        std::string name;
        std::string symbol;
        bool operator==(const BackendToken& other) const;
    };

    static constexpr std::chrono::seconds listLifetime{600};
    static constexpr std::string_view nativeTokenAddress = "0x0000000000000000000000000000000000000000";

    // The bundle setting naming the maker's API origin.
    static constexpr std::string_view makerOriginSetting = "makerApiOrigin";

    SwapService(std::string makerOrigin, std::shared_ptr<URLSession> session, const Clock& clock = Clock::system());
    // As the application builds it; without storage nothing of the engine is persisted.
    SwapService(const SwapEndpoints& endpoints, std::shared_ptr<const WalletStorage> storage,
                std::shared_ptr<URLSession> session, const Clock& clock = Clock::system());
    virtual ~SwapService() = default;

    // The sign-in to the maker's backend, shared with the Tesmo client.
    const std::shared_ptr<UlvarBackendAuth>& auth() const noexcept { return auth_; }
    // The maker's swap backend.
    const std::shared_ptr<SwapBackendClient>& backend() const noexcept { return backend_; }
    const std::shared_ptr<const WalletStorage>& storage() const noexcept { return storage_; }

    // The backend's id of a chain: Cronos is 25 there and 100000019 here.
    static int64_t toBackendChainId(int64_t chainId) { return chainId == 100000019 ? 25 : chainId; }

    // The chain's swappable tokens in backend order, one row per address. Throws the HTTPClient
    // errors or SwapError.
    std::vector<BackendToken> backendSwapTokens(int64_t chainId);

    // Array elements as objects: null fails with the message, other non-objects become {}.
    static std::vector<Json> rows(const JsonArray& values, const std::string& nullMessage);

private:
    std::shared_ptr<SwapBackendClient> backend_;
    const Clock& clock_;
    std::shared_ptr<UlvarBackendAuth> auth_;
    std::shared_ptr<const WalletStorage> storage_;
    std::mutex lock_;
    std::map<int64_t, std::pair<std::vector<BackendToken>, Clock::WallTime>> backendTokensCache_;
};

} // namespace kovra
