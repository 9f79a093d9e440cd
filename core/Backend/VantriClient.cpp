/*
 * Reports a wallet's use to the portal in one blocking post whose outcome is dropped.
 */
#include "Backend/VantriClient.hpp"

#include "Encoding/TextCase.hpp"

namespace kovra {

VantriClient::VantriClient(std::string origin, std::shared_ptr<URLSession> session)
    : http_(std::move(origin), std::move(session), {}, 30)
{
}

void VantriClient::platformTouch(std::string_view wallet, std::string_view appVersion) noexcept
{
    // The body is built inside the try as well: an exception leaving a noexcept function would end
    // the process.
    try {
        Json body = Json::emptyObject();
        body.set("wallet_address", TextCase::lower(wallet));
        body.set("app_type", "macos");
        body.set("app_version", std::string(appVersion));
        http_.exchange(HTTPClient::Method::post, "api/v2/portal/platform-touch", {}, body);
    } catch (...) {
    }
}

} // namespace kovra
