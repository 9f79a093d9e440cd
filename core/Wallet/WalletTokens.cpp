/*
 * Helpers that read, combine and total loose token rows. Fields go through the same tolerant
 * readers, so a missing or wrongly typed text counts as empty and a missing number as 0. Rows from
 * different lists meet through key(), which includes the network, so onNetwork() has to run on a
 * list before merge() if its rows name none. transferable() filters the result of merge(). The
 * functions that take rows by value edit that copy and return it, and nothing is kept between
 * calls.
 */
#include "Wallet/WalletTokens.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "Encoding/JS.hpp"
#include "Encoding/TextCase.hpp"
#include "Encoding/Units.hpp"

namespace kovra::WalletTokens {
namespace {

// Only a JSON text is returned: a number in the field gives an empty string, whereas member() also
// converts texts to numbers.
std::string text(const Json& token, std::string_view name)
{
    const Json* value = token.find(name);
    const std::string* string = value ? value->string() : nullptr;
    return string ? *string : std::string();
}

double member(const Json& token, std::string_view name)
{
    return toDouble(token.find(name));
}

double value(const Json& token)
{
    return member(token, "balance") * member(token, "usdRate");
}

} // namespace

double toDouble(const Json* value)
{
    if (!value) return 0;
    // Numbers and Booleans are settled first; only what has no loose double is parsed as text.
    if (auto number = value->looseDouble()) return *number;
    if (const std::string* string = value->string()) return Units::toDouble(*string);
    return 0;
}

bool isBalanceUnread(const Json& token)
{
    const Json* flag = token.find(balanceUnread);
    return flag && flag->boolean() == true;
}

PricedTotal pricedTotal(const JsonArray& tokens)
{
    PricedTotal total;
    for (const Json& token : tokens) {
        const bool unread = isBalanceUnread(token);
        const auto value = worth(member(token, "balance"), member(token, "usdRate"));
        if (value && !unread) {
            // One infinite or NaN worth would spoil the sum for every later row, so it is not
            // added.
            if (std::isfinite(*value)) total.usd += *value;
            ++total.priced;
            continue;
        }
        std::string symbol = text(token, "symbol");
        if (symbol.empty()) symbol = text(token, "name");
        // An unread balance takes precedence: such a row is listed as unread even when its price
        // is also missing.
        auto& names = unread ? total.unread : total.unpriced;
        if (std::find(names.begin(), names.end(), symbol) == names.end()) names.push_back(std::move(symbol));
    }
    return total;
}

// Addresses are lower-cased and symbols upper-cased so that spelling does not split a token:
// "0xAB" on "bsc" gives "0xab:BSC", and a native "eth" on "eth" gives "native:ETH:ETH". Non-native
// rows without an address on the same network share one key.
std::string key(const Json& token)
{
    const Json* native = token.find("isNative");
    const std::string network = TextCase::upper(text(token, "networkSymbol"));
    if (native && native->boolean() == true) return "native:" + TextCase::upper(text(token, "symbol")) + ":" + network;
    return TextCase::lower(text(token, "tokenAddress")) + ":" + network;
}

JsonArray merge(const JsonArray& primary, const JsonArray& additional)
{
    // Keyed once each: the first additional copy of a key is the one that counts.
    std::unordered_map<std::string, const Json*> firstCopy;
    firstCopy.reserve(additional.size());
    // The pointers refer into `additional`, which must stay unchanged until the merge is done. The
    // vector keeps list order, which the hash map does not.
    std::vector<std::pair<std::string, const Json*>> additionalKeys;
    additionalKeys.reserve(additional.size());
    for (const auto& token : additional) {
        auto& entry = additionalKeys.emplace_back(key(token), &token);
        firstCopy.try_emplace(entry.first, &token);
    }

    std::unordered_set<std::string> seen;
    seen.reserve(primary.size() + additional.size());
    JsonArray merged;
    merged.reserve(primary.size() + additional.size());
    for (const auto& token : primary) {
        Json copy = token;
        // insert() returns the position of the key even when it was already there, so a repeated
        // primary row still finds its rate. Repeated primary rows all stay in the list.
        auto [tokenKey, fresh] = seen.insert(key(token));
        (void)fresh;
        if (auto other = firstCopy.find(*tokenKey); other != firstCopy.end()) {
            const Json* rate = other->second->find("usdRate");
            // A positive additional rate replaces even a positive primary one, in the form it was
            // stored; the primary balance is kept.
            if (toDouble(rate) > 0 && copy.isObject()) copy.set("usdRate", *rate);
        }
        merged.push_back(std::move(copy));
    }
    for (const auto& [otherKey, other] : additionalKeys) {
        if (seen.contains(otherKey)) continue;
        // Written as a negation so that NaN is refused too. A refused copy is not marked as seen:
        // with copies of balance 0 and then 5, the second is listed.
        if (!(member(*other, "balance") > 0)) continue;
        merged.push_back(*other);
        seen.insert(otherKey);
    }

    // Larger value first; equal values (and NaN, which compares false both ways) keep their order.
    return JS::sorted(std::move(merged), [](const Json& a, const Json& b) {
        double x = value(a), y = value(b);
        if (x > y) return -1;
        if (y > x) return 1;
        return 0;
    });
}

JsonArray transferable(const JsonArray& primary, const JsonArray& additional, const std::string& networkSymbol)
{
    const std::string network = TextCase::upper(networkSymbol);
    JsonArray out;
    for (auto& token : merge(primary, additional)) {
        const std::string tokenNetwork = TextCase::upper(text(token, "networkSymbol"));
        // Rows without a network pass for whichever network is asked for.
        if (!tokenNetwork.empty() && tokenNetwork != network) continue;
        double balance = member(token, "balance");
        if (balance > 0 || balance * member(token, "usdRate") > 0) out.push_back(std::move(token));
    }
    return out;
}

JsonArray priced(JsonArray rows, const std::map<std::string, double>& rates)
{
    for (Json& row : rows) {
        if (!row.isObject() || member(row, "usdRate") > 0) continue;
        // Only the row's symbol is upper-cased, so a lower-case key in `rates` is never found.
        auto rate = rates.find(TextCase::upper(text(row, "symbol")));
        if (rate != rates.end() && rate->second > 0) row.set("usdRate", rate->second);
    }
    return rows;
}

JsonArray onNetwork(JsonArray rows, const std::string& networkSymbol)
{
    if (networkSymbol.empty()) return rows;
    for (Json& row : rows)
        if (row.isObject() && text(row, "networkSymbol").empty()) row.set("networkSymbol", networkSymbol);
    return rows;
}

// Two searches per row: the first confirms, by network and symbol, that the row is its network's
// own coin; the second looks for a name by symbol alone, across the whole list. A native row with
// another symbol keeps its name.
JsonArray withNetworkCoinNames(JsonArray rows, const JsonArray& networks)
{
    auto coinOf = [](const Json& chain) -> const Json* {
        const Json* coin = chain.find("nativeToken");
        return coin && coin->isObject() ? coin : nullptr;
    };
    for (Json& row : rows) {
        const Json* native = row.find("isNative");
        if (!native || native->boolean() != true || !row.isObject()) continue;
        const std::string network = TextCase::upper(text(row, "networkSymbol"));
        const std::string symbol = TextCase::upper(text(row, "symbol"));
        if (network.empty()) continue;
        const bool networksCoin = std::any_of(networks.begin(), networks.end(), [&](const Json& chain) {
            const Json* coin = coinOf(chain);
            return coin && TextCase::upper(text(chain, "symbol")) == network && TextCase::upper(text(*coin, "symbol")) == symbol;
        });
        if (!networksCoin) continue;
        // The first network whose coin this is names it: ETH is "Ethereum" on Linea too.
        for (const Json& chain : networks) {
            const Json* coin = coinOf(chain);
            if (!coin || TextCase::upper(text(*coin, "symbol")) != symbol) continue;
            // A coin without a name is passed over; if no network names the coin, the row keeps
            // the name it had.
            if (const std::string name = text(*coin, "name"); !name.empty()) {
                row.set("name", name);
                break;
            }
        }
    }
    return rows;
}

Json dictionary(const PortfolioToken& token)
{
    JsonObject record;
    record.set("symbol", token.symbol);
    record.set("name", token.name);
    record.set("icon", token.icon);
    record.set("tokenAddress", token.tokenAddress);
    record.set("balance", token.balance);
    record.set("usdRate", token.usdRate);
    record.set("decimals", static_cast<long long>(token.decimals));
    record.set("isNative", token.isNative);
    record.set("networkSymbol", token.networkSymbol);
    record.set("total_supply", 0);
    return Json(std::move(record));
}

} // namespace kovra::WalletTokens
