/*
 * Lets market pages navigate only while the wallet is unlocked, and turns a missing or ended
 * market session into a visit to the connect page. The page that asked is stored before that
 * visit, for takeAsker to hand out; a locked wallet stores nothing and stays where it is.
 */
#include "Views/Market/MarketHost.hpp"

#include "P2P/P2PService.hpp"
#include "Views/Market/P2PRules.hpp"

namespace kovra {

void MarketHost::goWhenUnlocked(const QString& path)
{
    if (state() == AuthSession::State::unlocked) go(path);
}

void MarketHost::goWhenUnlocked(const Route& route)
{
    if (state() != AuthSession::State::unlocked) return;
    if (route.state.isEmpty()) go(route.path);
    else goWith(route.path, route.state);
}

void MarketHost::connectFor(Route asker)
{
    if (state() != AuthSession::State::unlocked) return;
    asker_ = std::move(asker);
    go(QStringLiteral("/p2p/connect"));
}

void MarketHost::connectFromHere()
{
    // Both are read before connectFor navigates; afterwards they would describe the connect page.
    connectFor({path(), routeState()});
}

std::shared_ptr<P2PService> MarketHost::connectedService(MarketHost* host)
{
    std::shared_ptr<P2PService> service = host ? host->p2p() : nullptr;
    if (service && service->client().session()) return service;
    if (host) host->connectFromHere();
    return nullptr;
}

std::optional<QString> MarketHost::failureMessage(MarketHost* host, const std::exception_ptr& failure)
{
    const P2PError error = p2pError(failure);
    if (!error.isAuthError()) return QString::fromStdString(error.message());
    if (host) host->connectFromHere();
    return std::nullopt;
}

} // namespace kovra
