/*
 * Forwards wallet choice and sign-in to the VantriPortalSession functions, keeping nothing but a
 * weak reference to the session. Each call locks that reference anew, so no result is remembered
 * between calls. A session that is gone is met in three ways: resolve returns none, wallet and
 * account throw through held, and both ensures pass a null pointer on.
 */
#include "Vantri/VantriPortalAccess.hpp"

#include "Session/AuthSession.hpp"
#include "Vantri/VantriError.hpp"

namespace kovra {

std::shared_ptr<const AuthSession> VantriPortalAccess::held() const
{
    auto session = session_.lock();
    if (!session) throw VantriError(0, std::nullopt, std::string(VantriPortalSession::lockedWallet));
    return session;
}

std::optional<VantriPortalSession::Wallet> VantriPortalAccess::resolve(const std::optional<std::string>& preferred) const
{
    auto session = session_.lock();
    if (!session) return std::nullopt;
    return VantriPortalSession::resolveEvmWallet(session->accounts().wallets(), preferred);
}

VantriPortalSession::Wallet VantriPortalAccess::wallet(const std::optional<std::string>& preferred) const
{
    // The temporary pointer from held() lives until the full expression ends, which keeps the
    // session alive throughout the call.
    return VantriPortalSession::portalWallet(*held(), preferred);
}

VantriPortalSession::PortalAccount VantriPortalAccess::account(const std::optional<std::string>& preferred) const
{
    return VantriPortalSession::portalAccount(*held(), preferred);
}

VantriPortalSession::Result VantriPortalAccess::ensure(VantriClient& client, const std::optional<std::string>& preferred,
                                                       const VantriPortalSession::Chosen& chosen) const
{
    return VantriPortalSession::ensure(client, session_.lock(), preferred, chosen);
}

VantriPortalSession::Result VantriPortalAccess::ensure(VantriClient& client,
                                                       const VantriPortalSession::PortalAccount& account,
                                                       const VantriPortalSession::Chosen& chosen) const
{
    return VantriPortalSession::ensure(client, session_.lock(), account, chosen);
}

} // namespace kovra
