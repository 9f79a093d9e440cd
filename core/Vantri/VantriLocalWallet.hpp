#pragma once
// The deposit engine's in-app signer: one per deposit run, for the run's account, signing through
// the session's AccountSigner (the key is lent per signature and never held here). It has a
// current chain, an RPC address per chain, one EVMClient per chain made on first use, and keeps
// per chain the nonce after its last send, so an approval followed at once by the deposit never
// reuses a nonce while the node's pending count lags.
//
// Before it signs it refuses a recipient that is not a 20-byte non-zero address, a missing or
// other sender, call data that is not strict "0x" hex, a gas limit or fee per gas above the
// ceilings, and a node whose "eth_chainId" is not the chain. A send whose answer was lost is
// checked with the node by its hash: the signer never reports a broadcast as failed.
//
// Blocking; one run's worker uses it, one operation at a time (a lock guards its maps anyway).
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "Base/Error.hpp"
#include "Encoding/BigUInt.hpp"
#include "Encoding/Json.hpp"
#include "Encoding/UIntBytes.hpp"
#include "Network/EVMClient.hpp"
#include "Signing/AccountSigner.hpp"
#include "Vantri/VantriNetworkFee.hpp"

namespace kovra::VantriNewPosition {

// A transaction as a browser-wallet provider takes it.
struct TxParams {
    std::optional<std::string> data;     // "0x" and hex digits
    std::optional<std::string> from;     // the sender the caller expects
    std::optional<std::string> gas;      // gas limit, "0x" hex or decimal digits
    std::optional<std::string> gasPrice; // legacy gas price, same forms
    std::string to;
    std::optional<Json> value; // wei: a number, a decimal text or a "0x" quantity
    // "to", then "data", "from", "gas", "gasPrice" and "value" when present, unchanged.
    Json json() const;
};

// The signer's error for chains: code 4902 for a chain it has no endpoint for.
class ChainError : public Error {
public:
    ChainError(std::optional<int64_t> errorCode, std::string message) : Error(std::move(message)), code(errorCode) {}
    std::optional<int64_t> code;
};

// A token whose allowance or balance a flow reads; isNative stands for the chain's coin.
struct TokenCfg {
    std::string address;
    bool isNative = false;
};

using RpcTable = std::map<int64_t, std::string>;

// "0x" and 40 hex digits, not all zero: the only recipients, spenders and custodians signed for.
bool isPayableAddress(std::string_view text);

// The bundle settings' EVM RPC table without Avalanche C-Chain (43114): the run's defaults.
const RpcTable& defaultRpcs();
// The Ulvar network's chain id ("0x" lower-case hex) → its RPC address, from the bundle settings;
// empty while they name none.
const std::map<std::string, std::string, std::less<>>& addChainRpc();
// 2^256 − 1, the amount of an unlimited approval.
const BigUInt& maxUint();
// The defaults plus each intake chain's "rpc_url", only for a chain that has no endpoint of its
// own and only to an https address (http to a loopback host): a portal answer never redirects a
// chain the application already knows. Ids that are not positive integers and other schemes are
// skipped; later entries win over earlier ones.
RpcTable rpcMap(const JsonArray& intakeChains, const RpcTable& defaults);

// Ceilings a transaction is refused above, from the bundle settings "depositGasLimitCap" (gas) and
// "depositMaxFeePerGas" (wei, decimal text); generous by default.
struct SendLimits {
    UIntBytes gasLimit;
    UIntBytes feePerGas;
    static SendLimits fromSettings();
};

class LocalWallet {
public:
    // Throws Failure "invalid private key" when the signer holds no key for the address.
    LocalWallet(std::shared_ptr<const AccountSigner> signer, const std::string& address, int64_t initialChainId,
                RpcTable rpcs, std::shared_ptr<URLSession> session, SendLimits limits = SendLimits::fromSettings());
    LocalWallet(const LocalWallet&) = delete;
    LocalWallet& operator=(const LocalWallet&) = delete;

    const std::string& address() const noexcept { return address_; } // EIP-55
    int64_t currentChainId() const;
    std::string chainIdHex() const; // "0x" and lower-case hex

    // The chain's client, made on first use; ChainError 4902 without a usable endpoint.
    std::shared_ptr<EVMClient> client(int64_t chainId);
    // Makes the chain current; ChainError 4902 (and no change) without an endpoint.
    void switchChain(int64_t chainId);
    // Adds the endpoint unless the chain has one (an existing one is kept), then switches.
    void addChain(int64_t chainId, const std::optional<std::string>& rpcUrl);
    // A JSON-RPC call on the current chain.
    Json send(std::string_view method, JsonArray params);
    // The fee the transaction would be signed with now on the current chain (the node's gas
    // estimate unless a limit is given, and its current fees), after the same checks as a send.
    NetworkFee estimateFee(const TxParams& transaction);
    // Signs and sends on the current chain; gives the transaction's hash. The node's refusals and
    // every check above throw before or instead of a send; once the signed transaction may have
    // reached the node, its hash is given (pending), never an error. `beforeSigning` sees the fee
    // about to be signed and may throw to stop before anything is signed.
    std::string sendTransaction(const TxParams& transaction,
                                const std::function<void(const NetworkFee&)>& beforeSigning = {});

    static ChainError unknownChain(int64_t chainId);

private:
    void checkParams(const TxParams& transaction) const;
    // The client of a chain whose node has said it is that chain.
    std::shared_ptr<EVMClient> verifiedClient(int64_t chainId);

    std::shared_ptr<const AccountSigner> signer_;
    std::string address_;
    std::shared_ptr<URLSession> session_;
    SendLimits limits_;

    mutable std::mutex mutex_;
    RpcTable rpcs_;
    std::map<int64_t, std::shared_ptr<EVMClient>> clients_;
    std::set<int64_t> verified_;
    std::map<int64_t, uint64_t> nextNonce_;
    int64_t currentChainId_;
};

} // namespace kovra::VantriNewPosition
