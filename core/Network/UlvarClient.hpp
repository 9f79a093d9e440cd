#pragma once
// The Ulvar node's own JSON-RPC: account state reads and locally signed stake transfers. Nothing is
// ever submitted to the node from here; the caller posts the signed transfer where it belongs.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Base/Bytes.hpp"
#include "Network/JSONRPCClient.hpp"
#include "Network/URLSession.hpp"
#include "Signing/Ulvar.hpp"

namespace kovra {

class UlvarClient {
public:
    struct AccountState {
        std::string balance = "0";                   // base units as the node wrote them
        std::optional<std::string> balanceFormatted; // only when the node sent it as text
        uint64_t nonce = 0;                          // 0 when the node's value does not read
        bool operator==(const AccountState&) const = default;
    };

    UlvarClient(std::string rpcURL, std::shared_ptr<URLSession> session);

    JSONRPCClient& rpc() noexcept { return rpc_; }

    // Throws RPCError (badResponse "ulvar_getAccountState" for a result of the wrong shape) or
    // TransportError, as the transport gives them.
    AccountState accountState(std::string_view address);

    // Signs a transfer of `amount` whole coins with the next nonce of the sender. Throws
    // Secp256k1::KeyError (before any request), the error of a failed state read (nothing is
    // signed then) or Ulvar::UlvarError.
    Ulvar::SignedTransfer signStakeTransfer(BytesView privateKey, std::string_view recipient,
                                            std::string_view amount);

private:
    JSONRPCClient rpc_;
};

} // namespace kovra
