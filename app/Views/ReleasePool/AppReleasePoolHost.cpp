/*
 * Lends the release pool the application's shell and service hub: state and navigation pass to the
 * shell, the client comes from the hub.
 */
#include "Views/ReleasePool/AppReleasePoolHost.hpp"

#include "App/ServiceHub.hpp"
#include "App/ShellState.hpp"

namespace kovra {

AppReleasePoolHost::AppReleasePoolHost(AppParts parts, QObject* parent) : ReleasePoolHost(parent), parts_(parts)
{
    // Relayed signal to signal, so listeners need only know the host.
    connect(&parts_.shell, &ShellState::stateChanged, this, &ReleasePoolHost::stateChanged);
}

AuthSession::State AppReleasePoolHost::state() const { return parts_.shell.state(); }
void AppReleasePoolHost::go(const QString& path) { parts_.shell.go(path, false, {}); }
std::shared_ptr<TesmoClient> AppReleasePoolHost::tesmo() const { return parts_.hub.tesmo(); }

} // namespace kovra
