#pragma once
// Which accounts the Tesmo programme uses: one signs in to the maker's backend, one signs stakes.
// "Both keys" means a public key and a private key that are not empty.
#include <optional>

#include "Accounts/WalletAccount.hpp"

namespace kovra::TesmoData {

// The active account when it is an EVM account with both keys, else the first EVM account with
// both keys.
std::optional<WalletAccount> authAccount(const std::optional<Wallets>& wallets);
// The active account when it has both keys, else the first Ulvar account with both, else the
// first EVM account with both.
std::optional<WalletAccount> stakeAccount(const std::optional<Wallets>& wallets);

} // namespace kovra::TesmoData
