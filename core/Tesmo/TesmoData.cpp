#include "Tesmo/TesmoData.hpp"

namespace kovra::TesmoData {
namespace {

bool hasKeys(const WalletAccount& account)
{
    return !account.publicKey.empty() && !account.privateKey.empty();
}

std::optional<WalletAccount> firstWithKeys(const std::vector<WalletAccount>& list)
{
    for (const auto& account : list)
        if (hasKeys(account)) return account;
    return std::nullopt;
}

} // namespace

std::optional<WalletAccount> authAccount(const std::optional<Wallets>& wallets)
{
    if (!wallets) return std::nullopt;
    if (wallets->ACTIVE && wallets->ACTIVE->type == "EVM" && hasKeys(*wallets->ACTIVE)) return wallets->ACTIVE;
    return firstWithKeys(wallets->EVM);
}

std::optional<WalletAccount> stakeAccount(const std::optional<Wallets>& wallets)
{
    if (!wallets) return std::nullopt;
    if (wallets->ACTIVE && hasKeys(*wallets->ACTIVE)) return wallets->ACTIVE;
    if (auto ulvar = firstWithKeys(wallets->Ulvar)) return ulvar;
    return firstWithKeys(wallets->EVM);
}

} // namespace kovra::TesmoData
