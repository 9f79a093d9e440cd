#pragma once
// The rules of the swap history page ("/swap/history"): whose history it shows, the status and the
// explorer links of a record, the values of its card, the day groups and the CSV export. Records
// are the engine's history records (SwapHistory::load), loose JSON with the backend's
// capitalised keys; every value read from them is taken defensively. Pure apart from the bundle
// settings; safe from any thread.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Accounts/WalletAccount.hpp"
#include "Encoding/Json.hpp"
#include "Swap/SwapRecords.hpp"

namespace kovra::SwapHistoryRules {

// The export's file name, offered in the save dialog.
inline constexpr std::string_view exportFileName = "swap-history.csv";
// Records per request.
inline constexpr int64_t pageSize = 20;
// The group of records whose "CreatedAt" cannot be read; it always comes last.
inline constexpr std::string_view undatedGroup = "Earlier";

// The active account when it is an EVM one, else the first EVM account, else "" (no history).
std::string historyAddress(const std::optional<Wallets>& wallets);

struct Status {
    std::string label;
    uint32_t rgb = 0; // 0xRRGGBB
    bool operator==(const Status&) const = default;
};
// 1 "Completed" green, 2 "Cancelled" and 3 "Failed" red, anything else (a text "1" too) "Pending" amber.
Status status(const Json& record);

// The transaction-page prefix ("…/tx/") of the swap networks' public explorers from the bundle
// settings (chains 1, 10, 56, 137, 8453, 42161, 43114 and the Ulvar chain); "" for other chains.
std::string fallbackExplorer(int64_t chainId);

struct Side {
    int64_t chainId = 0;
    std::string network; // the record's network symbol, else the engine's chain name
    std::string symbol;
    std::string tokenAddress;
    std::string amount; // four fraction digits; "0.0000" for what is no number
    SwapToken token() const;
    SwapNetwork networkRecord() const;
    bool operator==(const Side&) const = default;
};

// What a side's icons draw: the swap catalogue's network of its chain and that network's token of
// its address (the coin for an empty or zero address), else of its symbol (any case); what the
// record says where the catalogue knows neither.
SwapSelection iconSelection(const Side& side, const std::vector<SwapNetwork>& networks, const std::vector<SwapToken>& tokens);

struct Card {
    Side source;
    Side destination;
    // The destination transaction once fulfilled, else the source one; "" when neither is known.
    std::string hash;
    bool fulfilled = false;
    int64_t hashChain = 0;
    std::string hashLabel; // "Destination Tx" or "Transaction Hash"
    std::string shownHash; // the first 10 and last 8 characters
    // "View on Explorer": the engine's prefix, else the fallback table's; the copy menu's link
    // uses the engine's prefix alone. Both are web links with the hash as one path segment, or "".
    std::string explorerLink;
    std::string copyExplorerLink;
    // "Source tx: " and the source hash shortened, for a fulfilled swap whose source hash differs.
    std::string sourceLine;
    Status status;
    bool operator==(const Card&) const = default;
};

// The engine's cached look-ups a card draws with; neither waits on the network.
using ChainName = std::function<std::string(int64_t chainId)>;
using ExplorerPrefix = std::function<std::string(int64_t chainId)>;
Card card(const Json& record, const ChainName& chainName, const ExplorerPrefix& explorerPrefix);

// The record's age: "Just now", "5m ago", … or a short date; "" when "CreatedAt" cannot be read.
std::string relativeTime(const Json& record, std::chrono::system_clock::time_point now);

struct Group {
    std::string label;
    std::vector<std::size_t> records; // positions in the list, in list order
    bool operator==(const Group&) const = default;
};
// Groups by day label ("Today", "Yesterday", "3 days ago", "1 weeks ago", …) in the order of each
// label's first record; records without a readable date form the last group, undatedGroup.
std::vector<Group> groups(const JsonArray& records, std::chrono::system_clock::time_point now);
// Places the records from position `first` on into `groups` as groups() places them: a label
// already there takes them at its end, a new one opens a group before the undated group.
void addToGroups(std::vector<Group>& groups, const JsonArray& records, std::size_t first,
                 std::chrono::system_clock::time_point now);

// One row per record with the nine export columns: the record's values as stored, "createdAt" as
// a UTC time with milliseconds (empty when unreadable).
JsonArray exportRows(const JsonArray& records);
// The export text: the header line and the rows, quoted, formula-like cells guarded.
std::string csv(const JsonArray& records);

} // namespace kovra::SwapHistoryRules
