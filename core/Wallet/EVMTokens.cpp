// The EVM engine's single-token operations: importing a contract into the account's table and
// the details of one token or of the native coin, with fresh balances and USD rates.
#include <optional>
#include <string>
#include <utility>

#include "Accounts/TokenTables.hpp"
#include "Encoding/TextCase.hpp"
#include "Encoding/Units.hpp"
#include "Network/ABI.hpp"
#include "Network/EVMClient.hpp"
#include "Network/TaskKit.hpp"
#include "Wallet/EVMWallet.hpp"
#include "Wallet/PriceCache.hpp"
#include "Wallet/WalletError.hpp"
#include "Wallet/WalletTokens.hpp"

namespace kovra {
namespace {

constexpr uint8_t nameSelector[] = {0x06, 0xfd, 0xde, 0x03};
constexpr uint8_t symbolSelector[] = {0x95, 0xd8, 0x9b, 0x41};
constexpr uint8_t decimalsSelector[] = {0x31, 0x3c, 0xe5, 0x67};

std::string textField(const Json& row, std::string_view key)
{
    const Json* value = row.find(key);
    const std::string* text = value ? value->string() : nullptr;
    return text ? *text : std::string();
}

// The nine keys of a token record, in their stored order.
Json tokenRecord(std::string name, std::string symbol, Json decimals, Json totalSupply, Json balance, std::string address,
                 std::string icon, Json usdRate)
{
    JsonObject record;
    record.set("name", Json(std::move(name)));
    record.set("symbol", Json(std::move(symbol)));
    record.set("decimals", std::move(decimals));
    record.set("total_supply", std::move(totalSupply));
    record.set("balance", std::move(balance));
    record.set("tokenAddress", Json(std::move(address)));
    record.set("icon", Json(std::move(icon)));
    record.set("isNative", Json(false));
    record.set("usdRate", std::move(usdRate));
    return Json(std::move(record));
}

// The nearest double of the supply; 0 when its digits do not read as one.
double supplyValue(const UIntBytes& supply)
{
    return Units::readDouble(supply.description()).value_or(0);
}

// A table row that describes its token well enough to skip the chain: a symbol and decimals.
bool describesToken(const Json& row)
{
    const Json* decimals = row.find("decimals");
    const std::optional<double> places = decimals && decimals->isNumber() ? decimals->number() : std::nullopt;
    return !textField(row, "symbol").empty() && places && *places > 0;
}

} // namespace

void EVMWallet::importToken(const std::string& address)
{
    // One contract is one row, whatever the letter case it was typed in: the first spelling stays.
    if (TokenTables::hasTokenAddress(TokenTables::readToChange(*storage_, tokenTableName()), address)) return;
    try {
        const EVMClient::TokenInfo info = client()->tokenInfo(address);
        std::string icon = trustWalletIcon(chainId(), checksum(address));
        if (icon.empty()) icon = textField(activeNetwork_, "icon");
        Json record = tokenRecord(info.name, info.symbol, Json(info.decimals), Json(supplyValue(info.totalSupply)), Json(0),
                                  address, std::move(icon), Json(0));
        TokenTables::update(*storage_, tokenTableName(), [&](JsonArray& table) {
            if (TokenTables::hasTokenAddress(table, address)) return false;
            table.insert(table.empty() ? table.begin() : table.begin() + 1, std::move(record));
            return true;
        });
    } catch (const std::exception&) {
        throw WalletError(std::string(importFailed));
    }
    // The next listing shows the new row instead of the table as it was before.
    clearListTokenCache();
}

Json EVMWallet::tokenDetails(const std::string& address) const
{
    const std::string wanted = TextCase::lower(address);
    for (const Json& row : storedTokens()) {
        if (TextCase::lower(textField(row, "tokenAddress")) != wanted) continue;
        if (!describesToken(row)) break;
        Json record = row;
        record.object()->set("balance", Json(tokenBalance(address)));
        record.object()->set("usdRate", Json(prices_ ? prices_->rate(textField(row, "symbol")) : 0.0));
        return record;
    }

    // The balance is read beside the token's facts; when the facts cannot be read, the balance
    // read is cancelled and its answer dropped.
    struct Outcome {
        std::optional<EVMClient::TokenInfo> info;
        double balance = 0;
    };
    const std::vector<std::function<Outcome()>> tasks{
        [&] { return Outcome{client()->tokenInfo(address), 0}; },
        [&] { return Outcome{std::nullopt, tokenBalance(address)}; },
    };
    try {
        const std::vector<Outcome> outcome = TaskKit::runParallel(tasks);
        const EVMClient::TokenInfo& info = *outcome[0].info;
        std::string icon = trustWalletIcon(chainId(), checksum(address));
        if (icon.empty()) icon = textField(activeNetwork_, "icon");
        const double rate = prices_ ? prices_->rate(info.symbol) : 0.0;
        return tokenRecord(info.name, info.symbol, Json(info.decimals), Json(supplyValue(info.totalSupply)),
                           Json(outcome[1].balance), address, std::move(icon), Json(rate));
    } catch (const std::exception&) {
        return tokenRecord({}, {}, Json(0), Json(0), Json(0), {}, {}, Json(0));
    }
}

JsonArray EVMWallet::seed(JsonArray list, const std::string& address, const std::string& fallbackName,
                          const std::string& fallbackSymbol, const std::string& icon, double usdRate) const
{
    if (TokenTables::hasTokenAddress(list, address)) return list;
    std::string name, tokenSymbol;
    UIntBytes places;
    try {
        const auto chain = client();
        name = ABI::string(chain->call(address, BytesView(nameSelector, sizeof nameSelector)));
        tokenSymbol = ABI::string(chain->call(address, BytesView(symbolSelector, sizeof symbolSelector)));
        places = ABI::uint(chain->call(address, BytesView(decimalsSelector, sizeof decimalsSelector)));
    } catch (const std::exception&) {
        return list;
    }
    int64_t decimals = 18;
    if (places.bytes().size() <= 8) {
        uint64_t value = 0;
        for (uint8_t byte : places.bytes()) value = (value << 8) | byte;
        if (value != 0 && value <= static_cast<uint64_t>(INT64_MAX)) decimals = static_cast<int64_t>(value);
    }
    Json row = tokenRecord(name.empty() ? fallbackName : name, tokenSymbol.empty() ? fallbackSymbol : tokenSymbol,
                           Json(static_cast<long long>(decimals)), Json(0), Json(0), address, icon, Json(usdRate));
    try {
        // Into the table as it stands now, not as this listing read it: another load may have
        // added rows since.
        return TokenTables::update(*storage_, tokenTableName(), [&](JsonArray& table) {
            if (TokenTables::hasTokenAddress(table, address)) return false;
            table.insert(table.begin(), row);
            return true;
        });
    } catch (const std::exception&) {
        // The listing shows the row; the table gets it at a later listing.
        list.insert(list.begin(), std::move(row));
        return list;
    }
}

Json EVMWallet::nativeTokenDetails() const
{
    Json record = nativeToken();
    // A balance the node did not give is marked unread, never shown as 0 coins.
    const std::optional<double> balance = readNativeBalance();
    record.object()->set("balance", Json(balance.value_or(0)));
    if (!balance) record.object()->set(std::string(WalletTokens::balanceUnread), Json(true));
    record.object()->set("usdRate", Json(prices_ ? prices_->rate(textField(record, "symbol")) : 0.0));
    return record;
}

} // namespace kovra
