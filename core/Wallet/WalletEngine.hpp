#pragma once
// The one interface through which the screens work with the active account's chain: its networks,
// its token table with balances and USD rates, token lookup and import, fee estimates, transfers
// and the network switch. One engine per account type ("EVM", "Ulvar", "NON-EVM"), made by
// WalletEngines::make and shared as std::shared_ptr. Calls block; the app runs them on its worker
// pool. Failures are WalletError with the engine's sentence for the user.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Base/Bytes.hpp"
#include "Encoding/Json.hpp"
#include "Encoding/UIntBytes.hpp"
#include "Signing/AccountSigner.hpp"

namespace kovra {

class TransactionStore;

// The fee figure asked for before a transfer. `amount` is decimal integer text of base units (wei,
// lamports, token base units).
struct FeeRequest {
    enum class Kind { transfer, token };
    Kind kind = Kind::transfer;
    std::string address; // the token's address; empty for a native transfer
    std::string to;
    std::string amount;

    static FeeRequest transfer(std::string to, std::string amount) { return {Kind::transfer, {}, std::move(to), std::move(amount)}; }
    static FeeRequest token(std::string address, std::string to, std::string amount)
    {
        return {Kind::token, std::move(address), std::move(to), std::move(amount)};
    }
    bool operator==(const FeeRequest&) const = default;
};

// What a transfer takes from the account's coin and what the coin holds, in the coin's base units
// (wei, lamports) as decimal integer text, so that a review shows every cost before anything is
// signed and refuses what the coin cannot pay. Whatever the engine cannot tell is none.
struct TransferCost {
    std::optional<std::string> estimate; // estimate()'s figure: gas units on EVM, lamports on Solana
    std::optional<std::string> gasPrice; // feeGasPrice()
    std::optional<std::string> networkFee;
    // The rent-exempt minimum of an account the transfer creates at the sender's charge (a Solana
    // recipient's associated token account), as the node states it; "0" when none is created.
    std::string accountCreation = "0";
    std::optional<std::string> coinBalance; // read when the cost was asked
    int coinDecimals = 0;
};

// An amount exactly as the user reviewed it: decimal text in the coin's or token's units ("1.5")
// with that token's decimals. It becomes base units only through baseUnits(), so what is signed is
// what was shown; a double never carries it.
struct TransferAmount {
    std::string text;
    int decimals = 0;
    // The network fee the user reviewed, in the coin's base units, and the most per gas unit it
    // was priced at: an engine that prices fees signs nothing dearer (EVM: FeeRiseError's
    // sentence as WalletError). None where the review showed no fee.
    std::optional<std::string> reviewedFee = std::nullopt;
    std::optional<std::string> reviewedFeePerGas = std::nullopt;

    // Throws WalletError "Invalid amount." for text that is not a plain decimal, has more fraction
    // digits than `decimals`, or is zero.
    UIntBytes baseUnits() const;
};

// A transfer that was broadcast. It always carries the hash: once money moved, the transfer has
// succeeded whatever happens next. When the record could not be added to the local history,
// `historyError` holds why, for the caller to log; the screen still shows the hash.
struct SentTransfer {
    std::string hash;
    std::optional<std::string> historyError;
    // Broadcast, but not yet seen mined when the engine stopped waiting.
    bool pending = false;
};

// What the chain says now of a transfer that the history holds as pending.
struct TransferLookup {
    enum class Status {
        pending,
        confirmed, // mined (a receipt, a signature status) and succeeded
        failed,    // mined and failed
        // Unknown to the node, and past the point where it could still land (its nonce taken, its
        // blockhash expired). A single node's word: a lagging or mistaken backend says the same of
        // a transfer that landed, so it becomes "failed" only when a later round finds it again.
        lapsed,
    };
    Status status = Status::pending;
    // Fields the lookup learned for the record (the EVM nonce), stored whatever the status.
    JsonObject learned;

    // The history's "txStatus" text of the status ("pending" for a lapsed one).
    std::string_view text() const;
};

// One round of lookups on one network: called with one pending record of the history at a time,
// on one thread, for records among those the round was started with. What a round asks once (the
// node's chain id or cluster, a sender's mined nonce count, the statuses of all its signatures) it
// asks on first need and keeps for the round's later records. Node and transport errors pass
// through for that record, which stays pending.
using TransferLookups = std::function<TransferLookup(const Json& record)>;

class WalletEngine {
public:
    virtual ~WalletEngine() = default;

    // "EVM", "Ulvar" or "NON-EVM".
    virtual std::string networkType() const = 0;
    // The account's address.
    virtual std::string publicKey() const = 0;
    // The network records the engine can switch between; never empty.
    virtual JsonArray chains() const = 0;
    // The network in use, one of chains() when the engine was built.
    virtual Json activeNetwork() const = 0;

    // The account's token table on the active network, each with a fresh "balance" and "usdRate".
    virtual JsonArray listToken() = 0;
    // Adds the token at that address to the table; an address already there is accepted. A stored
    // table that cannot be read is left as it is (TokenTableError).
    virtual void importToken(const std::string& address) = 0;
    // Name, symbol, decimals, supply, balance and icon; empty fields when it cannot be read.
    virtual Json tokenDetails(const std::string& address) = 0;
    // The fee figure of the request: a gas limit for EVM, lamports for Solana, none for Ulvar.
    virtual std::optional<std::string> estimate(const std::optional<FeeRequest>& request) = 0;
    // The current gas price in wei on EVM; none elsewhere.
    virtual std::optional<std::string> feeGasPrice() = 0;
    // Everything the transfer costs the account's coin. This default gives estimate() and
    // feeGasPrice() only; a failure of estimate() passes through.
    virtual TransferCost transferCost(const FeeRequest& request);
    // Signs for the engine's own account (publicKey()) with the key the signer lends, broadcasts
    // and records the transfer in the local history. The signer's refusal (a locked session, no
    // such account) passes through unchanged, and nothing is sent.
    virtual SentTransfer sendNative(const std::string& to, const TransferAmount& amount, const AccountSigner& signer) = 0;
    virtual SentTransfer sendToken(const std::string& tokenAddress, const std::string& to, const TransferAmount& amount,
                                   const AccountSigner& signer) = 0;
    // Switches to the network of chains() with the record's chain id and persists the choice.
    virtual void changeActiveNetwork(const Json& network) = 0;
    // A fresh engine for the same account and storage, on the active network's chain id.
    virtual std::shared_ptr<WalletEngine> clone() const = 0;
    // A fresh engine for the same account and storage on the network of chains() that
    // changeActiveNetwork would pick for the record (with the remembered environment), on the
    // active network when none matches. Stores nothing: background loads of other networks use
    // it, and the user's stored choice changes only when the user switches.
    virtual std::shared_ptr<WalletEngine> cloneOn(const Json& network) const = 0;

    // Starts a round of lookups on the active network of `records`, transfers of this account
    // that the history records as pending (each carries the hash and what the send learned), so
    // that a round may ask for all of them at once. "failed" only for a mined failure; one that
    // can no longer land is "lapsed"; while it may, pending. Engines that cannot tell keep every
    // record pending.
    virtual TransferLookups startLookups(const JsonArray& records);

    // Read from activeNetwork(): the chain id as text, "name", "symbol", "exploreruri"; each ""
    // when missing or not a text.
    std::string chainId() const;
    std::string networkName() const;
    std::string networkSymbol() const;
    std::string explorerURI() const;

    // A chain id as the engines compare it: a number as its decimal text (56 → "56"), a text
    // unchanged, anything else or nothing "".
    static std::string chainIdText(const Json* value);

    // Exact conversions between whole units and base units, for every engine; never a double.
    // Whole units as decimal text to base units: ("1.5", 6) → "1500000". WalletError "invalid
    // decimal value" for text that is not a plain decimal, has more fraction digits than
    // `decimals`, or for decimals outside 0…255.
    static std::string convertToDecimals(std::string_view amount, int decimals);
    // Base units as integer text to whole units, always with a point: ("1500000", 6) → "1.5",
    // ("2000000", 6) → "2.0"; decimals below 1 keep the digits ("5", 0) → "5.0". WalletError
    // "Cannot convert <text> to a BigInt" for text that is not an integer, "invalid decimal value"
    // for decimals above 255.
    static std::string formatDecimals(std::string_view baseUnits, int decimals);

    // The last step of every transfer once it is on chain: adds its record to the history and
    // gives the hash back. Never throws: a failure to record is returned beside the hash, because
    // reporting it as a failed transfer would invite a second send.
    static SentTransfer recordSent(std::string hash, const TransactionStore& history, Json record, std::string_view rpc) noexcept;
};

} // namespace kovra
