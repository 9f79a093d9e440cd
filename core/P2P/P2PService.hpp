#pragma once
// The peer-to-peer market service: the market client, the store of pending payments, the Ulvar
// mainnet node that carries Tolk payments, and where the account lists come from. Building it
// sends nothing.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Accounts/WalletAccount.hpp"
#include "Network/JSONRPCClient.hpp"
#include "P2P/P2PClient.hpp"
#include "Storage/P2PPayment.hpp"

namespace kovra {

class P2PService {
public:
    // Gives the stored account lists, or none.
    using WalletsProvider = std::function<std::optional<Wallets>()>;

    P2PService(std::shared_ptr<P2PClient> client, std::shared_ptr<P2PPayment::Store> store,
               std::shared_ptr<JSONRPCClient> rpc, WalletsProvider wallets);
    P2PService(const P2PService&) = delete;
    P2PService& operator=(const P2PService&) = delete;

    // The Ulvar mainnet JSON-RPC endpoint that carries Tolk payments: the catalogue's Ulvar EVM
    // network (the EVM list's first record, configured by the bundle settings).
    static std::string rpcURL();

    P2PClient& client() const noexcept { return *client_; }
    P2PPayment::Store& store() const noexcept { return *store_; }
    JSONRPCClient& rpc() const noexcept { return *rpc_; }
    std::optional<Wallets> wallets() const { return wallets_ ? wallets_() : std::nullopt; }

private:
    std::shared_ptr<P2PClient> client_;
    std::shared_ptr<P2PPayment::Store> store_;
    std::shared_ptr<JSONRPCClient> rpc_;
    WalletsProvider wallets_;
};

} // namespace kovra
