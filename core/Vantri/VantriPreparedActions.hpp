#pragma once
// Portal actions that need a transaction from the wallet (a deposit refund, for one). The portal
// answers the action with a transaction request; the runner checks it (the vault's chain on the
// bundle's allow-list, its RPC address secure, the target an address, the gas within the bundle's
// cap, the key that of the client's wallet), has the person confirm the decoded transaction,
// signs and sends it on the vault's chain, waits for it to be mined and reports its hash to the
// same action.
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

// What the bundle settings allow prepared actions. Missing or malformed settings allow nothing.
struct PreparedActionLimits {
    static constexpr std::string_view chainIdsSetting = "vantriVaultChainIds"; // [56, …]
    static constexpr std::string_view gasCapSetting = "vantriVaultGasCap";     // a whole number

    std::set<uint64_t> chainIds;
    uint64_t gasCap = 0;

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
    // the wallet must be funded first), VantriError for a refused transaction or key, the chain's
    // RPCError and EthersErrors::Reverted for a mined transaction that failed.
    PreparedActionResult executePreparedAction(const std::string& path, const JsonObject& payload, BytesView privateKey,
                                               const Confirm& confirm);
    // The refund of a deposit as a prepared action with an empty payload.
    PreparedActionResult refundDepositWithWallet(const std::string& id, BytesView privateKey, const Confirm& confirm);

    // A prepared request's "gas": a number's floor (negative: 0), a text read as "0x" hex or as a
    // decimal number, anything else (and an empty or unreadable text) the default.
    static UIntBytes gasLimit(const Json* value);
    // The key under which an action's transaction is kept: one per wallet, path and payload.
    static std::string actionKey(std::string_view wallet, std::string_view path, const JsonObject& payload);

private:
    // The vault's chain from the portal's vault configuration, once its address and chain pass.
    std::shared_ptr<EVMClient> connectVault();
    PreparedActionResult prepareAndSend(const std::string& key, const std::string& from, const std::string& path,
                                        const JsonObject& payload, BytesView privateKey, const Confirm& confirm);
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
