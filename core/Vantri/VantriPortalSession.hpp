#pragma once
// A signed-in and access-checked portal session for one EVM account of the wallet: which account
// signs in, whether its stored session is still good, and the sign-in with a personal-message
// signature made with the account's key, only while the wallet's session is unlocked. Keeps no
// state; the effects land on the client and its session store. Calls block; run them on worker
// threads. Several may run at once on one client, each for its own wallet.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Accounts/WalletAccount.hpp"
#include "Encoding/Json.hpp"
#include "Vantri/VantriClient.hpp"

namespace kovra {
class AccountSigner;
class AuthSession;
}

namespace kovra::VantriPortalSession {

struct Wallet {
    std::string address; // the account's public key as stored
    bool operator==(const Wallet&) const = default;
};

struct Result {
    JsonObject access;                    // the access-status payload (empty when not an object)
    std::optional<JsonObject> profile;    // none when the profile could not be read
    Wallet wallet;                        // the account used
    std::optional<JsonObject> connectResult; // the connect payload when this call signed in
};

// Why a stored session gave no profile.
enum class ProfileProblem {
    none,        // the profile is there
    noSession,   // no token stored: nothing was asked
    signedOut,   // the portal refused the token (401/403) or it belongs to another wallet: cleared
    unavailable, // the portal could not be reached or failed: the token is kept
};

struct ProfileCheck {
    std::optional<JsonObject> profile;
    ProfileProblem problem = ProfileProblem::none;
    std::string reason; // for unavailable: the failure's text
};

inline constexpr std::string_view noEvmWallet = "No EVM wallet found.";
// A sign-in asked for while the wallet is locked.
inline constexpr std::string_view lockedWallet = "Unlock your wallet to sign in to Vantri.";

// "Wallet is not on the whitelist. Email <operator> to request access."
std::string deniedMessage();

// The first that qualifies: the EVM account with a key whose address is the preferred one
// (WalletAddress::same), the active account when it is an EVM account with an address
// and a key, the first EVM account with both. None without account lists.
std::optional<Wallet> resolveEvmWallet(const std::optional<Wallets>& wallets,
                                       const std::optional<std::string>& preferred);

// Asks for the wallet's profile with the token stored for it. Only a refused
// token or a profile of another wallet clears the stored session; a transport or server failure
// keeps it and says why no profile came back. Throws only the session store's error, when the
// stored sessions cannot be read.
ProfileCheck validatedProfile(VantriClient& client, const std::string& wallet);

// The sign-in signer of the account: its address, and a personal-message signature that the
// session makes with the account's key (lent inside core, never held here) only while it is
// unlocked, checked at each signature: VantriError {0, lockedWallet} otherwise, and once the session
// is gone; {0, the session's sentence} when it refuses the account (no stored account has that
// address, or its stored key is of another).
VantriClient::Signer signer(const Wallet& wallet, std::weak_ptr<const AuthSession> session);

// The reconnect provider of the application's client: the signer of the refused request's wallet
// (as resolveEvmWallet picks it from the session's accounts, that wallet preferred), or none while
// the session is not unlocked, is gone, or holds no usable key for such an account.
VantriClient::ReconnectProvider reconnectProvider(std::weak_ptr<const AuthSession> session);

// Told the chosen account's address and whether a session is stored for it, before any request.
using Chosen = std::function<void(const std::string& address, bool hasSession)>;

// The account the portal session is for: resolveEvmWallet over the session's accounts. Throws
// VantriError {0, lockedWallet} while the session is not unlocked (without reading the accounts)
// and {0, noEvmWallet} without an account.
Wallet portalWallet(const AuthSession& session, const std::optional<std::string>& preferred);

// portalWallet with a signer over the very lists it read (AuthSession::signerOver, refusing once
// the session locks): the choice and a sign-in that follows read the accounts once.
struct PortalAccount {
    Wallet wallet;
    std::shared_ptr<const AccountSigner> keys;
};
PortalAccount portalAccount(const AuthSession& session, const std::optional<std::string>& preferred);

// The session of the account, access checked: the stored one when the portal still knows it for
// this wallet, else a new sign-in on "bsc" signed by the session. Throws VantriError
// {0, lockedWallet} while the session is not unlocked (before sending anything; a lock that comes
// later stops the signature), {0, the session's sentence} when it refuses the account (before the
// signature), the whitelist denial {403, "wallet_not_approved", deniedMessage()} after calling the
// client's hook, and the client's own errors (the session store's among them).
Result ensure(VantriClient& client, const std::shared_ptr<const AuthSession>& session, const Wallet& wallet,
              const Chosen& chosen = {});
// The same for the account of portalAccount, its key lent by the account's own signer.
Result ensure(VantriClient& client, const std::shared_ptr<const AuthSession>& session, const PortalAccount& account,
              const Chosen& chosen = {});
// The same for portalAccount(session, preferred), with its errors.
Result ensure(VantriClient& client, const std::shared_ptr<const AuthSession>& session,
              const std::optional<std::string>& preferred, const Chosen& chosen = {});

} // namespace kovra::VantriPortalSession
