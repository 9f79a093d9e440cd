/*
 * Turns loose history records into the texts of the activity list, its details and its export.
 * Stored records are read through a TransactionStore, and the remaining functions work on the
 * records alone. A field that is missing or of the wrong type yields an empty text or no value
 * rather than an error. Amounts and fees both pass through units(), so list, details and CSV agree
 * on which are readable and on their exact value.
 */
#include "Wallet/WalletActivity.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "Encoding/BigUInt.hpp"
#include "Encoding/Decimal.hpp"
#include "Storage/HistoryIndex.hpp"
#include "Wallet/EVMWallet.hpp"
#include "Wallet/TransactionStore.hpp"
#include "Wallet/WalletDates.hpp"
#include "Wallet/WalletTexts.hpp"

namespace kovra::WalletActivity {
namespace {

// The most decimals a token's record may name; the engines refuse more.
constexpr int64_t maxDecimals = 255;

// Null both for a missing key and for a value that is not text. The pointer refers into the
// record, so use it only while that record lives unchanged.
const std::string* textOf(const Json& record, std::string_view key)
{
    const Json* value = record.find(key);
    return value ? value->string() : nullptr;
}

// The result can be empty: a missing, non-text or empty field all give "", which callers treat
// alike.
std::string nonEmptyText(const Json& record, std::string_view key)
{
    const std::string* text = textOf(record, key);
    return text ? *text : std::string();
}

// Base units with their decimals, both readable: a decimal text and a whole number of places no
// coin exceeds.
std::optional<Decimal> units(const Json& record, std::string_view amountKey, std::string_view decimalsKey)
{
    const std::string* digits = textOf(record, amountKey);
    const Json* places = record.find(decimalsKey);
    if (!digits || digits->empty() || !places) return std::nullopt;
    // A value that is not an exact integer becomes -1, so the range check below refuses it
    // together with real negatives.
    const int64_t decimals = places->exactInt64().value_or(-1);
    if (decimals < 0 || decimals > maxDecimals) return std::nullopt;
    // Only plain digits pass, so a sign, a point, a space or a hex prefix makes the whole amount
    // unreadable instead of partly read.
    if (!std::all_of(digits->begin(), digits->end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
    const auto value = BigUInt::fromText(*digits);
    if (!value) return std::nullopt;
    // The digits "500000000000000000" with 18 decimals give 0.5. The cast cannot overflow, since
    // decimals is at most 255 here.
    return Decimal::fromUnits(*value, static_cast<int>(decimals));
}

std::string withSymbol(const Decimal& value, const std::string& symbol)
{
    return symbol.empty() ? value.plainText() : value.plainText() + " " + symbol;
}

bool isTransfer(const Json& record)
{
    const std::string type = nonEmptyText(record, "type");
    return type == "transfer-native-token" || type == "transfer-token";
}

} // namespace

JsonArray read(const TransactionStore& store, const std::string& wallet, std::string_view chainId, bool allNetworks)
{
    return newestFirst(allNetworks ? store.listAll({wallet}) : store.list(wallet, EVMWallet::chainIdNumber(chainId)));
}

TransactionStore::Page page(const TransactionStore& store, const std::string& wallet, std::string_view chainId, bool allNetworks,
                            std::size_t first, std::size_t count)
{
    // The explicit optional is needed because nullopt and a plain number share no common type in
    // the conditional; an absent id asks for all networks.
    return store.page({wallet}, allNetworks ? std::nullopt : std::optional<int64_t>(EVMWallet::chainIdNumber(chainId)), first, count);
}

// Sorts positions rather than records, so each time is read once and not at every comparison.
// Times 5, 9, 5 give the order 1, 0, 2.
JsonArray newestFirst(JsonArray records)
{
    std::vector<double> times(records.size());
    for (std::size_t i = 0; i < records.size(); ++i) times[i] = HistoryIndex::time(records[i]);
    std::vector<std::size_t> order(records.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // The comparison must stay strict: with >= equal times would each precede the other, which the
    // sort does not allow.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return times[a] > times[b]; });
    JsonArray sorted;
    sorted.reserve(records.size());
    // Moving out is sound because order holds each position exactly once.
    for (std::size_t i : order) sorted.push_back(std::move(records[i]));
    return sorted;
}

std::string status(const Json& record)
{
    const std::string* text = textOf(record, "txStatus");
    return text && !text->empty() ? *text : std::string("unknown");
}

std::string title(const Json& record)
{
    std::string text = nonEmptyText(record, "type");
    std::replace(text.begin(), text.end(), '-', ' ');
    return text;
}

std::string amountText(const Json& record)
{
    const auto amount = units(record, "amount", "decimals");
    return amount ? withSymbol(*amount, nonEmptyText(record, "symbol")) : std::string();
}

std::string feeText(const Json& record)
{
    const auto fee = units(record, "fee", "feeDecimals");
    return fee ? withSymbol(*fee, nonEmptyText(record, "feeSymbol")) : std::string();
}

// For example, 500000000000000000 and a fee of 21000000000000, both with 18 decimals, add up to
// 0.500021. Equal symbols are not enough: a token may carry the coin's symbol, so any text under
// "tokenAddress", even an empty one, rules out a total.
std::string totalText(const Json& record)
{
    const auto amount = units(record, "amount", "decimals");
    const auto fee = units(record, "fee", "feeDecimals");
    const std::string symbol = nonEmptyText(record, "symbol");
    // A token's amount and the coin's fee do not add up.
    if (!amount || !fee || symbol.empty() || symbol != nonEmptyText(record, "feeSymbol") || textOf(record, "tokenAddress"))
        return {};
    return withSymbol(*amount + *fee, symbol);
}

std::string headline(const Json& record)
{
    // An unreadable amount comes back empty, so such a transfer falls back to its title just as
    // other types do.
    const std::string amount = isTransfer(record) ? amountText(record) : std::string();
    return amount.empty() ? title(record) : "Sent " + amount;
}

std::string counterparty(const Json& record)
{
    std::string to = nonEmptyText(record, "to");
    return to.empty() ? nonEmptyText(record, "from") : to;
}

std::string rowId(const Json& record)
{
    std::string hash = nonEmptyText(record, "hash");
    return hash.empty() ? nonEmptyText(record, "id") : hash;
}

std::string csv(const JsonArray& records)
{
    // These names are also the keys set on each row below; keep the two in step when adding or
    // renaming a column.
    static const std::vector<std::string> headers{"id",     "hash",  "type",         "status", "from",    "to",
                                                  "chainId", "timestamp", "amount", "token", "tokenAddress",
                                                  "fee",     "feeToken"};
    // Amounts in whole units, exactly, as the list and the details show them; "" where the record
    // does not say so readably.
    const auto exact = [](const Json& record, std::string_view amountKey, std::string_view decimalsKey) {
        const auto value = units(record, amountKey, decimalsKey);
        return value ? value->plainText() : std::string();
    };
    JsonArray rows;
    rows.reserve(records.size());
    for (const Json& record : records) {
        Json row = Json::emptyObject();
        for (std::string_view key : {"id", "hash", "type", "txStatus", "from", "to", "chainId"}) {
            // Values are copied with their stored type, and a key the record lacks is left out of
            // the row. Only "txStatus" changes its name.
            if (const Json* value = record.find(key)) row.set(key == "txStatus" ? "status" : std::string(key), *value);
        }
        // A missing or unusable timestamp is exported as the epoch, 1970-01-01, not as an empty
        // cell.
        row.set("timestamp", WalletDates::iso(record.find("timestamp")));
        row.set("amount", exact(record, "amount", "decimals"));
        row.set("token", nonEmptyText(record, "symbol"));
        row.set("tokenAddress", nonEmptyText(record, "tokenAddress"));
        row.set("fee", exact(record, "fee", "feeDecimals"));
        row.set("feeToken", nonEmptyText(record, "feeSymbol"));
        rows.push_back(std::move(row));
    }
    return WalletTokens::csv(headers, rows);
}

} // namespace kovra::WalletActivity
