#pragma once
// The maker backend's bearer tokens, one per wallet (keyed by the lower-cased address), cached
// under a lock. One instance serves the swap engine and the Tesmo client, so both share one
// sign-in. Building it sends nothing.
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "Base/Bytes.hpp"
#include "Base/Clock.hpp"
#include "Network/HTTPClient.hpp"

namespace kovra {

class AccountSigner;

class UlvarBackendAuth {
public:
    static constexpr std::chrono::seconds tokenLifetime{82'800};
    static constexpr std::string_view signInPath = "api/v1/profile/ulvar_authProfileDetails";
    static constexpr std::string_view messagePrefix = "Ulvar Wallet Auth: ";

    // The clock must outlive the object.
    UlvarBackendAuth(std::string origin, std::shared_ptr<URLSession> session, const Clock& clock = Clock::system());
    UlvarBackendAuth(const UlvarBackendAuth&) = delete;
    UlvarBackendAuth& operator=(const UlvarBackendAuth&) = delete;

    const std::string& origin() const noexcept { return http_.baseURL(); }

    // The wallet's bearer token: the cached one while it lives, else a new sign-in with a
    // personal-message signature made by `signer` for the address. None for any failure (the
    // signer refused, the request failed, the answer held no token); a failure leaves the cache
    // alone. The lock is never held across the signing or the request. Never throws.
    std::optional<SecretString> token(std::string_view address, const AccountSigner& signer);

    // Forgets the cached token of the address (any letter case).
    void clear(std::string_view address);

    // The token of a sign-in answer: `data.token` when `data` is an object holding a text
    // `token` (even an empty one), else the top-level text `token`.
    static std::optional<std::string> tokenIn(const Json& answer);

private:
    struct Entry {
        SecretString token;
        Clock::WallTime expiresAt;
    };

    HTTPClient http_;
    const Clock& now_;
    std::mutex lock_;
    std::map<std::string, Entry, std::less<>> cache_;
};

} // namespace kovra
