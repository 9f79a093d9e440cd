#include "P2P/P2PService.hpp"

#include "Accounts/ChainCatalog.hpp"

namespace kovra {

P2PService::P2PService(std::shared_ptr<P2PClient> client, std::shared_ptr<P2PPayment::Store> store,
                       std::shared_ptr<JSONRPCClient> rpc, WalletsProvider wallets)
    : client_(std::move(client)), store_(std::move(store)), rpc_(std::move(rpc)), wallets_(std::move(wallets))
{
}

std::string P2PService::rpcURL()
{
    const auto& evm = ChainCatalog::chains("EVM");
    if (evm.empty()) return {};
    const Json* rpc = evm.front().find("rpc");
    const std::string* text = rpc ? rpc->string() : nullptr;
    return text ? *text : std::string();
}

} // namespace kovra
