#pragma once
// Portal actions that need a transaction from the wallet (a deposit refund, for one). The portal
// answers the action with a transaction request; the runner checks it against the bundle's
// allow-list before the chain is asked anything (the target one of the portal's vault contracts,
// or a token approval or transfer whose spender or recipient is one; no coin paid by an action
// that pays none in; the gas within the bundle's cap), then reads nonce and fees from the
// wallet's own node for the vault's chain (never an address the portal names), refuses a
// network fee above the chain's bound, has the person confirm the decoded transaction, signs and
// sends it, waits for it to be mined and reports its hash to the same action.
//
// Nothing is signed without that confirmation, and nothing is paid twice: the signed transaction
// is kept (per wallet, action path and payload) before it is sent, until the portal has its hash.
// A later run of the same action finds it and reports it (sending those same bytes again when the
// node lost them) instead of signing anew. Once sent, a transaction is never reported as a
// failure: a send whose answer was lost, a wait that runs out or a report that fails gives its
// hash as pending. A send whose request surely never left fails (Broadcast); its record stays.
//
// Calls block: run them on a worker. The confirmation is called on that worker and may block it
// until the person answers. Safe from any thread; two runs of one action never overlap.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "Base/Bytes.hpp"
#include "Base/Clock.hpp"
#include "Encoding/Json.hpp"
#include "Encoding/UIntBytes.hpp"
#include "Network/URLSession.hpp"
#include "Vantri/PreparedBroadcasts.hpp"
#include "Vantri/PreparedTransaction.hpp"
#include "Vantri/VantriClient.hpp"

namespace kovra {

class EVMClient;

// What the bundle settings allow prepared actions, per chain id:
//   "vantriVaults": {"56": {"contracts": ["0x…", …], "maxFeeWei": "10000000000000000"}},
//   "vantriVaultGasCap": 2000000
// and the wallet's own node of each such chain (its EVM network's RPC in the catalogue). Missing
// or malformed settings allow nothing: one bad entry and the whole list is not trusted.
struct PreparedActionLimits {
    static constexpr std::string_view vaultsSetting = "vantriVaults";
    static constexpr std::string_view gasCapSetting = "vantriVaultGasCap"; // a whole number

    struct Chain {
        std::set<std::string> vaults; // the portal's vault contracts, lower case
        UIntBytes maxFee;             // the most gasLimit × fee cap may be, in wei
        std::string node;             // the wallet's JSON-RPC address for the chain
        bool operator==(const Chain&) const = default;
    };
    std::map<uint64_t, Chain> chains;
    uint64_t gasCap = 0;

    // The limits of a settings object, with the nodes of its network catalogue.
    static PreparedActionLimits from(const Json& settings);
    static PreparedActionLimits fromBundle();
};

struct PreparedActionResult {
    enum class Status {
        answered,  // the portal needed no transaction: `data` is its answer
        declined,  // the person did not confirm: nothing was signed or sent
        completed, // mined and reported: `data` is the portal's answer to the report
        pending,   // sent, not yet mined or not yet reported: `hash`, and `note` says why
    };
    Status status = Status::answered;
    Json data;
    std::optional<std::string> hash;
    std::string note;
};

class VantriPreparedActions {
public:
    // Shown the transaction exactly as it will be signed; true signs it.
    using Confirm = std::function<bool(const PreparedTransaction&)>;
    // Whether the action pays the chain's coin into the vault (a refund pays its processing fee);
    // an action that pays none is refused a transaction with a value.
    enum class Pays { nothing, coin };

    static constexpr double receiptTimeoutSeconds = 120;
    static constexpr double receiptIntervalSeconds = 2;
    static constexpr uint64_t defaultGasLimit = 800000;

    // `clock` times the receipt wait; it must outlive the runner.
    VantriPreparedActions(std::shared_ptr<VantriClient> client, std::shared_ptr<PreparedBroadcasts> broadcasts,
                          PreparedActionLimits limits = PreparedActionLimits::fromBundle(),
                          std::shared_ptr<URLSession> session = URLSession::shared(),
                          const Clock& clock = Clock::system());

    // Runs the action at `path` (below "api/v2/portal/") with the payload, signed by the key of
    // the client's current wallet. Throws the portal's VantriError (code "requires_funding" when
    // the wallet must be funded first), VantriError for a refused transaction, key or node, the
    // chain's RPCError and EthersErrors::Reverted for a mined transaction that failed.
    PreparedActionResult executePreparedAction(const std::string& path, const JsonObject& payload, BytesView privateKey,
                                               const Confirm& confirm, Pays pays = Pays::nothing);
    // The refund of a deposit as a prepared action with an empty payload; it pays the vault's
    // processing fee.
    PreparedActionResult refundDepositWithWallet(const std::string& id, BytesView privateKey, const Confirm& confirm);

    // A prepared request's "gas": a number's floor (negative: 0), a text read as "0x" hex or as a
    // decimal number, anything else (and an empty or unreadable text) the default.
    static UIntBytes gasLimit(const Json* value);
    // The chain on which a request (its target, call data and value) may be signed, by the
    // allow-list: the target is one of the chain's vaults, or the call is a token approval or
    // transfer whose spender or recipient is one; coin goes only to a vault, and only from an
    // action that pays coin in. Throws VantriError with the person's sentence otherwise.
    static uint64_t vaultChain(const PreparedActionLimits& limits, const std::string& to, BytesView data,
                               const UIntBytes& value, Pays pays);
    // The key under which an action's transaction is kept: one per wallet, path and payload.
    static std::string actionKey(std::string_view wallet, std::string_view path, const JsonObject& payload);

private:
    // The wallet's own node of an allowed chain, once it answers for that chain.
    std::shared_ptr<EVMClient> connect(uint64_t chainId);
    PreparedActionResult prepareAndSend(const std::string& key, const std::string& from, const std::string& path,
                                        const JsonObject& payload, BytesView privateKey, const Confirm& confirm,
                                        Pays pays);
    PreparedActionResult resume(const std::string& key, const PreparedBroadcast& record, const JsonObject& payload);
    PreparedActionResult finish(const std::string& key, EVMClient& chain, const PreparedBroadcast& record,
                                const JsonObject& payload);

    std::shared_ptr<VantriClient> client_;
    std::shared_ptr<PreparedBroadcasts> broadcasts_;
    PreparedActionLimits limits_;
    std::shared_ptr<URLSession> session_;
    const Clock* clock_;
    std::mutex mutex_;
    std::set<std::string, std::less<>> running_;
};

} // namespace kovra
