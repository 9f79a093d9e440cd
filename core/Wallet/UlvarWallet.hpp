#pragma once
// The wallet engine of an "Ulvar" account. The Ulvar node answers the EVM JSON-RPC methods, so
// every chain read and every token transfer goes through EVMClient on the active network's RPC
// URL, once the node has shown that it serves the configured Ulvar chain. The account's token
// tables are listed with balances read from that node. Native Ulvar sends are not available: the
// node has no method that takes a signed native transfer, so sendNative refuses rather than pretend.
//
// Calls block (run them off the UI thread). The active network may be switched while another
// thread lists or sends; a mutex keeps each call on one consistent network record.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "Base/Bytes.hpp"
#include "Base/Clock.hpp"
#include "Encoding/Json.hpp"
#include "Encoding/UIntBytes.hpp"
#include "Wallet/EVMWallet.hpp"
#include "Wallet/WalletEngine.hpp"

namespace kovra {

class EVMClient;
class PriceCache;
class URLSession;
class WalletStorage;

// What the application takes from the bundle and the system; tests and the devnet give their own.
struct UlvarWalletEnvironment {
    std::optional<JsonArray> chains;      // default: the catalogue's "Ulvar" networks
    std::optional<std::string> apiOrigin; // default: the bundle's "makerApiOrigin"
    const Clock* clock = nullptr;         // default: the system clock; must outlive the engine
    std::optional<uint64_t> chainId = {}; // the network's EVM chain id; default: the bundle's "ulvarChainId"
};

class UlvarWallet final : public WalletEngine {
public:
    // A pause of that many seconds between the steps of a transfer.
    using Delay = std::function<void(double seconds)>;

    // The sentences the EVM engine uses for the same faults.
    static constexpr std::string_view invalidToken = EVMWallet::invalidTokenAddress;
    static constexpr std::string_view insufficientBalance = "Insufficient balance.";
    static constexpr std::string_view transferFailed = EVMWallet::transferFailed;
    static constexpr std::string_view rpcConnectionFailed = EVMWallet::rpcConnectionFailed;
    static constexpr std::string_view importFailed = EVMWallet::importFailed;
    static constexpr std::string_view invalidRecipient = EVMWallet::invalidRecipient;
    static constexpr std::string_view accountNotFound = "Account not found on this network.";
    static constexpr std::string_view noChainId =
        "The Ulvar network's chain id is not configured, so its node cannot be checked. Nothing was sent.";
    static constexpr std::string_view nonceFailed = "Unable to fetch nonce. Check your network connection.";
    static constexpr std::string_view nativeSendUnavailable =
        "Sending native Ulvar is not available yet. Nothing was sent; you can still send Ulvar tokens.";
    static constexpr std::string_view noNetwork = "No Ulvar network is configured.";

    // The maker's token-image endpoint, on its API origin.
    static constexpr std::string_view coinImagePath = "/api/v2/ulvar_token/coins/contract/";
    // The bundle settings naming that origin and the network's EVM chain id.
    static constexpr std::string_view apiOriginSetting = "makerApiOrigin";
    static constexpr std::string_view chainIdSetting = "ulvarChainId";

    // The sentence for a node on another chain than the configured one.
    static std::string wrongChain(uint64_t reported, uint64_t expected);

    using Environment = UlvarWalletEnvironment;

    // Starts on the first network whose chain id text equals `chainId`, else the first one. A null
    // session means the shared one. Throws WalletError noNetwork when there is no Ulvar network.
    UlvarWallet(std::shared_ptr<WalletStorage> storage, std::string publicKey, const std::string& chainId,
                std::shared_ptr<URLSession> session, std::shared_ptr<PriceCache> prices, Environment environment = {});

    // WalletEngine.
    std::string networkType() const override { return "Ulvar"; }
    std::string publicKey() const override { return publicKey_; }
    JsonArray chains() const override { return chains_; }
    Json activeNetwork() const override;
    // The stored rows, each with the account's balance read from the node (one read per row, side
    // by side) and the cached USD rate of its symbol. A balance that cannot be read, or a node not
    // on the Ulvar chain, leaves the row marked WalletTokens::balanceUnread with balance 0.
    JsonArray listToken() override;
    // Puts a row for the contract second in the table (first when the table is empty); an address
    // already there in exactly that text changes nothing. Throws WalletError importFailed, and
    // TokenTableError over a table that cannot be read.
    void importToken(const std::string& address) override;
    // Symbol, name and decimals from the contract, the owner's balance in whole tokens (0 when the
    // read fails) and the image. The empty record when the contract cannot be read. Never throws.
    Json tokenDetails(const std::string& address) override;
    // None: the Ulvar network quotes no fee before a send.
    std::optional<std::string> estimate(const std::optional<FeeRequest>&) override { return std::nullopt; }
    std::optional<std::string> feeGasPrice() override { return std::nullopt; }
    // Always throws WalletError nativeSendUnavailable, before anything is signed.
    SentTransfer sendNative(const std::string& to, const TransferAmount& amount, const AccountSigner& signer) override;
    // transferToken; nothing is recorded in the history.
    SentTransfer sendToken(const std::string& tokenAddress, const std::string& to, const TransferAmount& amount,
                           const AccountSigner& signer) override;
    // Finds the network by chain id text (else by symbol) among chains() and persists it with the
    // remembered environment. A record matching nothing changes nothing. Throws the storage error.
    void changeActiveNetwork(const Json& network) override;
    // Same storage, account, session, prices and environment, on the active network's chain id,
    // with the default delay.
    std::shared_ptr<WalletEngine> clone() const override;
    // clone() on the network changeActiveNetwork would select, with the remembered environment's
    // endpoints; nothing stored.
    std::shared_ptr<WalletEngine> cloneOn(const Json& network) const override;

    // Read from the active network: "rpc", "symbol", "exploreruri" ("" when not text) and
    // "nativeToken" (an empty object when not an object).
    std::string rpc() const;
    std::string symbol() const;
    std::string explorer() const;
    Json nativeToken() const;

    // The table key with the stored Ulvar account matching the active account as owner, or
    // "undefined" when there is none.
    std::string activeTableName() const;
    // The table key with this engine's own public key as owner.
    std::string tokenTableName() const;

    // The image address the maker's endpoint gives for a contract; none on any failure.
    std::optional<std::string> coinImage(std::string_view address) const;
    // The native token's record with the account's balance read from the node and the cached USD
    // rate of its symbol. A balance that cannot be read, or a node not on the Ulvar chain, leaves
    // the record marked WalletTokens::balanceUnread with balance 0, as listToken marks the coin's row.
    Json nativeTokenDetails() const;

    // Sends `amount` of the token (the text read with the contract's own decimals), signed for
    // publicKey() with the key the signer lends, and waits for its receipt. Failures before the
    // broadcast are WalletError sentences (the signer's refusal its own SessionError); once the node took the
    // transaction its hash is returned even when the receipt does not come in time, so a pending
    // transfer is never reported as failed (it comes back marked pending). A mined transaction that
    // reverted is a failure. Nothing is recorded in the history.
    SentTransfer transferToken(std::string_view contract, std::string_view to, const TransferAmount& amount,
                              const AccountSigner& signer);

    // The node's receipt of a transaction, flattened as the EVM engine's (amount in whole units,
    // token or coin, parties, block time, status), with this account's token table for known
    // tokens. None while the node has no receipt. Request and decoding errors pass through; a
    // node on another chain is WalletError wrongChain.
    std::optional<Json> receipt(const std::string& hash) const;
    // Lookups of pending transfers as the EVM engine makes them, on the active network's node,
    // which must report the configured Ulvar chain id. WalletError rpcConnectionFailed or
    // noChainId before anything is asked.
    TransferLookups startLookups(const JsonArray& records) override;
    // The account's transaction count counting pending ones, as decimal text: the nonce its next
    // transaction takes. WalletError (nonceFailed, or the mapped sentence) on failure.
    std::string currentNonce() const;
    // The gas limit of a planned transfer as the EVM engine estimates it, on the Ulvar node:
    // decimal text with a fifth added, "21000" or "65000" when it cannot be estimated. Never
    // fails. (The WalletEngine estimate stays none: the send screen shows no Ulvar fee line.)
    std::string estimateFee(const std::optional<FeeRequest>& request) const;

    // The user sentence of a node or transport failure, by ordered substring rules; connection
    // words and the HTTP statuses 502 and 503 count only on their own (NodeErrorText).
    static std::string parseRpcError(std::optional<std::string_view> message, bool isNetwork, std::string_view fallback);

    // Replaces the pause between transfer steps (tests count the pauses instead of waiting).
    void setDelay(Delay delay);

    // The record of a token that cannot be read: nine keys, empty texts, zeros, false.
    static Json emptyToken();

private:
    struct Read {
        Json record;
        int decimals = 0;
        std::optional<UIntBytes> balance; // base units; none when the balance read failed
    };
    Read readToken(EVMClient& client, const std::string& address) const;
    EVMWallet::BalanceMap balances(const JsonArray& rows) const;
    // A client on the active network's node for the configured chain, its node not yet asked;
    // throws WalletError rpcConnectionFailed for a URL that is not http(s), or noChainId.
    std::shared_ptr<EVMClient> unchecked() const;
    // The same, checked to be on the configured chain before anything is signed or read; throws
    // as unchecked(), wrongChain, else the connection's own error.
    std::shared_ptr<EVMClient> connect() const;
    std::string ownerForTables() const;

    std::shared_ptr<WalletStorage> storage_;
    std::string publicKey_;
    JsonArray chains_;
    std::shared_ptr<URLSession> session_;
    std::shared_ptr<PriceCache> prices_;
    Environment environment_;
    const Clock* clock_;

    mutable std::mutex mutex_; // guards activeNetwork_ and delay_
    Json activeNetwork_;
    Delay delay_;
};

} // namespace kovra
