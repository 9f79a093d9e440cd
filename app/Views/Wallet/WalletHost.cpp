/*
 * Drops the kept balance lists first and emits balancesMoved() last, so a screen that reloads on
 * the signal does not meet the old ones.
 */
#include "Views/Wallet/WalletHost.hpp"

#include "Backend/PortfolioClient.hpp"
#include "Swap/ExtraChainBalances.hpp"
#include "Views/Wallet/WarmTokens.hpp"
#include "Wallet/EVMWallet.hpp"

namespace kovra {

void WalletHost::noteBalancesMoved(const std::string& wallet)
{
    EVMWallet::clearListTokenCache();
    if (auto client = portfolio()) client->clearCache();
    if (auto extra = extraChains()) extra->clearCache();
    warmTokens().forget(wallet);
    emit balancesMoved();
}

} // namespace kovra
