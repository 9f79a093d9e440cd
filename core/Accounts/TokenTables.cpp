#include "Accounts/TokenTables.hpp"

#include <algorithm>
#include <mutex>
#include <optional>
#include <set>

#include "Storage/AppStore.hpp"
#include "Storage/FileError.hpp"
#include "Storage/WalletStorage.hpp"

namespace kovra::TokenTables {
namespace {

std::string lowered(std::string_view text)
{
    std::string result(text);
    for (char& c : result)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return result;
}

const std::string* text(const Json& row, std::string_view key)
{
    const Json* value = row.find(key);
    return value ? value->string() : nullptr;
}

} // namespace

std::string key(std::string_view publicKey, std::string_view networkSymbol, std::string_view rpc)
{
    std::string result;
    result.reserve(8 + publicKey.size() + networkSymbol.size() + rpc.size());
    result.append("token-").append(publicKey).append("-").append(networkSymbol).append("-").append(rpc);
    return result;
}

Json row(const Row& row)
{
    JsonObject object;
    object.reserve(9);
    object.set("name", row.name);
    object.set("symbol", row.symbol);
    object.set("decimals", Json(static_cast<long long>(row.decimals)));
    object.set("total_supply", row.totalSupply);
    object.set("balance", 0);
    object.set("tokenAddress", row.tokenAddress);
    object.set("icon", row.icon);
    object.set("isNative", row.isNative);
    object.set("usdRate", row.usdRate);
    return object;
}

JsonArray rows(const Json* stored)
{
    if (!stored || !stored->isArray()) return {};
    for (const Json& row : *stored->array())
        if (!row.isObject()) return {};
    return *stored->array();
}

namespace {

constexpr std::string_view prefix = "token-";

// One lock for every writer of the tables in the process, whichever storage object it uses: a
// read-modify-write of one table must not interleave with another's. Recursive, since the move of
// the earlier application's tables writes too, from inside a writer's read.
std::recursive_mutex& writersLock()
{
    static std::recursive_mutex mutex;
    return mutex;
}

bool isRow(const Json& row) { return row.isObject(); }

// Takes the tables that the settings file holds (the earlier application kept them there) into
// their own file, once per store: the readable ones move together, and leave the settings file
// only once the file holds them; one that cannot be read stays where it is. When the move fails,
// every table is still where it was, and the next use tries again.
void adopt(const WalletStorage& storage)
{
    AppStore& settings = storage.app();
    KeyedLog& tables = settings.tables();
    if (tables.adopted()) return;
    std::lock_guard lock(writersLock());
    if (tables.adopted()) return;
    std::vector<std::pair<std::string, Json>> moving;
    for (const std::string& key : settings.keys()) {
        if (!key.starts_with(prefix)) continue;
        if (auto table = settings.listToChange(key, isRow)) moving.emplace_back(key, Json(std::move(*table)));
    }
    try {
        tables.set(moving);
        settings.removeWhere([&](std::string_view key, const std::optional<SecretBytes>&) {
            return std::any_of(moving.begin(), moving.end(), [&](const auto& moved) { return moved.first == key; });
        });
    } catch (const Error&) {
        return;
    }
    tables.markAdopted();
}

// Writes the tables in one append. A table that the settings file still holds (not moved yet, or
// the earlier application wrote it since) then leaves it.
void store(const WalletStorage& storage, const std::vector<std::pair<std::string, Json>>& tables)
{
    AppStore& app = storage.app();
    app.tables().set(tables);
    bool moved = false;
    for (const auto& [key, table] : tables) moved = moved || app.contains(key);
    if (moved)
        app.removeWhere([&](std::string_view key, const std::optional<SecretBytes>&) {
            return std::any_of(tables.begin(), tables.end(), [&](const auto& table) { return table.first == key; });
        });
}

} // namespace

JsonArray read(const WalletStorage& storage, std::string_view key)
{
    adopt(storage);
    // A table the settings file holds is newer than any in the tables' file: it was not moved yet,
    // or the earlier application wrote it since.
    if (storage.app().contains(key)) {
        auto stored = storage.app().object(key);
        return rows(stored ? &*stored : nullptr);
    }
    auto stored = storage.app().tables().value(key);
    return rows(stored ? &*stored : nullptr);
}

JsonArray readToChange(const WalletStorage& storage, std::string_view key)
{
    adopt(storage);
    if (storage.app().contains(key)) {
        auto table = storage.app().listToChange(key, isRow);
        if (!table) throw TokenTableError();
        return std::move(*table);
    }
    const KeyedLog& tables = storage.app().tables();
    if (!tables.readable()) throw TokenTableError();
    auto stored = tables.value(key);
    if (!stored) return {};
    const JsonArray* list = stored->array();
    if (!list || !std::all_of(list->begin(), list->end(), isRow)) throw TokenTableError();
    return *list;
}

void write(const WalletStorage& storage, std::string_view key, const JsonArray& rows)
{
    update(storage, key, [&](JsonArray& table) {
        table = rows;
        return true;
    });
}

JsonArray update(const WalletStorage& storage, std::string_view key, const std::function<bool(JsonArray&)>& change)
{
    std::lock_guard lock(writersLock());
    JsonArray table = readToChange(storage, key);
    if (change(table)) store(storage, {{std::string(key), Json(table)}});
    return table;
}

std::vector<std::string> keys(const WalletStorage& storage)
{
    adopt(storage);
    std::set<std::string> all;
    if (auto tables = storage.app().tables().values())
        for (const auto& [key, table] : *tables) all.insert(key);
    for (const std::string& key : storage.app().keys())
        if (key.starts_with(prefix)) all.insert(key);
    return {all.begin(), all.end()};
}

bool isNative(const Json& row)
{
    const Json* value = row.find("isNative");
    return value && value->boolean() == true;
}

std::string balanceKey(const Json& row)
{
    if (isNative(row)) return std::string(nativeBalanceKey);
    const std::string* address = text(row, "tokenAddress");
    return address ? lowered(*address) : std::string();
}

bool hasTokenAddress(const JsonArray& rows, std::string_view address)
{
    const std::string wanted = lowered(address);
    for (const Json& row : rows) {
        if (isNative(row)) continue;
        const std::string* stored = text(row, "tokenAddress");
        if (stored && lowered(*stored) == wanted) return true;
    }
    return false;
}

namespace {

// The table with the native row put first; none when a row already has its symbol.
std::optional<JsonArray> withNativeRow(const WalletStorage& storage, std::string_view key, const Json& nativeToken)
{
    const std::string* symbol = text(nativeToken, "symbol");
    JsonArray table = readToChange(storage, key);
    for (const Json& row : table) {
        const std::string* existing = text(row, "symbol");
        if (symbol && existing && *existing == *symbol) return std::nullopt;
    }
    table.insert(table.begin(), nativeToken);
    return table;
}

} // namespace

bool addNativeRow(const WalletStorage& storage, std::string_view key, const Json& nativeToken)
{
    std::lock_guard lock(writersLock());
    auto table = withNativeRow(storage, key, nativeToken);
    if (!table) return false;
    store(storage, {{std::string(key), Json(std::move(*table))}});
    return true;
}

std::size_t addNativeRows(const WalletStorage& storage, const std::vector<std::pair<std::string, Json>>& natives)
{
    std::lock_guard lock(writersLock());
    std::vector<std::pair<std::string, Json>> tables;
    for (const auto& [key, nativeToken] : natives) {
        try {
            if (auto table = withNativeRow(storage, key, nativeToken)) tables.emplace_back(key, Json(std::move(*table)));
        } catch (const TokenTableError&) {
            // Left as it is: the native row is a convenience.
        }
    }
    store(storage, tables);
    return tables.size();
}

} // namespace kovra::TokenTables
