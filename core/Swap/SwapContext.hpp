#pragma once
// What the swap engine's facets share: where the services live, the clients that reach them, the
// storage, the clock and the engine's wait. It keeps no cache; each facet owns its own under its
// own lock. Built once by SwapService, which outlives every facet that holds it.
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "Base/Clock.hpp"
#include "Encoding/Json.hpp"
#include "Network/HTTPClient.hpp"
#include "Swap/SwapEndpoints.hpp"

namespace kovra {

class EVMClient;
class SwapBackendClient;
class UlvarBackendAuth;
class URLSession;
class WalletStorage;

class SwapContext {
public:
    SwapContext(const SwapEndpoints& endpoints, std::shared_ptr<WalletStorage> storage,
                std::shared_ptr<URLSession> session, const Clock& clock);
    ~SwapContext();
    SwapContext(const SwapContext&) = delete;
    SwapContext& operator=(const SwapContext&) = delete;

    const SwapEndpoints& endpoints() const noexcept { return endpoints_; }
    const std::shared_ptr<URLSession>& session() const noexcept { return session_; }
    const Clock& clock() const noexcept { return clock_; }
    // None without storage: then nothing of the engine is persisted.
    const std::shared_ptr<WalletStorage>& storage() const noexcept { return storage_; }
    // The maker's swap backend, and the sign-in to the maker's backend shared with the Tesmo client.
    const std::shared_ptr<SwapBackendClient>& backend() const noexcept { return backend_; }
    const std::shared_ptr<UlvarBackendAuth>& auth() const noexcept { return auth_; }
    // The maker's origin, for the Ulvar routes' own paths.
    HTTPClient& ulvarHTTP() noexcept { return ulvarHTTP_; }
    HTTPClient& debridgeHTTP() noexcept { return debridgeHTTP_; }

    // A GET on the deBridge API: the answer when it is an object, else an empty object. Every
    // HTTPError becomes SwapError "deBridge API request failed: …" with the status and the body
    // (or the status's phrase); transport errors pass unchanged.
    Json debridge(std::string_view path, const HTTPQuery& query = {});

    // The endpoint table's RPC address of a chain; empty when it has none.
    std::string tableRpc(int64_t chainId) const;
    // A client of the Ulvar chain at `rpc`; asks nothing. SwapError "invalid RPC URL" for a text
    // that is no web address.
    std::shared_ptr<EVMClient> ulvarClient(const std::string& rpc) const;

    // The engine's wait between polls and retries. By default a wait on the clock that ends early,
    // without an error, when the caller's task is cancelled: the loop around it checks its own
    // token. A replacement serves from the next wait on.
    using Delay = std::function<void(double seconds)>;
    void delay(double seconds) const;
    void setDelay(Delay delay);

private:
    SwapEndpoints endpoints_;
    std::shared_ptr<URLSession> session_;
    const Clock& clock_;
    std::shared_ptr<WalletStorage> storage_;
    std::shared_ptr<SwapBackendClient> backend_;
    std::shared_ptr<UlvarBackendAuth> auth_;
    HTTPClient debridgeHTTP_;
    HTTPClient ulvarHTTP_;
    mutable std::mutex delayLock_;
    Delay delay_;
};

} // namespace kovra
