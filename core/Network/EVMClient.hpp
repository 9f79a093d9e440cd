#pragma once
// The wallet's one way to an EVM chain's JSON-RPC: nonces, balances, token reads, fee quotes,
// gas estimates, signed sends and receipts. No cache and no retries: every call asks the node
// afresh, and every repetition is the caller's. Calls block (run them off the UI thread); a
// client may be shared by any number of threads.
//
// On the wire addresses go out lower-cased, quantities as minimal "0x" hex, call data as "0x" and
// lower-case hex; reads use "latest".
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Base/Bytes.hpp"
#include "Base/Error.hpp"
#include "Base/Clock.hpp"
#include "Encoding/Json.hpp"
#include "Encoding/UIntBytes.hpp"
#include "Network/JSONRPCClient.hpp"
#include "Signing/Ethereum.hpp"

namespace kovra {

// A transaction would now cost more in fees than the user reviewed: nothing was signed.
class FeeRiseError : public Error {
public:
    static constexpr std::string_view sentence =
        "The network fee has risen above the one you reviewed, so nothing was signed. Review it again to see the new fee.";
    FeeRiseError() : Error(std::string(sentence)) {}
};

class EVMClient final {
public:
    struct FeeData {
        std::optional<UIntBytes> gasPrice;             // absent when "eth_gasPrice" failed
        std::optional<UIntBytes> maxFeePerGas;         // only when the latest block has a base fee
        std::optional<UIntBytes> maxPriorityFeePerGas; // present exactly when maxFeePerGas is
        std::optional<UIntBytes> baseFeePerGas{};      // the latest block's, present exactly when maxFeePerGas is
        bool supportsEIP1559() const noexcept { return maxFeePerGas.has_value(); }
        bool operator==(const FeeData&) const = default;
    };

    struct TokenInfo {
        std::string name;
        std::string symbol;
        int decimals = 0; // 0 to 255
        UIntBytes totalSupply;
        bool operator==(const TokenInfo&) const = default;
    };

    struct Receipt {
        std::string transactionHash;
        uint64_t blockNumber = 0;
        bool succeeded = false; // status "0x1" exactly
        UIntBytes gasUsed;
        std::optional<UIntBytes> effectiveGasPrice;
        bool operator==(const Receipt&) const = default;
    };

    static constexpr uint64_t defaultPriorityFee = 1'000'000'000; // 1 gwei
    // A node's tip is held to three times the block's base fee, or to 50 gwei where that is more
    // (chains whose base fee is tiny or zero, and whose usual tip is a few gwei): a node naming a
    // tip far above what the block asks is not followed.
    static constexpr uint64_t tipBaseMultiple = 3;
    static constexpr uint64_t tipFloor = 50'000'000'000;

    // The most a transaction may cost in fees, as the user reviewed it: nothing dearer is signed.
    struct FeeCeiling {
        std::optional<UIntBytes> total;  // the transaction's reviewed fee: gas limit × price per gas
        std::optional<UIntBytes> perGas; // the most per gas unit the review was priced at
        bool empty() const noexcept { return !total && !perGas; }
    };

    // `clock` times waitForReceipt's deadline and sleeps; it must outlive the client.
    EVMClient(std::string rpcURL, uint64_t chainId, std::shared_ptr<URLSession> session,
              const Clock& clock = Clock::system());
    EVMClient(const EVMClient&) = delete;
    EVMClient& operator=(const EVMClient&) = delete;

    // A client for the chain id the node reports ("eth_chainId").
    static std::shared_ptr<EVMClient> connect(const std::string& rpcURL, std::shared_ptr<URLSession> session,
                                              const Clock& clock = Clock::system());

    JSONRPCClient& rpc() noexcept { return rpc_; }
    uint64_t chainId() const noexcept { return chainId_; }
    // The chain id the node reports ("eth_chainId"); the client's own chainId() is not asked.
    uint64_t nodeChainId();

    // Reads. Failures are RPCError (HTTP, node, shape) or the transport's TransportError.
    uint64_t nonce(std::string_view address, std::string_view tag);
    // Block, gas price and priority fee side by side; only the block request's failure counts.
    FeeData feeData();
    UIntBytes estimateGas(std::string_view from, std::string_view to, const UIntBytes& value, BytesView data,
                          std::optional<uint64_t> nonce, bool sendZeroValue);
    Bytes call(std::string_view to, BytesView data, std::optional<std::string_view> from = std::nullopt);
    UIntBytes balance(std::string_view address);
    TokenInfo tokenInfo(std::string_view token);
    // Throws Ethereum::SigningError(invalidAddress) for an owner that is not 40 hex digits.
    UIntBytes tokenBalance(std::string_view token, std::string_view owner);

    // Gas raised by one fifth, rounded down: the engines' margin on an estimate.
    static UIntBytes withBuffer(const UIntBytes& gas);

    // Sending. A key or address fault fails before any request; node rejections (a JSON-RPC error
    // object) pass as RPCError. Otherwise the signed transaction's own hash, whatever the node
    // answered (another hash is logged, never taken), also when the node may have the transaction
    // but said nothing readable: an HTTP error status, an unreadable answer, or one lost after the
    // request left (Broadcast). A request that never left is the TransportError.
    std::string broadcast(const Ethereum::Transaction& transaction, BytesView privateKey);
    // Every send keeps within a ceiling when one is given: on an EIP-1559 chain the most per gas
    // comes down to what the ceiling allows while the block's base fee and the tip still fit
    // under it; a legacy price above it, or a base fee and tip that no longer fit, throw
    // FeeRiseError before anything is signed.
    // Contract calls: nonce at "pending", the estimate unless a gas limit is given.
    std::string send(BytesView privateKey, std::string_view to, BytesView data, const UIntBytes& value,
                     std::optional<UIntBytes> gasLimit = std::nullopt, const FeeCeiling& ceiling = {});
    // A transfer as sent: its hash, and the nonce it was signed with (a later lookup tells by it a
    // transaction that was replaced from one that still waits).
    struct Sent {
        std::string hash;
        uint64_t nonce = 0;
    };
    // Native-coin transfers: nonce at "pending"; fee data, nonce and estimate all at once.
    Sent sendNative(BytesView privateKey, std::string_view to, const UIntBytes& value, const FeeCeiling& ceiling = {});
    // ERC-20 transfer(to, amount) to the token contract with value 0.
    Sent sendToken(BytesView privateKey, std::string_view token, std::string_view to, const UIntBytes& amount,
                          std::optional<UIntBytes> gasLimit = std::nullopt, std::optional<uint64_t> nonce = std::nullopt,
                          const FeeCeiling& ceiling = {});

    // Receipts. None while the transaction is pending or unknown.
    std::optional<Receipt> receipt(std::string_view hash);
    // The node's receipt object as it is, for readers of more than Receipt holds.
    std::optional<Json> receiptObject(std::string_view hash);
    // The node's transaction object ("eth_getTransactionByHash"); none when it does not know it.
    std::optional<Json> transaction(std::string_view hash);
    static Receipt receipt(const Json& object, std::string_view hash);
    // Polls every `interval` seconds until `timeout` seconds have passed on the client's clock.
    // A status "0x0" throws EthersErrors::Reverted; running out throws RPCError
    // "transaction <hash> not mined after <N>s". Cancellation of the calling thread's token ends
    // the wait with CancelledError.
    Receipt waitForReceipt(std::string_view hash, double timeout, double interval);

private:
    Sent sendCall(BytesView privateKey, const std::string& sender, std::string_view to, const UIntBytes& value,
                         Bytes data, std::optional<UIntBytes> gasLimit, std::optional<uint64_t> nonce,
                         const FeeCeiling& ceiling);
    Json request(std::string_view method, JsonArray params);
    Ethereum::Transaction::Fees chooseFees(const FeeData& fees) const;
    // The fees of a transaction of `gasLimit`, brought within the ceiling (see send()).
    static Ethereum::Transaction::Fees fitWithin(Ethereum::Transaction::Fees fees, const FeeData& data,
                                                 const UIntBytes& gasLimit, const FeeCeiling& ceiling);

    JSONRPCClient rpc_;
    uint64_t chainId_;
    const Clock* clock_;
};

} // namespace kovra
