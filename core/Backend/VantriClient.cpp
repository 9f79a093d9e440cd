#include "Backend/VantriClient.hpp"

namespace kovra {

VantriClient::VantriClient(std::string origin, std::shared_ptr<URLSession> session,
                           std::shared_ptr<VantriSessionStore> sessions, ReconnectProvider reconnect)
    : http_(std::move(origin), std::move(session), {}, timeoutSeconds), sessions_(std::move(sessions)),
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

} // namespace kovra
