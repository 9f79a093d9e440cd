#pragma once
// The wallet's one way to a Solana node's JSON-RPC: balances, the latest blockhash, account and
// mint reads, message fees, and signed SOL and SPL-token transfers that wait for confirmation.
// No cache and no retries; the confirmation poll is the only repetition. Calls block (run them
// off the UI thread); a client may be shared by any number of threads.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Base/Bytes.hpp"
#include "Base/Clock.hpp"
#include "Network/JSONRPCClient.hpp"
#include "Signing/Solana.hpp"

namespace kovra {

class SolanaClient final {
public:
    struct Blockhash {
        std::string blockhash; // Base58
        uint64_t lastValidBlockHeight = 0;
        bool operator==(const Blockhash&) const = default;
    };

    struct TokenAmount {
        std::string amount; // base units, as the node writes them
        int decimals = 0;
        std::string uiAmountString; // whole tokens; the amount text when the node gives none
        bool operator==(const TokenAmount&) const = default;
    };

    // A broadcast transfer. Once the node has taken it, the wallet must not report it as failed
    // only because the wait for its confirmation ended badly: it is then pending.
    struct Sent {
        std::string signature;
        bool confirmed = false;
        std::string pendingReason; // why the wait ended unconfirmed; empty when confirmed
        // The last block height at which the transaction's blockhash is accepted: once the chain
        // is past it, a transaction that has not landed never will.
        uint64_t lastValidBlockHeight = 0;
        bool operator==(const Sent&) const = default;
    };

    static constexpr double pollInterval = 2; // seconds between confirmation polls of a send
    // The most signatures a node takes in one getSignatureStatuses request.
    static constexpr std::size_t maxStatusesPerRequest = 256;
    // The longest wait for a confirmation: a blockhash is accepted for 150 blocks, about 60 to
    // 90 seconds, and a node that lags behind gets half a minute more. A node that keeps answering
    // without its height ever passing the last valid one cannot hold a send longer than this.
    static constexpr double confirmationLimit = 120;

    // `clock` times the confirmation poll; it must outlive the client.
    SolanaClient(std::string rpcURL, std::string commitment, std::shared_ptr<URLSession> session,
                 const Clock& clock = Clock::system());
    SolanaClient(const SolanaClient&) = delete;
    SolanaClient& operator=(const SolanaClient&) = delete;

    JSONRPCClient& rpc() noexcept { return rpc_; }
    const std::string& commitment() const noexcept { return commitment_; }

    // Reads. Failures are RPCError (HTTP, node, shape) or the transport's TransportError.
    uint64_t balance(std::string_view address);
    Blockhash latestBlockhash();
    // Never fails on the answer's shape: anything but a non-null "value" is false.
    bool accountExists(std::string_view address);
    TokenAmount tokenAccountBalance(std::string_view tokenAccount);
    int mintDecimals(std::string_view mint);
    // None when the node gives no fee (or an answer of another shape).
    std::optional<uint64_t> feeForMessage(BytesView message);
    // The lamports an account of that many data bytes must hold to be rent exempt, which is what
    // creating it takes from the payer. RPCError for an answer that is no unsigned integer.
    uint64_t minimumBalanceForRentExemption(std::size_t dataSize);
    // The node's status object of a signature, searched in its whole history (else only among
    // its recent ones); none when it knows nothing of it.
    std::optional<Json> signatureStatus(std::string_view signature, bool searchHistory = true);
    // The same for up to maxStatusesPerRequest signatures in one request, in their order. A list
    // of another length than the request's, or an entry that is neither null nor an object, is
    // RPCError badResponse for all of them: no entry of such an answer can be placed for sure.
    std::vector<std::optional<Json>> signatureStatuses(const std::vector<std::string>& signatures, bool searchHistory);
    // The node's genesis hash (Base58 of 32 bytes), which names the cluster it serves. RPCError
    // badResponse for anything else.
    std::string genesisHash();
    // The block height at that commitment.
    uint64_t blockHeight(std::string_view commitment);

    // Broadcasts with the node's preflight at the commitment; the transaction's own signature,
    // whatever the node answered (another signature is logged, never taken), also when the node may
    // have it but said nothing readable (the answer lost, an HTTP error status, an answer that is no
    // signature). A refusal is the node's RPCError; a request that never left, the TransportError.
    std::string send(const Solana::SignedTransaction& transaction);
    // Polls until the status reaches the commitment (or "finalized"); an answer that cannot be
    // read (a status list or a block height of another shape) is asked again at the next poll
    // instead of ending the wait. Throws RPCError for a status with an error, a block height past
    // lastValidBlockHeight, or `limit` seconds passed on the client's clock ("transaction
    // <signature> not confirmed within <N> s"); CancelledError.
    void confirm(std::string_view signature, uint64_t lastValidBlockHeight, double interval,
                 double limit = confirmationLimit);

    // Throws before any request for a bad key (AccountError) or address (SolanaError). A status
    // with an error fails; any other end of the wait after the broadcast gives a pending Sent,
    // also when the broadcast's answer was lost and the node cannot be asked about it.
    Sent sendSOL(std::string_view privateKey, std::string_view to, uint64_t lamports);
    // `to` is the owner's wallet address; its associated token account is created when missing.
    Sent sendToken(std::string_view privateKey, std::string_view mint, std::string_view to, uint64_t amount);

private:
    Sent sendInstructions(const std::vector<Solana::Instruction>& instructions, BytesView payer,
                          std::string_view privateKey);
    Json withCommitment() const;

    JSONRPCClient rpc_;
    std::string commitment_;
    const Clock& clock_;
};

// Standard Base64 with "=" padding and no line breaks: how Solana nodes take binary params.
std::string solanaBase64(BytesView bytes);
// The reverse, strictly: whole groups of four, "=" only as the final padding, no other characters.
// None for anything else.
std::optional<Bytes> solanaBase64Decode(std::string_view text);

} // namespace kovra
