#pragma once
// The Vantri portal's REST client (the part the platform-touch reporter needs).
#include <memory>
#include <string>
#include <string_view>

#include "Network/HTTPClient.hpp"

namespace kovra {

class VantriClient {
public:
    // The portal's web origin (no "/api"), a 30-second idle timeout; sends nothing yet.
    VantriClient(std::string origin, std::shared_ptr<URLSession> session);

    // Tells the portal this wallet is used in the desktop application, with its version. Blocks;
    // never fails: every transport, HTTP or server error is swallowed and the answer is not read.
    void platformTouch(std::string_view wallet, std::string_view appVersion) noexcept;

private:
    HTTPClient http_;
};

} // namespace kovra
