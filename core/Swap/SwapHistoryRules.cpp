/*
 * Turns loose history records into what the swap history page shows and exports. The card builder
 * reads a record through the small readers at the top, fills both sides, picks the hash to show
 * with its links, and takes the status from the same function the export uses, so both agree on
 * it. Grouping places list positions, not records, under day labels. Missing or mistyped fields
 * end as empty texts, zero or a default.
 */
#include "Swap/SwapHistoryRules.hpp"
#include "Swap/SwapJson.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <limits>

#include "Encoding/ISO8601.hpp"
#include "Encoding/Units.hpp"
#include "Settings/BundleNetworks.hpp"
#include "Swap/SwapFormat.hpp"
#include "Encoding/TextCase.hpp"
#include "Swap/SwapOutcome.hpp"
#include "Swap/SwapReview.hpp"
#include "Swap/SwapHistory.hpp"
#include "Wallet/WalletTexts.hpp"

namespace kovra::SwapHistoryRules {
namespace {

std::string textOf(const Json& record, std::string_view key)
{
    const std::string* text = SwapJson::textAt(record, key);
    return text ? *text : std::string();
}

// A number's whole part; 0 for anything else (a text "56" too).
int64_t integerOf(const Json& record, std::string_view key)
{
    const Json* value = record.find(key);
    if (auto exact = value ? value->exactInt64() : std::nullopt) return *exact;
    auto number = value && value->isNumber() ? value->number() : std::nullopt;
    // A fraction is cut toward zero, so 56.9 gives 56. The 9e15 bound lies just below 2^53, up to
    // which a double holds each whole number, and keeps the cast below in range.
    if (!number || !std::isfinite(*number) || std::fabs(*number) > 9e15) return 0;
    return static_cast<int64_t>(std::trunc(*number));
}

std::string amountOf(std::string_view text)
{
    auto value = Units::readDouble(text);
    return WalletTokens::fixed(value && !text.empty() ? *value : std::numeric_limits<double>::quiet_NaN(), 4);
}

// The prefix completes the shared key endings, so "Src" reads "SrcChainId"; the amount key comes
// whole because the two sides name theirs differently ("SrcAmount", "DstEstimatedAmount").
Side side(const Json& record, std::string_view prefix, std::string_view amountKey, const ChainName& chainName)
{
    auto key = [&](std::string_view name) { return std::string(prefix) + std::string(name); };
    Side out;
    out.chainId = integerOf(record, key("ChainId"));
    out.network = textOf(record, key("NetworkSymbol"));
    if (out.network.empty()) out.network = chainName ? chainName(out.chainId) : std::string();
    out.symbol = textOf(record, key("TokenSymbol"));
    out.tokenAddress = textOf(record, key("TokenAddress"));
    out.amount = amountOf(textOf(record, amountKey));
    return out;
}

} // namespace

std::string historyAddress(const std::optional<Wallets>& wallets)
{
    if (!wallets) return {};
    if (wallets->ACTIVE && wallets->ACTIVE->type == AccountTypes::EVM) return wallets->ACTIVE->publicKey;
    return wallets->EVM.empty() ? std::string() : wallets->EVM.front().publicKey;
}

Status status(const Json& record)
{
    static constexpr uint32_t green = 0x22C55E, red = 0xEF4444, amber = 0xF59E0B;
    const Json* value = record.find("Status");
    // A missing status reads as 0 and falls to the default case; a fraction is cut, so 1.9 counts
    // as 1.
    const int64_t code = value && value->isNumber() ? integerOf(record, "Status") : 0;
    switch (code) {
    case 1: return {"Completed", green};
    case 2: return {"Cancelled", red};
    case 3: return {"Failed", red};
    default: return {"Pending", amber};
    }
}

std::string fallbackExplorer(int64_t chainId)
{
    // Zero is what integerOf gives for an unreadable chain id, so a record without a chain must
    // not match an Ulvar id that is itself zero.
    if (chainId == SwapConstants::ulvarChainId() && chainId != 0) return SwapConstants::ulvarExplorerTxPrefix();
    static constexpr std::array<int64_t, 7> chains{1, 10, 56, 137, 8453, 42161, 43114};
    if (std::find(chains.begin(), chains.end(), chainId) == chains.end()) return {};
    const auto explorers = BundleSettings::evmExplorers();
    auto found = explorers.find(chainId);
    return found == explorers.end() || found->second.empty() ? std::string() : WalletTokens::stripExplorerPublic(found->second) + "/tx/";
}

SwapToken Side::token() const
{
    // A Side keeps no decimals and no long name, so 18 is filled in and the symbol serves as the
    // name too.
    return SwapToken{18, SwapConstants::isNative(tokenAddress), std::string(), symbol, symbol, tokenAddress};
}

SwapNetwork Side::networkRecord() const { return SwapNetwork{chainId, "", std::string(), network, "", network}; }

// Starts from what the record says and overwrites each half only on a match. The address is tried
// over the whole token list before the symbol, so a token that merely shares the symbol cannot win
// over the exact one. Tokens are not checked against the side's chain: the caller must pass those
// of that network.
SwapSelection iconSelection(const Side& side, const std::vector<SwapNetwork>& networks, const std::vector<SwapToken>& tokens)
{
    SwapSelection out{side.networkRecord(), side.token()};
    const auto network = std::find_if(networks.begin(), networks.end(), [&](const SwapNetwork& n) { return n.chainId == side.chainId; });
    if (network != networks.end()) out.network = *network;
    const bool coin = SwapConstants::isNative(side.tokenAddress);
    auto byAddress = std::find_if(tokens.begin(), tokens.end(), [&](const SwapToken& t) {
        return coin ? t.isNative : !t.isNative && SwapReviewRules::sameAddress(t.tokenAddress, side.tokenAddress);
    });
    if (byAddress == tokens.end())
        byAddress = std::find_if(tokens.begin(), tokens.end(),
                                 [&](const SwapToken& t) { return TextCase::upper(t.symbol) == TextCase::upper(side.symbol); });
    if (byAddress != tokens.end()) out.token = *byAddress;
    return out;
}

Card card(const Json& record, const ChainName& chainName, const ExplorerPrefix& explorerPrefix)
{
    Card out;
    out.source = side(record, "Src", "SrcAmount", chainName);
    out.destination = side(record, "Dst", "DstEstimatedAmount", chainName);
    out.status = status(record);
    const std::string source = textOf(record, "TxHash");
    const std::string fulfilled = textOf(record, "FulfilledTxHash");
    out.fulfilled = !fulfilled.empty();
    out.hash = out.fulfilled ? fulfilled : source;
    // The chain has to follow the chosen hash: a fulfilled swap shows the destination transaction,
    // which the source chain's explorer would not know.
    out.hashChain = out.fulfilled ? out.destination.chainId : out.source.chainId;
    out.hashLabel = out.fulfilled ? "Destination Tx" : "Transaction Hash";
    out.shownHash = WalletTokens::truncate(out.hash, 10, 8);
    if (!out.hash.empty()) {
        const std::string engine = explorerPrefix ? explorerPrefix(out.hashChain) : std::string();
        out.copyExplorerLink = SwapOutcome::transactionLink(engine, out.hash);
        out.explorerLink =
            SwapOutcome::transactionLink(engine.empty() ? fallbackExplorer(out.hashChain) : engine, out.hash);
    }
    if (out.fulfilled && !source.empty() && source != out.hash)
        out.sourceLine = "Source tx: " + WalletTokens::truncate(source, 8, 6);
    return out;
}

std::string relativeTime(const Json& record, std::chrono::system_clock::time_point now)
{
    return SwapFormat::relative(textOf(record, "CreatedAt"), now);
}

std::vector<Group> groups(const JsonArray& records, std::chrono::system_clock::time_point now)
{
    std::vector<Group> out;
    addToGroups(out, records, 0, now);
    return out;
}

// Stored positions index the whole list, so after appending records pass the old size as `first`:
// with 20 records grouped and 20 more added, 20 places positions 20 to 39. A smaller value would
// enter some twice. Groups already there keep the label they got from an earlier `now`.
void addToGroups(std::vector<Group>& groups, const JsonArray& records, std::size_t first,
                 std::chrono::system_clock::time_point now)
{
    for (std::size_t i = first; i < records.size(); ++i) {
        std::string label = SwapFormat::dateGroup(textOf(records[i], "CreatedAt"), now);
        const bool undated = label.empty();
        if (undated) label = undatedGroup;
        auto found = std::find_if(groups.begin(), groups.end(), [&](const Group& group) { return group.label == label; });
        if (found == groups.end()) {
            // The undated group stays last.
            auto place = groups.end();
            if (!undated && !groups.empty() && groups.back().label == undatedGroup) place = std::prev(groups.end());
            // Inserting may move the vector's storage, so `found` is taken anew from the insert
            // before it is used below.
            found = groups.insert(place, Group{std::move(label), {}});
        }
        found->records.push_back(i);
    }
}

JsonArray exportRows(const JsonArray& records)
{
    // The status in words, as the history shows it; the amounts in whole units, as the items hold them.
    static constexpr std::string_view statusColumn = "status";
    // The status column has no key to copy from, as its word is worked out from the record. A key
    // the record lacks leaves that column unset in the row.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 9> copied{{
        {"id", "Id"},
        {"orderId", "OrderId"},
        {statusColumn, ""},
        {"sourceSymbol", "SrcTokenSymbol"},
        {"sourceAmount", "SrcAmount"},
        {"sourceChainId", "SrcChainId"},
        {"destinationSymbol", "DstTokenSymbol"},
        {"destinationAmount", "DstEstimatedAmount"},
        {"destinationChainId", "DstChainId"},
    }};
    JsonArray rows;
    rows.reserve(records.size());
    for (const Json& record : records) {
        Json row = Json::emptyObject();
        for (const auto& [column, key] : copied) {
            if (column == statusColumn) row.set(std::string(column), status(record).label);
            else if (const Json* value = record.find(key)) row.set(std::string(column), *value);
        }
        const double seconds = SwapHistory::date(record.find("CreatedAt"));
        // An unreadable date is NaN and sets no column. Seconds become milliseconds, 1.5 giving
        // 1500, and the clamp to 8.64e15 (100 million days either side of 1970) keeps a huge date
        // within what llround can return.
        if (std::isfinite(seconds))
            row.set("createdAt", ISO8601::fractional(std::llround(std::clamp(seconds * 1000, -8.64e15, 8.64e15))));
        rows.push_back(std::move(row));
    }
    return rows;
}

std::string csv(const JsonArray& records)
{
    // These names fix the column order and repeat the ones exportRows sets; change both together.
    static const std::vector<std::string> headers{"id",           "orderId",           "status",
                                                  "sourceSymbol", "sourceAmount",      "sourceChainId",
                                                  "destinationSymbol", "destinationAmount", "destinationChainId",
                                                  "createdAt"};
    return WalletTokens::csv(headers, exportRows(records));
}

} // namespace kovra::SwapHistoryRules
