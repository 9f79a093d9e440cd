#pragma once
// What makes two accounts the same account: the list their type is kept in, and the public key.
// One key gives an EVM and a Ulvar account the same address, so the public key alone would
// confuse the two.
#include <string_view>

#include "Accounts/WalletAccount.hpp"

namespace kovra::AccountIdentity {

// The list an account of the type is kept in: "EVM", "Ulvar", else "NON-EVM".
constexpr std::string_view listOf(std::string_view type)
{
    return type == AccountTypes::EVM || type == AccountTypes::Ulvar ? type : AccountTypes::nonEVM;
}

constexpr bool same(std::string_view typeA, std::string_view publicKeyA, std::string_view typeB, std::string_view publicKeyB)
{
    return publicKeyA == publicKeyB && listOf(typeA) == listOf(typeB);
}

} // namespace kovra::AccountIdentity
