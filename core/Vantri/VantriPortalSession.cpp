#include "Vantri/VantriPortalSession.hpp"

#include "Accounts/WalletAddress.hpp"
#include "Encoding/JS.hpp"
#include "Session/AuthSession.hpp"
#include "Session/SessionError.hpp"
#include "Signing/Ethereum.hpp"
#include "Vantri/VantriEnv.hpp"

namespace kovra::VantriPortalSession {
namespace {

Wallet walletOf(const WalletAccount& account)
{
    return {account.publicKey};
}

bool belongsTo(const Json& profile, const std::string& wallet)
{
    const Json* address = profile.isObject() ? profile.find("wallet_address") : nullptr;
    const std::string text = address && address->string() ? *address->string() : std::string();
    return WalletAddress::same(text, wallet);
}

JsonObject objectOf(const Json& value)
{
    return value.object() ? *value.object() : JsonObject();
}

bool isAdmitted(const JsonObject& access)
{
    const Json* allowed = access.find("allowed");
    return allowed && allowed->isBool() && *allowed->boolean();
}

bool isUnlocked(const std::shared_ptr<const AuthSession>& session)
{
    return session && session->state() == AuthSession::State::unlocked;
}

[[noreturn]] void deny(VantriClient& client, const Wallet& wallet)
{
    client.notifyAccessDenied(WalletAddress::comparable(wallet.address));
    throw VantriError(403, std::string(VantriError::notApprovedCode), deniedMessage());
}

} // namespace

std::string deniedMessage()
{
    return "Wallet is not on the whitelist. Email " + VantriEnv::operatorEmail() + " to request access.";
}

std::optional<Wallet> resolveEvmWallet(const std::optional<Wallets>& wallets, const std::optional<std::string>& preferred)
{
    if (!wallets) return std::nullopt;
    if (preferred) {
        for (const auto& account : wallets->EVM)
            if (!account.privateKey.empty() && WalletAddress::same(*preferred, account.publicKey)) return walletOf(account);
    }
    const auto& active = wallets->ACTIVE;
    if (active && active->type == "EVM" && !active->publicKey.empty() && !active->privateKey.empty())
        return walletOf(*active);
    for (const auto& account : wallets->EVM)
        if (!account.publicKey.empty() && !account.privateKey.empty()) return walletOf(account);
    return std::nullopt;
}

ProfileCheck validatedProfile(VantriClient& shared, const std::string& wallet)
{
    const auto pinned = shared.forWallet(wallet);
    VantriClient& client = *pinned;
    if (!client.isAuthenticated()) return {std::nullopt, ProfileProblem::noSession, {}};
    bool refused = false;
    try {
        Json profile = client.profile();
        if (profile.isObject() && belongsTo(profile, wallet)) return {*profile.object(), ProfileProblem::none, {}};
    } catch (const VantriError& error) {
        // Only the portal's refusal of the token signs the wallet out; anything else (a server
        // failure) says nothing about the session.
        if (error.status() != 401 && error.status() != 403)
            return {std::nullopt, ProfileProblem::unavailable, error.what()};
        refused = true;
    } catch (const std::exception& error) {
        return {std::nullopt, ProfileProblem::unavailable, error.what()};
    }
    try {
        // A refusal answers for the session the refused request carried, the one a sign-in inside
        // the call brought included; one signed in elsewhere since, while the answer was on its
        // way, stays. A profile of another wallet condemns the session stored.
        if (!refused) client.clearSession();
        else if (client.lastSent()) client.clearSession(*client.lastSent());
    } catch (const std::exception&) {
        // The store cannot be written: the token stays until it can.
    }
    return {std::nullopt, ProfileProblem::signedOut, {}};
}

VantriClient::Signer signer(const Wallet& wallet, std::weak_ptr<const AuthSession> session)
{
    return {wallet.address, [address = wallet.address, session = std::move(session)](const std::string& message) {
                // The session may have locked since the signer was made: a locked wallet signs nothing.
                auto held = session.lock();
                if (!isUnlocked(held)) throw VantriError(0, std::nullopt, std::string(lockedWallet));
                try {
                    return held->signMessage(address, message);
                } catch (const SessionError& refusal) {
                    if (!isUnlocked(held)) throw VantriError(0, std::nullopt, std::string(lockedWallet));
                    throw VantriError(0, std::nullopt, refusal.what());
                }
            }};
}

VantriClient::ReconnectProvider reconnectProvider(std::weak_ptr<const AuthSession> session)
{
    return [session = std::move(session)](const std::optional<std::string>& wallet) -> std::optional<VantriClient::Signer> {
        auto held = session.lock();
        if (!isUnlocked(held)) return std::nullopt;
        auto picked = resolveEvmWallet(held->accounts().wallets(), wallet);
        if (!picked || !held->holds(picked->address)) return std::nullopt;
        return signer(*picked, held);
    };
}

Wallet portalWallet(const AuthSession& session, const std::optional<std::string>& preferred)
{
    if (session.state() != AuthSession::State::unlocked) throw VantriError(0, std::nullopt, std::string(lockedWallet));
    auto picked = resolveEvmWallet(session.accounts().wallets(), preferred);
    if (!picked) throw VantriError(0, std::nullopt, std::string(noEvmWallet));
    return std::move(*picked);
}

PortalAccount portalAccount(const AuthSession& session, const std::optional<std::string>& preferred)
{
    if (session.state() != AuthSession::State::unlocked) throw VantriError(0, std::nullopt, std::string(lockedWallet));
    std::optional<Wallets> lists = session.accounts().wallets();
    auto picked = resolveEvmWallet(lists, preferred);
    if (!picked) throw VantriError(0, std::nullopt, std::string(noEvmWallet));
    return {std::move(*picked), session.signerOver(std::move(*lists))};
}

Result ensure(VantriClient& client, const std::shared_ptr<const AuthSession>& session,
              const std::optional<std::string>& preferred, const Chosen& chosen)
{
    if (!session) throw VantriError(0, std::nullopt, std::string(lockedWallet));
    return ensure(client, session, portalAccount(*session, preferred), chosen);
}

namespace {

// Every portal page names the agent as the portal does: the name the profile carries is kept
// beside the wallet's session, where the pages that read no profile find it.
void keepAgentName(VantriClient& client, const std::optional<JsonObject>& profile, const std::string& wallet)
{
    const Json* name = profile ? profile->find("agent_name") : nullptr;
    if (!name || name->isNull()) return;
    const std::string text = JS::string(name);
    try {
        if (client.sessions().agentName(wallet) != text) client.sessions().setAgentName(text, wallet);
    } catch (const std::exception&) {
        // Stored sessions that cannot be read or written keep what they hold.
    }
}

Result ensureWith(VantriClient& shared, const std::shared_ptr<const AuthSession>& session, const Wallet& wallet,
                  const AccountSigner& keys, const Chosen& chosen)
{
    if (!isUnlocked(session)) throw VantriError(0, std::nullopt, std::string(lockedWallet));
    const auto pinned = shared.forWallet(wallet.address);
    VantriClient& client = *pinned;
    if (chosen) chosen(wallet.address, client.isAuthenticated());

    if (client.isAuthenticated()) {
        ProfileCheck check = validatedProfile(client, wallet.address);
        // A session the portal refused, or one of another wallet, is replaced by a sign-in below.
        if (check.problem != ProfileProblem::signedOut) {
            JsonObject access = objectOf(client.accessStatus());
            if (!isAdmitted(access)) deny(client, wallet);
            keepAgentName(client, check.profile, wallet.address);
            return {std::move(access), std::move(check.profile), wallet, std::nullopt};
        }
    }

    // The key is lent for the sign-in (nonce, signature, connect); a refusal comes before any of it,
    // and a lock that comes later stops the signature.
    JsonObject connectResult;
    try {
        connectResult = keys.withEVMKey(wallet.address, [&](BytesView key) {
            return client.signAndConnect(wallet.address, VantriClient::signInChain, [&](const std::string& message) {
                if (!isUnlocked(session)) throw VantriError(0, std::nullopt, std::string(lockedWallet));
                return Ethereum::signMessage(message, key);
            });
        });
    } catch (const SessionError& refusal) {
        if (!isUnlocked(session)) throw VantriError(0, std::nullopt, std::string(lockedWallet));
        throw VantriError(0, std::nullopt, refusal.what());
    }

    std::optional<JsonObject> profile;
    try {
        Json answer = client.profile();
        if (answer.object()) profile = *answer.object();
    } catch (const std::exception&) {
        // Signed in without a profile: the result says so by having none.
    }
    JsonObject access = objectOf(client.accessStatus());
    if (!isAdmitted(access)) deny(client, wallet);
    keepAgentName(client, profile, wallet.address);
    return {std::move(access), std::move(profile), wallet, std::move(connectResult)};
}

} // namespace

Result ensure(VantriClient& client, const std::shared_ptr<const AuthSession>& session, const Wallet& wallet,
              const Chosen& chosen)
{
    if (!session) throw VantriError(0, std::nullopt, std::string(lockedWallet));
    return ensureWith(client, session, wallet, *session, chosen);
}

Result ensure(VantriClient& client, const std::shared_ptr<const AuthSession>& session, const PortalAccount& account,
              const Chosen& chosen)
{
    if (!session || !account.keys) throw VantriError(0, std::nullopt, std::string(lockedWallet));
    return ensureWith(client, session, account.wallet, *account.keys, chosen);
}

} // namespace kovra::VantriPortalSession
