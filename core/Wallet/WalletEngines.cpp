#include "Wallet/WalletEngines.hpp"

#include "Wallet/EVMWalletEngine.hpp"

namespace kovra::WalletEngines {

std::shared_ptr<WalletEngine> make(std::string_view type, std::shared_ptr<WalletStorage> storage, std::string publicKey,
                                   std::string chainId, std::shared_ptr<URLSession> session,
                                   std::shared_ptr<PriceCache> prices)
{
    (void)storage, (void)publicKey, (void)chainId, (void)session, (void)prices;
    if (type == "EVM")
        return std::make_shared<EVMWalletEngine>(EVMWallet(std::move(storage), std::move(publicKey), chainId, std::move(session),
                                                           std::move(prices)));
    if (type == "Ulvar") {
        // UlvarWallet over the catalogue's "Ulvar" list. Not built yet either.
        return nullptr;
    }
    if (type == "NON-EVM") {
        // SolanaWallet over the catalogue's "NON-EVM" list, without an RPC override. Not built yet.
        return nullptr;
    }
    return nullptr;
}

std::size_t networkIndex(const JsonArray& chains, std::string_view chainId)
{
    for (std::size_t i = 0; i < chains.size(); ++i)
        if (WalletEngine::chainIdText(chains[i].find("chainId")) == chainId) return i;
    return 0;
}

} // namespace kovra::WalletEngines
