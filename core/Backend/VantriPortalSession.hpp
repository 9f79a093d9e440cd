#pragma once
// Which account signs in to the portal.
#include <optional>
#include <string>
#include <string_view>

#include "Accounts/WalletAccount.hpp"

namespace kovra::VantriPortalSession {

struct Wallet {
    std::string address;     // the account's public key as stored
    SecretString privateKey; // as stored: hex, with or without "0x"
    bool operator==(const Wallet&) const = default;
};

// The first that qualifies: the EVM account with a key whose address matches the preferred one
// (both trimmed and lower-cased), the active account when it is an EVM account with an address
// and a key, the first EVM account with both. None without account lists.
std::optional<Wallet> resolveEvmWallet(const std::optional<Wallets>& wallets,
                                       const std::optional<std::string>& preferred);

} // namespace kovra::VantriPortalSession
