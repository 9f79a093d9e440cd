#pragma once
// Token tables: the persisted list of token rows that one account keeps for one network reached
// through one RPC endpoint (which coins and tokens the wallet shows there, with names, symbols,
// decimals, contract addresses and icons), under "token-<public key>-<network symbol>-<RPC URL>".
// Tables live in a file of their own (AppStore::tables()), where a change appends only the tables
// it changes, so creating an account costs the same beside 1 or 100 others. The earlier application
// kept them in the settings file (the dots of the URL nesting the value there): at first use each
// readable one moves in, and leaves the settings file only once the file holds it; one that cannot
// be read stays there as it is. A table that the settings file holds is taken over the file's (it
// was not moved yet, or the earlier application wrote it since). Balances and rates are never
// written back: every writer stores 0 (the Tolk seed row's rate 1 aside).
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Base/Error.hpp"
#include "Encoding/Json.hpp"

namespace kovra {

class WalletStorage;

// A stored table that cannot be read (it does not decode, or is not a list of rows): writers stop
// with this, and nothing is written over the table.
class TokenTableError : public Error {
public:
    static constexpr std::string_view unreadable = "The stored token list cannot be read, so it was not changed.";
    TokenTableError() : Error(std::string(unreadable)) {}
};

namespace TokenTables {

// The balance key of the native row.
inline constexpr std::string_view nativeBalanceKey = "__native__";

// Exact concatenation: a different case of the address or a trailing "/" on the URL is another
// table. Absent parts are passed as empty text.
std::string key(std::string_view publicKey, std::string_view networkSymbol, std::string_view rpc);

// A row with all nine members, in their stored order.
struct Row {
    std::string name{};
    std::string symbol{};
    int64_t decimals = 18;
    double totalSupply = 0;
    std::string tokenAddress{}; // empty for the native coin
    std::string icon{};
    bool isNative = false;
    double usdRate = 0;
};
Json row(const Row& row);

// The rows of a stored value: an array whose every element is an object, else none at all.
JsonArray rows(const Json* stored);
// The table under a key, for showing it: a missing or unreadable value is empty. Nothing may be
// written from it.
JsonArray read(const WalletStorage& storage, std::string_view key);
// The table for a writer to change: empty when none (or null) is stored; TokenTableError when one is
// stored but cannot be read, or the tables' file cannot be read.
JsonArray readToChange(const WalletStorage& storage, std::string_view key);
// Replaces the table. Throws TokenTableError, writing nothing, over a stored table that cannot be
// read, and FileError when it cannot be saved.
void write(const WalletStorage& storage, std::string_view key, const JsonArray& rows);
// Reads the table, lets `change` edit it (it gives whether it changed anything) and stores the
// result, all under one lock that every writer of the tables in the process takes, so loads and
// imports running side by side never drop each other's rows. Gives the table as it now stands.
// Throws as write(); `change` must not reach the network.
JsonArray update(const WalletStorage& storage, std::string_view key, const std::function<bool(JsonArray&)>& change);
// The keys of every stored table, readable or not, sorted.
std::vector<std::string> keys(const WalletStorage& storage);

// The native coin's row: "isNative" is the Boolean true.
bool isNative(const Json& row);
// "__native__" for the native row, else the lower-cased "tokenAddress", else empty text.
std::string balanceKey(const Json& row);
// Whether a row other than the native one has this contract address, in any letter case.
bool hasTokenAddress(const JsonArray& rows, std::string_view address);

// Puts the native token object first in the table unless a row already has its "symbol"
// (exactly). Gives whether the table was written; throws TokenTableError over a table that cannot
// be read, and FileError when it cannot be saved.
bool addNativeRow(const WalletStorage& storage, std::string_view key, const Json& nativeToken);
// The same for several tables (key, native token object), in one append: tables that cannot be
// read, or already hold the symbol, are left alone. Gives how many were written; throws FileError
// when they cannot be saved, and then writes none.
std::size_t addNativeRows(const WalletStorage& storage, const std::vector<std::pair<std::string, Json>>& natives);

} // namespace TokenTables
} // namespace kovra
