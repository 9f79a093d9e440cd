#pragma once
// The wallet's own record of the transfers and swaps sent from this machine, newest first, kept in
// the history file of the data folder (AppStore::history(): one sealed line per record, so that
// recording a transfer appends a line whatever the history's length, and never holds up a settings
// read); and the earlier application's "pendingTransactions", of which only the "id" is read.
//
// The earlier application kept the history as the settings value "transactions". Whenever that
// value is there (an older data folder, or one an earlier version wrote to since), its records move
// into the history file before anything else is read or written: its records first, then those
// of the file that it does not hold (by "id"). The value is removed only once the file holds
// them. A value that cannot be read stays as it is, and the history then counts as unreadable.
//
// Every writer (the engines' transfers, the swap history) goes through add(), revise() or update(),
// which hold one process-wide lock, so concurrent writers never lose each other's records. A
// history that cannot be read is never written over: revise() and update() fail with a WalletError
// and the stored data stays as it was; add() only appends. Readers see the list before or after a
// write, never half of one; for them an unreadable history is empty.
//
// A record is changed (settled, given what a lookup learned) or dropped by appending a revision
// after it (HistoryIndex), so that recording and settling cost the same at any length of the
// history and a transfer recorded meanwhile waits for one append only; readers fold the revisions
// into the records. update() writes the list again, revisions folded. page(), pending() and
// swaps() decode only the records they give and their revisions (the history file's index tells
// where they are), whatever the history's length; so do withHash() and withId().
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Encoding/Json.hpp"

namespace kovra {

class WalletStorage;

// A coin or token transfer as the engines record it in the history. json() writes the keys in the
// order the earlier application stored them: "id" (the hash), "timestamp", "source", "type",
// "hash", "networkType", "from", "to", "amount", "tokenAddress" (tokens only), "symbol",
// "decimals", "chainId", "rpc", "txStatus", "usdValue"; then what a later lookup of a pending
// transfer needs, when known: "nonce" (EVM) and "lastValidBlockHeight" (Solana); last, when the
// engine learned it, the fee the transfer paid: "fee" (base units of the network's coin),
// "feeSymbol" and "feeDecimals".
struct TransferRecord {
    std::string type; // "transfer-native-token" or "transfer-token"
    std::string hash;
    long long timestamp = 0; // milliseconds since 1970
    std::string networkType;
    std::string from;
    std::string to;
    std::string amount; // base units, decimal text
    std::optional<std::string> tokenAddress;
    std::string symbol;
    long long decimals = 0;
    std::string chainId;
    std::string rpc;
    std::string txStatus = "confirmed";
    double usdValue = 0;
    std::optional<uint64_t> nonce;
    std::optional<uint64_t> lastValidBlockHeight;
    std::optional<std::string> fee; // base units of the coin, decimal text
    std::string feeSymbol;
    long long feeDecimals = 0;

    Json json() const;
};

class TransactionStore {
public:
    static constexpr std::string_view key = "transactions";
    static constexpr std::string_view pendingKey = "pendingTransactions";

    explicit TransactionStore(std::shared_ptr<WalletStorage> storage);

    // The whole list; empty when it is missing or is not an array of objects.
    JsonArray all() const;

    // Puts a record first: "rpc" is set to the argument, a missing or empty "txStatus" becomes
    // "pending", and afterwards the pending record with the same "id" is removed. Throws
    // WalletError "Invalid transaction hash." (nothing stored) unless "hash" is a non-empty text,
    // WalletError when the earlier application's list cannot be read, and the storage's own errors.
    void add(Json record, std::string_view rpc) const;

    // Reads the list, lets `change` edit it, and writes it again whole, under the writers' lock.
    // Throws like add().
    void update(const std::function<void(JsonArray&)>& change) const;

    // A change revise() stores: `fields` set over those of one of the records it gave (its "id"
    // is never changed), or that record's removal from the history.
    struct Revision {
        std::size_t record = 0; // its place in the records given
        Json fields = Json::emptyObject();
        bool remove = false;
    };
    enum class Scope { pending, swaps }; // the records of "txStatus" "pending", or of "type" "swap"
    // Under the writers' lock: gives `decide` the records of `scope` as readers see them, newest
    // first, and stores the revisions it gives, after `added` (a record put first as it is) when
    // one is given, all in one append. A record that its "id" does not tell apart (it has none, or
    // a later record has the same) is revised by writing the list again instead. Gives how many
    // revisions were stored. Throws WalletError when the history cannot be read (nothing stored),
    // and the storage's own errors: a crash in the append may leave `added` without revisions.
    std::size_t revise(Scope scope, const std::function<std::vector<Revision>(const JsonArray& records)>& decide,
                       const Json* added = nullptr) const;

    // Removes the first pending record whose "id" is that text. A missing or unreadable pending
    // list is left alone.
    void removePending(std::string_view id) const;

    // Records sent from any of `from` (letter case ignored), on the chain whose id "chainId" reads
    // as when one is given, ordered by "timestamp" (a number, else 0) largest first, equal times
    // in stored order: `count` of them from the `first`, and how many there are in all. The same
    // as that part of list() or listAll() sorted so.
    struct Page {
        JsonArray records;
        std::size_t total = 0;
    };
    Page page(const std::vector<std::string>& from, std::optional<int64_t> chainId, std::size_t first, std::size_t count) const;
    // The records whose "txStatus" is "pending", in stored order.
    JsonArray pending() const;
    // The records of "type" "swap" sent from `from` (letter case ignored), in stored order.
    JsonArray swaps(std::string_view from) const;
    // The records whose "hash" (or "id") is exactly that text, in stored order.
    JsonArray withHash(std::string_view hash) const;
    JsonArray withId(std::string_view id) const;

    // Records sent from `from` (compared in lower case) whose "chainId" reads as that number.
    JsonArray list(std::string_view from, int64_t chainId) const;
    // Records sent from any of the addresses, in stored order.
    JsonArray listAll(const std::vector<std::string>& from) const;

    // A stored loose number such as a chain id: a number (not a Boolean) as it is; a text that is
    // empty or only spaces and tabs as 0; any other text read whole as Units::toDouble reads it;
    // none for an unreadable text and for anything else.
    static std::optional<double> number(const Json* value);

private:
    // Moves the settings value into the history file; false when it cannot be read. The caller
    // holds the writers' lock.
    bool migrated() const;
    // Whether the earlier application's list is still to be moved: readers then read it all.
    bool unmoved() const;
    void removePendingLocked(std::string_view id) const;
    JsonArray withText(std::string_view field, std::string_view text) const;

    std::shared_ptr<WalletStorage> storage_;
};

} // namespace kovra
