/*
 * Captures the portal session and public key when called, so that a worker can choose the wallet
 * without touching the host.
 */
#include "Views/Portal/PortalHost.hpp"

#include "Vantri/VantriError.hpp"
#include "Vantri/VantriPortal.hpp"

namespace kovra {

std::function<std::string()> PortalHost::portalWallet() const
{
    return [portal = portal(), active = publicKey()] {
        if (!portal) throw VantriError(0, std::nullopt, std::string(VantriPortalSession::lockedWallet));
        return portal->choose(active).address;
    };
}

} // namespace kovra
