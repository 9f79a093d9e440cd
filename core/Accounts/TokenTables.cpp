#include "Accounts/TokenTables.hpp"

#include <optional>

#include "Storage/AppStore.hpp"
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

JsonArray read(const WalletStorage& storage, std::string_view key)
{
    auto stored = storage.app().object(key);
    return rows(stored ? &*stored : nullptr);
}

JsonArray readToChange(const WalletStorage& storage, std::string_view key)
{
    auto table = storage.app().listToChange(key, [](const Json& row) { return row.isObject(); });
    if (!table) throw TokenTableError();
    return std::move(*table);
}

void write(const WalletStorage& storage, std::string_view key, const JsonArray& rows)
{
    (void)readToChange(storage, key);
    storage.app().setObject(key, Json(rows));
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
    auto table = withNativeRow(storage, key, nativeToken);
    if (!table) return false;
    storage.app().setObject(key, Json(std::move(*table)));
    return true;
}

std::size_t addNativeRows(const WalletStorage& storage, const std::vector<std::pair<std::string, Json>>& natives)
{
    std::vector<std::pair<std::string, Json>> tables;
    for (const auto& [key, nativeToken] : natives) {
        try {
            if (auto table = withNativeRow(storage, key, nativeToken)) tables.emplace_back(key, Json(std::move(*table)));
        } catch (const TokenTableError&) {
            // Left as it is: the native row is a convenience.
        }
    }
    storage.app().setObjects(tables);
    return tables.size();
}

} // namespace kovra::TokenTables
