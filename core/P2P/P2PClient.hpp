#pragma once
// The peer-to-peer market's API client. It starts with no signed-in session; building it sends
// nothing.
#include <memory>
#include <string>

#include "Base/Clock.hpp"
#include "Network/HTTPClient.hpp"

namespace kovra {

class P2PClient {
public:
    // The clock must outlive the client.
    P2PClient(std::string baseURL, std::shared_ptr<URLSession> session, const Clock& clock = Clock::system());
    P2PClient(const P2PClient&) = delete;
    P2PClient& operator=(const P2PClient&) = delete;

    const std::string& baseURL() const noexcept { return http_.baseURL(); }

private:
    HTTPClient http_;
    const Clock& clock_;
};

} // namespace kovra
