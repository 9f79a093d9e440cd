#pragma once
// The engine of "NON-EVM" accounts, which hold a Solana key pair: the catalogue's Solana networks,
// SOL and SPL-token balances, the account's token table, mint lookups and token import, fee
// estimates, SOL and token transfers recorded in the local history, transaction reads and the
// network switch. Immutable once built: a switch of network means a new engine (clone()). Every
// call builds its own JSON-RPC client; nothing is cached. Calls block.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "Base/Bytes.hpp"
#include "Base/Clock.hpp"
#include "Encoding/Json.hpp"
#include "Wallet/WalletEngine.hpp"

namespace kovra {

class JSONRPCClient;
class PriceCache;
class SolanaClient;
struct TransferRecord;
class URLSession;
class WalletStorage;

class SolanaWallet final : public WalletEngine {
public:
    // An SPL mint account's supply (base units) and decimals.
    struct Mint {
        uint8_t decimals = 0;
        uint64_t supply = 0;
        bool operator==(const Mint&) const = default;
    };

    static constexpr std::string_view tokenProgramAddress = "TokenkegQfeZyiNwAJbNbGKPFXCWuBvf9Ss623VQ5DA";
    // The data of an SPL token account; its rent-exempt minimum is what creating one costs.
    static constexpr std::size_t tokenAccountSize = 165;
    // Where the clients go when the network's RPC address is not an http(s) URL: no server answers.
    static constexpr std::string_view placeholderRPC = "http://127.0.0.1:9/";

    static constexpr std::string_view importFailed = "Failed to import token. Please try with a valid Solana mint address.";
    static constexpr std::string_view estimateFailed = "Unable to estimate Solana network fee.";
    static constexpr std::string_view solTransferFailed = "Failed to transfer SOL. Please try again.";
    static constexpr std::string_view tokenTransferFailed = "Failed to transfer token. Please try again.";

    // On the first of the catalogue's "NON-EVM" networks whose chain id text is `chainId`, else the
    // first; an RPC override replaces that record's "rpc". A null session means the shared one.
    // `clock` dates history records and times the confirmation polls; it must outlive the engine.
    SolanaWallet(std::shared_ptr<WalletStorage> storage, std::string publicKey, std::string_view chainId,
                 std::shared_ptr<URLSession> session, std::shared_ptr<PriceCache> prices,
                 const Clock& clock = Clock::system(), std::optional<std::string> rpcOverride = std::nullopt);

    // WalletEngine.
    std::string networkType() const override { return "NON-EVM"; }
    std::string publicKey() const override { return publicKey_; }
    JsonArray chains() const override { return chains_; }
    Json activeNetwork() const override { return activeNetwork_; }
    JsonArray listToken() override;
    void importToken(const std::string& address) override;
    Json tokenDetails(const std::string& address) override;
    std::optional<std::string> estimate(const std::optional<FeeRequest>& request) override;
    std::optional<std::string> feeGasPrice() override { return std::nullopt; }
    // The fee, the rent of the recipient's token account when the transfer must create it (the
    // node's rent-exempt minimum), and the account's SOL, all in lamports. Throws WalletError
    // estimateFailed when the fee or the rent cannot be read; an unread balance is none.
    TransferCost transferCost(const FeeRequest& request) override;
    // The amount must be in the coin's or the mint's own decimals and fit 64 bits, else WalletError
    // "Invalid amount." before anything is signed. Other failures before the broadcast are
    // solTransferFailed / tokenTransferFailed. Once the node has the transaction, its signature
    // comes back: pending when the wait for confirmation ended first, with historyError when the
    // record could not be added.
    SentTransfer sendNative(const std::string& to, const TransferAmount& amount, const AccountSigner& signer) override;
    SentTransfer sendToken(const std::string& mint, const std::string& to, const TransferAmount& amount,
                           const AccountSigner& signer) override;
    void changeActiveNetwork(const Json& network) override;
    std::shared_ptr<WalletEngine> clone() const override;
    std::shared_ptr<WalletEngine> cloneOn(const Json& network) const override;

    // Read from the active network on every call: "rpc", "symbol", "exploreruri" (each "" when not
    // a text), "nativeToken" (an empty object when not an object), and the token table's key.
    std::string rpc() const;
    std::string symbol() const;
    std::string explorer() const;
    Json nativeToken() const;
    std::string tokenTableName() const;

    // Fresh clients on rpc() (the placeholder when it is unusable); request ids start at 1.
    std::unique_ptr<JSONRPCClient> connection() const;
    std::unique_ptr<SolanaClient> client() const;

    // The account's token table; empty when missing or unreadable.
    JsonArray storedTokens() const;
    // Whole SOL / whole tokens; 0 on any failure (bad address, no account, network, odd answer).
    double nativeBalance();
    double tokenBalance(std::string_view mint);
    // The mint account's supply and decimals. Throws WalletError "TokenAccountNotFoundError",
    // "TokenInvalidAccountOwnerError" or "TokenInvalidAccountSizeError", or the RPC client's error.
    Mint mint(std::string_view address);
    // The native coin's record with a fresh "usdRate" and "balance".
    Json nativeTokenDetails();

    // The fee in lamports of the transfer (or of an empty message) as decimal text, without the
    // rent of an account it creates (transferCost). Throws WalletError estimateFailed.
    std::string estimateFee(const std::optional<FeeRequest>& request);
    // The latest blockhash; the client's error passes through.
    std::string currentNonce();
    // The transaction as the node gives it ("jsonParsed"), or none when unknown. The RPC error
    // passes through.
    std::optional<Json> receipt(std::string_view signature);
    // The same on any Solana node; and what it tells of the fee the chain charged a landed
    // transaction ("meta"."fee", lamports of the coin): none when the node does not tell.
    static std::optional<Json> receiptOn(JSONRPCClient& node, std::string_view signature);
    static std::optional<uint64_t> chargedFee(JSONRPCClient& node, std::string_view signature);

    // Lookups of pending transfers of the history on the active network (WalletEngine), the
    // statuses of all `records` asked together, each searched in the node's ledger too (a request
    // per maxStatusesPerRequest): a signature's status settles it once it reached "confirmed"
    // (failed when it carries an error); without a status it has lapsed only once the finalized
    // block height (asked once a round) is past the record's "lastValidBlockHeight", when the
    // transaction can no longer land, and the node's ledger still has no status for it. A record
    // without that height stays pending. Nothing is believed of a node that does not serve the
    // network's cluster (SolanaCluster, asked once a round): every record stays pending.
    TransferLookups startLookups(const JsonArray& records) override;
    // The status a signature's status object settles: pending below "confirmed".
    static TransferLookup::Status settledBy(const Json& status);

    // An amount in base units (lamports or token base units) as decimal or exponent text. Throws
    // WalletError "Invalid amount." for text that is not a number or is zero, so that nothing is
    // signed for an amount the user never gave, and "RangeError" for a negative, fractional,
    // non-finite or 2^64-and-above value. Plain digit texts are read exactly.
    static uint64_t integer(std::string_view text);

    // A record's member as text; "" when missing or not a text.
    static std::string textOf(const Json& record, std::string_view key);

private:
    static constexpr std::string_view invalidAmount = "Invalid amount.";

    // The 32 bytes of a Base58 public key; none for any other text.
    static std::optional<Bytes> publicKeyBytes(std::string_view text);
    // An object's member; none when `value` is none or not an object.
    static const Json* field(const Json* value, std::string_view key);
    // The native coin's "decimals" as stored; 9 (lamports) when missing or not an integer.
    static int64_t nativeDecimals(const Json& nativeToken);

    // The fee, and when asked the rent of the token account the transfer creates (else 0).
    std::pair<uint64_t, uint64_t> feeAndRent(const std::optional<FeeRequest>& request, bool withRent);
    // What a transfer is sent for, checked before anything is signed.
    static uint64_t baseUnits(const TransferAmount& amount, int64_t decimals);
    // Adds the transfer's history record; never throws once the transfer is on chain.
    // The history record of a transfer the node took (everything but a token's address).
    TransferRecord transferRecord(std::string type, const std::string& signature, bool confirmed, std::string recipient, uint64_t units,
                                  std::string symbol, int64_t decimals) const;
    SentTransfer record(std::string signature, bool confirmed, Json record) const;
    // The fee the chain charged a confirmed transfer (its transaction's "meta"."fee", in lamports of
    // the coin), put in the record; nothing when the node does not tell.
    void recordFee(TransferRecord& entry, const Json& native);

    std::shared_ptr<WalletStorage> storage_;
    std::string publicKey_;
    JsonArray chains_;
    Json activeNetwork_;
    std::shared_ptr<URLSession> session_;
    std::shared_ptr<PriceCache> prices_;
    const Clock* clock_;
    // The cluster the active network's nodes must serve; empty: learned (SolanaCluster).
    std::string genesisHash_;
};

} // namespace kovra
