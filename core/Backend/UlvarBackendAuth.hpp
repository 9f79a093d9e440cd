#pragma once
// The maker backend's bearer tokens, one per wallet (keyed by the lower-cased address), cached
// under a lock. One instance serves the swap engine and the Tesmo client, so both share one
// sign-in. Building it sends nothing.
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "Base/Clock.hpp"
#include "Network/HTTPClient.hpp"

namespace kovra {

class UlvarBackendAuth {
public:
    static constexpr double timeoutSeconds = 30;

    // The clock must outlive the object.
    UlvarBackendAuth(std::string origin, std::shared_ptr<URLSession> session, const Clock& clock = Clock::system());
    UlvarBackendAuth(const UlvarBackendAuth&) = delete;
    UlvarBackendAuth& operator=(const UlvarBackendAuth&) = delete;

    const std::string& origin() const noexcept { return http_.baseURL(); }

    // Forgets the cached token of the address (any letter case).
    void clear(std::string_view address);

private:
    struct Entry {
        std::string token;
        Clock::WallTime expiresAt;
    };

    HTTPClient http_;
    const Clock& now_;
    std::mutex lock_;
    std::map<std::string, Entry, std::less<>> cache_;
};

} // namespace kovra
