#include "Backend/VantriClient.hpp"

#include "Encoding/TextCase.hpp"

namespace kovra {

VantriClient::VantriClient(std::string origin, std::shared_ptr<URLSession> session,
                           std::shared_ptr<VantriSessionStore> sessions, ReconnectProvider reconnect)
    : http_(std::move(origin), std::move(session), {}, timeoutSeconds),
      sessions_(sessions ? std::move(sessions) : std::make_shared<MemoryVantriSessions>()),
      reconnect_(std::move(reconnect))
{
}

std::optional<std::string> VantriClient::wallet() const
{
    std::lock_guard lock(mutex_);
    return wallet_;
}

void VantriClient::selectWallet(std::optional<std::string> wallet)
{
    std::lock_guard lock(mutex_);
    wallet_ = std::move(wallet);
}

void VantriClient::platformTouch(std::string_view wallet, std::string_view appVersion) noexcept
{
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
