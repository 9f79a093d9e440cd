/*
 * Passes each call of the market pages on to the shell state or the service hub at the moment it
 * is made, so no answer is kept here that could go stale. The shell's change signal is repeated as
 * the host's own.
 */
#include "Views/Market/AppMarketHost.hpp"

#include "App/ServiceHub.hpp"
#include "App/ShellState.hpp"

namespace kovra {

AppMarketHost::AppMarketHost(AppParts parts, QObject* parent) : MarketHost(parent), parts_(parts)
{
    connect(&parts_.shell, &ShellState::stateChanged, this, &MarketHost::stateChanged);
}

AuthSession::State AppMarketHost::state() const { return parts_.shell.state(); }
void AppMarketHost::go(const QString& path) { parts_.shell.go(path, false, {}); }
void AppMarketHost::goWith(const QString& path, const QVariantMap& state) { parts_.shell.go(path, false, state); }
QString AppMarketHost::path() const { return parts_.shell.path(); }
QVariantMap AppMarketHost::routeState() const { return parts_.shell.routeState(); }
std::shared_ptr<P2PService> AppMarketHost::p2p() const { return parts_.hub.p2p(); }

} // namespace kovra
