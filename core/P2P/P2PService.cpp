#include "P2P/P2PService.hpp"

namespace kovra {

P2PService::P2PService(std::shared_ptr<P2PClient> client, std::shared_ptr<P2PPayment::Store> store,
                       std::shared_ptr<JSONRPCClient> rpc, WalletsProvider wallets)
    : client_(std::move(client)), store_(std::move(store)), rpc_(std::move(rpc)), wallets_(std::move(wallets))
{
}

} // namespace kovra
