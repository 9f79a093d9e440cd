#pragma once
// The wallet engine of one EVM account: every EVM network the user can reach (the catalogue plus
// the user's own networks, with RPC overrides), the active network and its remembered
// environment, the account's token table, and the small rules the other EVM screens share
// (token-row fields, EIP-55 forms, logo addresses, the user sentences of node failures).
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Base/Bytes.hpp"
#include "Base/Clock.hpp"
#include "Encoding/Json.hpp"
#include "Encoding/UIntBytes.hpp"
#include "Storage/WalletStorage.hpp"
#include "Wallet/WalletEngine.hpp"
#include "Wallet/WalletError.hpp"

namespace kovra {

class URLSession;
class PriceCache;
class EVMClient;
struct TransferRecord;

class EVMWallet {
public:
    static constexpr std::string_view multicall3 = "0xcA11bde05977b3631167028862bE2a173976CA11";
    // Where a client goes when the network's RPC URL is unusable: it reaches no server.
    static constexpr std::string_view placeholderRPC = "http://127.0.0.1:9/";
    // Bundle settings: the token-logo repository's raw-file root, and the Ulvar network's two
    // seeded tokens (absent addresses seed nothing).
    static constexpr std::string_view logoRootSetting = "tokenLogoRoot";
    static constexpr std::string_view wulvarAddressSetting = "wulvarAddress";
    static constexpr std::string_view tolkAddressSetting = "tolkAddress";

    static constexpr std::string_view rpcConnectionFailed =
        "RPC connection failed. Consider switching the RPC in Settings > Networks.";
    static constexpr std::string_view importFailed = "Failed to import token. Please enter valid token address.";
    static constexpr std::string_view transferFailed = "Failed to transfer token. Please try again.";
    static constexpr std::string_view invalidTokenAddress = "Invalid token address. Please try with valid token address.";
    static constexpr std::string_view invalidRecipient = "Invalid recipient address. Please check it and try again.";
    // How long a transfer waits for its receipt, and how often it asks.
    static constexpr double receiptTimeout = 120;
    static constexpr double receiptInterval = 2;

    // Starts on the first network whose chain id text equals `chainId`, else the first network.
    // A null session means the shared one.
    EVMWallet(std::shared_ptr<WalletStorage> storage, std::string publicKey, const std::string& chainId,
              std::shared_ptr<URLSession> session, std::shared_ptr<PriceCache> prices,
              const Clock& clock = Clock::system());

    const std::string& publicKey() const noexcept { return publicKey_; }
    const JsonArray& chains() const noexcept { return chains_; }
    const Json& activeNetwork() const noexcept { return activeNetwork_; }

    // Read from the active network on every call.
    int64_t chainId() const;
    std::string rpc() const;
    std::string symbol() const;
    std::string explorer() const;
    Json nativeToken() const;
    std::string tokenTableName() const;
    // Balance key → balance in whole tokens; a key whose read failed is left out.
    using BalanceMap = std::map<std::string, double>;

    // The table's rows with fresh "balance" and "usdRate". Served from a process-wide cache for 60
    // seconds per account table while every read succeeded; never fails. A row whose read failed
    // carries WalletTokens::balanceUnread and balance 0, never a balance passed off as fresh.
    JsonArray listToken();
    static void clearListTokenCache();
    // Forgets which networks failed a Multicall3 read; for tests, which share the process.
    static void clearMulticallUnsupported();

    // The stored rows as a listing shows them: each with its balance from `balances` and the USD
    // rate of its symbol from `prices` (0 when none is known). A row whose balance is read from
    // the chain (the native coin, or a token at a valid address) but missing from `balances` is
    // marked WalletTokens::balanceUnread with balance 0; other rows keep their own figure.
    struct Listed {
        JsonArray rows;
        bool allRead = true;
    };
    static Listed withBalances(const JsonArray& stored, const BalanceMap& balances, const PriceCache* prices);

    // All rows in one Multicall3 call; a network that fails it is read per row from then on.
    BalanceMap batchBalances(const JsonArray& rows) const;
    // Whole coins; 0 when the read fails.
    double nativeBalance() const;
    // Whole tokens with the table's decimals, else the contract's; 0 when a read fails.
    double tokenBalance(const std::string& address) const;
    // The same reads, none when they fail.
    std::optional<double> readNativeBalance() const;
    std::optional<double> readTokenBalance(const std::string& address) const;

    // A fresh client on the active network (the placeholder URL when its RPC URL is unusable).
    std::unique_ptr<EVMClient> client() const;

    // Adds the ERC-20 token at that address to the table, right after the first row. An address
    // already there, in any letter case, is accepted as it is (its first spelling stays). Throws
    // WalletError importFailed, and TokenTableError over a table that cannot be read.
    void importToken(const std::string& address);
    // The token's record with a fresh balance and USD rate: the table's when it describes the token,
    // else read from the chain; all nine keys empty or zero when the contract cannot be read.
    Json tokenDetails(const std::string& address) const;
    // The native coin's record with a fresh balance and USD rate.
    Json nativeTokenDetails() const;

    // The gas limit of a planned transfer as decimal text, with a fifth added; "21000" (native)
    // or "65000" (token) when the node cannot estimate it. Never fails.
    std::string estimateFee(const std::optional<FeeRequest>& request) const;
    // The same estimate of a transfer from `from`, on any EVM-speaking node.
    static std::string estimateGasLimit(EVMClient& chain, std::string_view from, const FeeRequest& request);
    static constexpr std::string_view nativeFallbackGas = "21000";
    static constexpr std::string_view tokenFallbackGas = "65000";
    // Sign for publicKey() with the key the signer lends, broadcast, wait for the receipt and add
    // the history record. Everything is checked before signing: the exact amount (its decimals
    // must be the coin's or token's), the recipient (a mixed-case address must pass EIP-55) and,
    // for a token, the balance. Failures up to the broadcast throw WalletError with the user's
    // sentence, the signer's refusal its own SessionError; a transaction mined with a failed
    // status throws the revert sentence. Once broadcast, a wait that runs out or a history that
    // cannot be written still gives the hash (marked pending, or with historyError).
    SentTransfer transferNative(const std::string& to, const TransferAmount& amount, const AccountSigner& signer);
    // `feeLimit` and `nonce` are decimal texts; unreadable ones count as absent.
    SentTransfer transferToken(const std::string& tokenAddress, const std::string& to, const TransferAmount& amount,
                               const AccountSigner& signer, const std::optional<std::string>& feeLimit = std::nullopt,
                               const std::optional<std::string>& nonce = std::nullopt);
    // The account's transaction count at "latest" as decimal text; WalletError on failure.
    std::string currentNonce() const;

    // The node's receipt of a transaction, flattened for display (amount in whole units, token or
    // coin, parties in EIP-55, block time, status). None while the node has no receipt. Request
    // and decoding errors pass through unchanged.
    std::optional<Json> receipt(const std::string& hash) const;
    // The same on any EVM-speaking node: `nativeSymbol` names the coin of a plain transfer, and
    // the token table `tokens` the decimals and symbols of known tokens (others are read from
    // their contracts).
    static std::optional<Json> flatReceipt(EVMClient& chain, const std::string& hash, const std::string& nativeSymbol,
                                           const JsonArray& tokens);

    // A round of lookups of pending transfers of the history on the active network (WalletEngine).
    TransferLookups startLookups() const;
    // The same on any EVM-speaking node, once it reported `chain`'s chain id (asked once a round;
    // another one, or none, leaves every record pending and logs one line). A receipt settles a
    // record ("0x0" failed, else confirmed); a transaction the node still holds stays pending (its
    // nonce learned); one the node does not know has lapsed only when the record's "nonce" is
    // below the sender's mined count (asked once a round per sender), its receipt still absent:
    // another transaction took the nonce, so this one can never be mined.
    // A receipt found later also gives the record the fee it paid (gas used × the price paid, in
    // base units of `feeSymbol`, the network's coin), as a transfer seen mined at once records it.
    static TransferLookups startLookups(std::shared_ptr<EVMClient> chain, std::string feeSymbol, int64_t feeDecimals);

    // A new engine for the same storage, account, session, prices and clock, on the chain id of
    // the active network.
    EVMWallet clone() const;

    // The same as clone(), then on the network changeActiveNetwork would select, nothing stored.
    EVMWallet cloneOn(const Json& network) const;

    // Selects the network with the record's chain id (or, without one, its symbol), applies the
    // remembered environment and persists both. A record that matches nothing changes nothing.
    // Throws the storage error; the engine then keeps its network.
    void changeActiveNetwork(const Json& network);

    // The account's token table on the active network; empty when absent or unreadable.
    JsonArray storedTokens() const;

    static JsonArray allChains(const WalletStorage& storage);

    // A number as its decimal text (a Boolean as 1 or 0), a text as itself, else "".
    static std::string text(const Json* value);
    // The row's "decimals" as an integer; 18 when absent, not a number, or not above 0.
    static int64_t decimals(const Json* row);
    // "__native__" for the native row, else the lower-cased "tokenAddress", else "".
    static std::string balanceKey(const Json& row);
    // The EIP-55 form of a 40-digit hex address ("0x" or "0X" prefix); anything else unchanged.
    static std::string checksum(std::string_view address);
    // The token logo's address in the public logo repository (its root from the bundle settings),
    // or "" for a chain it does not cover or without a usable root.
    static std::string trustWalletIcon(int64_t chainId, std::string_view address);
    static std::string trustWalletIcon(int64_t chainId, std::string_view address, std::string_view logoRoot);
    static std::optional<std::string_view> trustWalletFolder(int64_t chainId);
    // The signed decimal integer of a chain id text ("+10" → 10); 0 when it is not one.
    static int64_t chainIdNumber(std::string_view text);

    // The user sentence of a node or transport failure, by ordered substring rules; connection
    // words and the HTTP statuses 502 and 503 count only on their own (NodeErrorText).
    static std::string parseRpcError(std::string_view message, std::string_view fallback);
    static std::string parseRpcError(const std::exception* error, std::string_view fallback);
    // Integer text (decimal, or hex after "0x"); refuses a point or an exponent with WalletError
    // "Cannot convert <text> to a BigInt".
    static UIntBytes bigint(std::string_view text);

private:
    // changeActiveNetwork, storing the choice only when `persist`.
    void switchNetwork(const Json& network, bool persist);
    // Puts a row for the contract first when no row has its address: names from the chain (the
    // fallbacks for empty ones); the list unchanged when the contract cannot be read.
    JsonArray seed(JsonArray list, const std::string& address, const std::string& fallbackName,
                   const std::string& fallbackSymbol, const std::string& icon, double usdRate) const;
    // Waits for the receipt and records the transfer; `nonce` is the one it was signed with.
    SentTransfer finishTransfer(const std::string& hash, uint64_t nonce, EVMClient& chain, TransferRecord record);
    // The user sentence of a transfer's failure: a WalletError's own, else the mapped one.
    static WalletError transferError(const std::exception& error);
    BalanceMap individualBalances(const JsonArray& rows) const;
    // The account's address as a 32-byte ABI word.
    Bytes ownerWord() const;

    std::shared_ptr<WalletStorage> storage_;
    std::string publicKey_;
    JsonArray chains_;
    Json activeNetwork_;
    std::shared_ptr<URLSession> session_;
    std::shared_ptr<PriceCache> prices_;
    const Clock* clock_;
};

} // namespace kovra
