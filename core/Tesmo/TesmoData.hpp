#pragma once
// The Tesmo programme's readers: which accounts it uses (one signs in to the maker's backend, one
// signs stakes) and how it reads typed number texts.
// "Both keys" means a public key and a private key that are not empty.
#include <optional>
#include <string_view>

#include "Accounts/WalletAccount.hpp"
#include "Encoding/JS.hpp"

namespace kovra::TesmoData {

// The active account when it is an EVM account with both keys, else the first EVM account with
// both keys.
std::optional<WalletAccount> authAccount(const std::optional<Wallets>& wallets);
// The active account when it has both keys, else the first Ulvar account with both, else the
// first EVM account with both.
std::optional<WalletAccount> stakeAccount(const std::optional<Wallets>& wallets);

// ECMAScript parseFloat of a typed or loose number text (see JS::parseFloat, which the other
// services reach from their own floor).
inline double parseFloat(std::string_view text) { return JS::parseFloat(text); }

} // namespace kovra::TesmoData
