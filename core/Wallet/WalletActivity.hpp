#pragma once
// The activity list of the wallet home and the texts of its rows: which records of the local
// history (TransactionStore) an account sees, newest first, on the active network or on every
// network; the row texts the list and the transaction details share; and the CSV export of the
// shown records. Records are the history's loose records. Pure apart from the store read; safe
// from any thread.
#include <string>
#include <string_view>

#include "Encoding/Json.hpp"
#include "Wallet/TransactionStore.hpp"

namespace kovra {

namespace WalletActivity {

// The CSV export's file name, offered in the save dialog.
inline constexpr std::string_view exportFileName = "transaction-history.csv";

// The records sent from `wallet` (letter case ignored), newest first: on every network when
// `allNetworks`, else those whose "chainId" reads as the number of the chain id text (an optional
// sign and digits; 0 for anything else). Never fails: an unreadable history shows as empty.
JsonArray read(const TransactionStore& store, const std::string& wallet, std::string_view chainId, bool allNetworks);
// `count` of those records from the `first`, and how many there are: only they are decoded.
TransactionStore::Page page(const TransactionStore& store, const std::string& wallet, std::string_view chainId, bool allNetworks,
                            std::size_t first, std::size_t count);

// A stable sort by "timestamp" (a number, else 0), largest first: equal times keep their order.
JsonArray newestFirst(JsonArray records);

// The record's "txStatus" text; "unknown" when it has none, since nothing asked the chain.
std::string status(const Json& record);
// The "type" text with each "-" written as a space ("transfer native token").
std::string title(const Json& record);
// What moved, as exact decimal text: the record's "amount" (base units) in its "decimals", then
// its "symbol" ("0.5 ETH"); "" when the record does not say so readably (a swap, a damaged record).
std::string amountText(const Json& record);
// What the network charged, the same way from "fee", "feeDecimals" and "feeSymbol"; "" when the
// record holds no fee (sent before fees were recorded, still pending, or on a network that does
// not report it).
std::string feeText(const Json& record);
// The amount and the fee together when both are in the same coin ("0.500021 ETH"); "" otherwise.
std::string totalText(const Json& record);
// The row's headline: "Sent 0.5 ETH" for a transfer of readable amount (the history holds only
// what this wallet sent), else title().
std::string headline(const Json& record);
// The other side of the transfer: the "to" text, else the "from" text, else "".
std::string counterparty(const Json& record);
// What the details route carries: the "hash" text, else the "id" text, else "".
std::string rowId(const Json& record);

// The export: a header line "id","hash","type","status","from","to","chainId","timestamp",
// "amount","token","tokenAddress","fee","feeToken" and one line per record in the given order:
// each value as stored ("status" is "txStatus"), the timestamp in ISO 8601 UTC with milliseconds,
// the amount and fee as exact decimal text in whole units (as amountText and feeText, without the
// symbol), the token and fee token their symbols; quotes doubled, formula cells guarded.
std::string csv(const JsonArray& records);

} // namespace WalletActivity
} // namespace kovra
