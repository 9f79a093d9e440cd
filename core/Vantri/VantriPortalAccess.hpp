#pragma once
// The portal wallet's choice and sign-in as the portal's screens use them. The session, which picks
// the wallet from its stored accounts and signs in for it, stays inside: a screen names its wallet
// by address and holds neither the session nor a key. The service hub builds one over the
// application's session; tests build their own. Calls block: run them on workers. The errors are
// those of the VantriPortalSession functions each one names; a session that is gone counts as a
// locked one.
#include <memory>
#include <optional>
#include <string>

#include "Vantri/VantriPortalSession.hpp"

namespace kovra {

class AuthSession;
class VantriClient;

class VantriPortalAccess {
public:
    explicit VantriPortalAccess(std::weak_ptr<const AuthSession> session) : session_(std::move(session)) {}

    // resolveEvmWallet over the session's stored lists, whatever the lock state; none without them.
    std::optional<VantriPortalSession::Wallet> resolve(const std::optional<std::string>& preferred) const;
    // portalWallet and portalAccount.
    VantriPortalSession::Wallet wallet(const std::optional<std::string>& preferred) const;
    VantriPortalSession::PortalAccount account(const std::optional<std::string>& preferred) const;
    // ensure for the preferred wallet, and for an account that account() gave.
    VantriPortalSession::Result ensure(VantriClient& client, const std::optional<std::string>& preferred,
                                       const VantriPortalSession::Chosen& chosen = {}) const;
    VantriPortalSession::Result ensure(VantriClient& client, const VantriPortalSession::PortalAccount& account,
                                       const VantriPortalSession::Chosen& chosen = {}) const;

private:
    // The session; VantriError {0, lockedWallet} once it is gone.
    std::shared_ptr<const AuthSession> held() const;

    std::weak_ptr<const AuthSession> session_;
};

} // namespace kovra
