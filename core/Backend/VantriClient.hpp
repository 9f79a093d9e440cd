#pragma once
// The portal's REST client: an HTTP client on the portal origin (no default headers, 30 s idle
// timeout), the store of session tokens and the wallet currently selected. When a stored session
// is no longer accepted, the client asks its reconnect provider for an address and a signer to
// sign in again. Creating it sends nothing. Safe from any thread.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <string_view>

#include "Backend/VantriSessionStore.hpp"
#include "Network/HTTPClient.hpp"

namespace kovra {

class VantriClient {
public:
    // Signs a message text; throws the signer's error.
    using Sign = std::function<std::string(const std::string& message)>;
    struct Signer {
        std::string address;
        Sign sign;
    };
    // Gives none when no account can sign in; never throws.
    using ReconnectProvider = std::function<std::optional<Signer>()>;

    static constexpr double timeoutSeconds = 30;

    // Without a session store the tokens live in memory only.
    VantriClient(std::string origin, std::shared_ptr<URLSession> session,
                 std::shared_ptr<VantriSessionStore> sessions = nullptr, ReconnectProvider reconnect = {});
    VantriClient(const VantriClient&) = delete;
    VantriClient& operator=(const VantriClient&) = delete;

    const std::string& origin() const noexcept { return http_.baseURL(); }
    VantriSessionStore& sessions() const noexcept { return *sessions_; }
    const ReconnectProvider& reconnect() const noexcept { return reconnect_; }

    // The wallet address currently selected, or none.
    std::optional<std::string> wallet() const;
    void selectWallet(std::optional<std::string> wallet);

    // Tells the portal this wallet is used in the desktop application, with its version. Blocks;
    // never fails: every transport, HTTP or server error is swallowed and the answer is not read.
    void platformTouch(std::string_view wallet, std::string_view appVersion) noexcept;

private:
    HTTPClient http_;
    std::shared_ptr<VantriSessionStore> sessions_;
    ReconnectProvider reconnect_;
    mutable std::mutex mutex_;
    std::optional<std::string> wallet_;
};

} // namespace kovra
