#pragma once
// A signed-in and access-checked portal session for one EVM account of the wallet: which account
// signs in, whether its stored session is still good, and the sign-in with a personal-message
// signature the signer makes for the account. Keeps no state; the effects land on the client and its
// session store. Calls block; run them on worker threads. Several may run at once on one client,
// each for its own wallet.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "Accounts/WalletAccount.hpp"
#include "Encoding/Json.hpp"
#include "Signing/AccountSigner.hpp"
#include "Vantri/VantriClient.hpp"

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

// "Wallet is not on the whitelist. Email <operator> to request access."
std::string deniedMessage();

// The first that qualifies: the EVM account with a key whose address is the preferred one
// (WalletAddress::same), the active account when it is an EVM account with an address
// and a key, the first EVM account with both. None without account lists.
std::optional<Wallet> resolveEvmWallet(const std::optional<Wallets>& wallets,
                                       const std::optional<std::string>& preferred);

// Selects the wallet on the client and asks for its profile with the stored token. Only a refused
// token or a profile of another wallet clears the stored session; a transport or server failure
// keeps it and says why no profile came back. Throws only the session store's error, when the
// stored sessions cannot be read.
ProfileCheck validatedProfile(VantriClient& client, const std::string& wallet);

// Told the chosen account's address and whether a stored session is held for it, before any request.
using Chosen = std::function<void(const std::string& address, bool hasSession)>;

// The session of the chosen account, access checked: the stored one when the portal still knows
// it for this wallet, else a new sign-in on "bsc" signed by `signer`. Throws VantriError
// {0, noEvmWallet} without an account, {0, the signer's sentence} when the signer refuses the
// account (a stored key of another address, a locked session; before any sign-in request), the
// whitelist denial {403, "wallet_not_approved", deniedMessage()} after calling the client's hook,
// and the client's own errors (the session store's among them).
Result ensure(VantriClient& client, const std::optional<Wallets>& wallets, const std::optional<std::string>& preferred,
              const AccountSigner& signer, const Chosen& chosen = {});

} // namespace kovra::VantriPortalSession
