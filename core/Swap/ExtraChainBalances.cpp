/*
 * Collects a wallet's coin and token balances on the chains of a fixed table, adds dollar rates,
 * and keeps the last result for a while. tokens() filters the network list, runs chainTokens() for
 * several chains at once, each of which reads its tokens on threads of its own, then asks prices()
 * once for all rows. Failures shrink the answer instead of ending it: a failed chain or token read
 * drops its rows, and a failed price request leaves rates at 0. The mutex guards the cache alone
 * and is not held during network calls.
 */
#include "Swap/ExtraChainBalances.hpp"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <functional>
#include <thread>

#include "Accounts/ChainCatalog.hpp"
#include "Base/CancelToken.hpp"
#include "Encoding/TextCase.hpp"
#include "Encoding/Units.hpp"
#include "Network/EVMClient.hpp"
#include "Network/HTTPClient.hpp"

namespace kovra {
namespace {

// Runs the tasks on at most `limit` threads at once; results in the tasks' order. A failing task
// gives none. The caller's cancellation reaches every task; no thread outlives the call.
template <typename T>
std::vector<std::optional<T>> runBounded(std::size_t limit, const std::vector<std::function<std::optional<T>()>>& tasks)
{
    // Sized in advance and not resized: each worker writes only to the indices it drew, so the
    // slots need no lock.
    std::vector<std::optional<T>> results(tasks.size());
    if (tasks.empty()) return results;
    CancelToken group = CancelToken::current().child();
    std::atomic<std::size_t> next{0};
    auto worker = [&] {
        // Puts the group's token in force on this new thread, so that cancelling the caller also
        // reaches the tasks.
        CancelScope scope(group);
        // The atomic increment hands out each index once. With two threads and five tasks,
        // whichever thread finishes first takes the next index until 5 is reached.
        for (std::size_t i = next++; i < tasks.size(); i = next++) {
            // An exception leaving a thread's function would end the process, so it is dropped
            // here and the slot stays empty.
            try {
                results[i] = tasks[i]();
            } catch (...) {
            }
        }
    };
    std::vector<std::thread> threads;
    // A limit of 0 counts as 1, and there are no more threads than tasks: limit 8 with 3 tasks
    // starts 3.
    std::size_t count = std::min(std::max<std::size_t>(limit, 1), tasks.size());
    threads.reserve(count);
    for (std::size_t i = 0; i < count; ++i) threads.emplace_back(worker);
    // Joining before the return is what lets tasks hold references to the caller's local
    // variables.
    for (auto& thread : threads) thread.join();
    return results;
}

// A null object, a missing member and a member that is not text all give the empty string.
std::string textOf(const Json* object, std::string_view key)
{
    const Json* value = object ? object->find(key) : nullptr;
    return value && value->isString() ? *value->string() : std::string();
}

// The chain id of a network record as a decimal integer; -1 when it does not read.
int64_t chainIdOf(const Json& network)
{
    const Json* id = network.find("chainId");
    std::string text;
    if (id && id->isString()) text = *id->string();
    else if (id && id->numberValue()) {
        // A number counts only when it is exactly an int64.
        if (auto exact = id->numberValue()->int64()) return *exact;
        return -1;
    } else return -1;
    std::string_view view(text);
    // from_chars does not accept a leading plus, so one is dropped first. The whole text must then
    // be used up: "+25" gives 25, while "25x" and "0x19" give -1.
    if (!view.empty() && view.front() == '+') view.remove_prefix(1);
    int64_t value = 0;
    auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), value);
    if (view.empty() || error != std::errc() || end != view.data() + view.size()) return -1;
    return value;
}

bool isWebAddress(std::string_view url)
{
    return (url.starts_with("https://") && url.size() > 8) || (url.starts_with("http://") && url.size() > 7);
}

int decimalsOf(double value)
{
    // NaN would pass through the clamp and has no defined conversion to int. Finite values lose
    // their fraction: 6.9 becomes 6.
    if (!std::isfinite(value)) return 18;
    // Beyond any real token; clamped so the conversion stays defined.
    return static_cast<int>(std::clamp(std::trunc(value), -1024.0, 1024.0));
}

// Whole units of a raw balance; none unless above 0.
std::optional<double> positive(const UIntBytes& raw, int decimals)
{
    // A raw balance of 1500000 with 6 decimals becomes 1.5. The negated comparison below also
    // turns away NaN.
    double value = Units::toDouble(Units::format(raw.description(), decimals));
    if (!(value > 0)) return std::nullopt;
    return value;
}

Json dictionary(std::string symbol, std::string name, std::string icon, std::string tokenAddress, double balance,
                int decimals, bool isNative, const std::string& networkSymbol)
{
    JsonObject row;
    row.set("symbol", Json(std::move(symbol)));
    row.set("name", Json(std::move(name)));
    row.set("icon", Json(std::move(icon)));
    row.set("tokenAddress", Json(std::move(tokenAddress)));
    row.set("balance", Json(balance));
    // Stays 0 until tokens() has the prices and overwrites it.
    row.set("usdRate", Json(0.0));
    row.set("decimals", Json(decimals));
    row.set("isNative", Json(isNative));
    // tokens() reads this back to sort the rows by chain.
    row.set("networkSymbol", Json(networkSymbol));
    row.set("total_supply", Json(0));
    return Json(std::move(row));
}

} // namespace

const std::map<int64_t, int64_t>& ExtraChainBalances::swapIds()
{
    // From the chain id in a network record to the id the swap catalogue is asked with: 59144
    // stays the same, 25 becomes 100000019. The keys also decide which networks covers() accepts,
    // so a new chain needs an entry here.
    static const std::map<int64_t, int64_t> table{
        {4663, 4663},        {5042, 5042},        {25, 100000019},    {59144, 59144},     {1514, 100000013},
        {999, 100000022},    {1776, 100000029},   {143, 100000030},   {4326, 100000031}};
    return table;
}

const std::set<std::string, std::less<>>& ExtraChainBalances::stablecoins()
{
    // Looked up by upper-cased symbol, so entries must be upper case: "USDC.e" is found as
    // "USDC.E".
    static const std::set<std::string, std::less<>> set{"USDC", "USDT", "USDT0", "USDG", "DAI", "USDC.E"};
    return set;
}

const std::map<std::string, std::string, std::less<>>& ExtraChainBalances::coingeckoIds()
{
    // The keys are upper case for the same reason. A coin and its wrapped form share an id and
    // therefore a rate.
    static const std::map<std::string, std::string, std::less<>> table{
        {"ETH", "ethereum"},         {"WETH", "ethereum"},        {"CRO", "crypto-com-chain"},
        {"WCRO", "crypto-com-chain"}, {"HYPE", "hyperliquid"},    {"WHYPE", "hyperliquid"},
        {"INJ", "injective-protocol"}, {"WINJ", "injective-protocol"}, {"MON", "monad"},
        {"WMON", "monad"},           {"IP", "story-2"},           {"WIP", "story-2"},
        {"WBTC", "wrapped-bitcoin"}};
    return table;
}

ExtraChainBalances::ExtraChainBalances(std::shared_ptr<SwapService> swap, std::shared_ptr<const WalletStorage> storage,
                                       std::shared_ptr<URLSession> session, std::string coingecko, const Clock& clock,
                                       Limits limits)
    : ExtraChainBalances(std::move(swap),
                         [storage = std::move(storage)]() -> JsonArray {
                             // Runs at each fetch, not at construction, so a changed network list
                             // counts from the next uncached call.
                             if (storage) return ChainCatalog::evmChains(*storage);
                             return ChainCatalog::chains("EVM");
                         },
                         std::move(session), std::move(coingecko), clock, limits)
{
}

ExtraChainBalances::ExtraChainBalances(std::shared_ptr<SwapService> swap, std::function<JsonArray()> networks,
                                       std::shared_ptr<URLSession> session, std::string coingecko, const Clock& clock,
                                       Limits limits)
    : swap_(std::move(swap)), networks_(std::move(networks)), session_(std::move(session)),
      coingecko_(std::move(coingecko)), clock_(clock), limits_(limits)
{
}

void ExtraChainBalances::clearCache()
{
    std::lock_guard lock(lock_);
    cache_.reset();
}

bool ExtraChainBalances::covers(const Json& network)
{
    // An unreadable chain id is -1, which is not in the table.
    return network.isObject() && swapIds().count(chainIdOf(network)) > 0;
}

JsonArray ExtraChainBalances::tokens(std::string_view wallet, bool refresh)
{
    // Lower-cased so that two spellings of an address share the cached result.
    const std::string key = TextCase::lower(wallet);
    if (!refresh) {
        std::lock_guard lock(lock_);
        // There is a single entry: fetching for another wallet replaces it.
        if (cache_ && cache_->wallet == key && clock_.now() < cache_->expires) return cache_->tokens;
    }

    std::vector<Json> kept;
    for (const Json& network : networks_())
        if (covers(network)) kept.push_back(network);

    std::vector<std::function<std::optional<JsonArray>()>> tasks;
    // The tasks hold references into kept, so it is filled completely first and left alone until
    // runBounded returns.
    for (const Json& network : kept)
        tasks.push_back([this, &network, wallet]() -> std::optional<JsonArray> { return chainTokens(network, wallet); });
    auto perChain = runBounded(limits_.chains, tasks);

    // Chains in the order of the network list; within a chain the order the chain gave.
    std::vector<std::string> chainOrder;
    for (const Json& network : kept) chainOrder.push_back(textOf(&network, "symbol"));
    // Networks with the same symbol share the position of the first one: with symbols A, B, A the
    // rows come out as A, A, B. The stable sort keeps the order within each group.
    auto position = [&](const Json& row) {
        auto found = std::find(chainOrder.begin(), chainOrder.end(), textOf(&row, "networkSymbol"));
        return found == chainOrder.end() ? std::size_t(0) : std::size_t(found - chainOrder.begin());
    };
    JsonArray result;
    for (auto& chain : perChain)
        if (chain)
            for (Json& row : *chain) result.push_back(std::move(row));
    std::stable_sort(result.begin(), result.end(),
                     [&](const Json& a, const Json& b) { return position(a) < position(b); });

    std::vector<std::string> symbols;
    for (const Json& row : result) symbols.push_back(textOf(&row, "symbol"));
    // Asked once for all chains together, after the balances are in, so a symbol held on several
    // chains costs one lookup.
    auto rates = prices(symbols);
    for (Json& row : result) {
        auto rate = rates.find(TextCase::upper(textOf(&row, "symbol")));
        // The row is copied, changed and put back; object() has a value because every row here was
        // built by dictionary().
        JsonObject object = *row.object();
        object.set("usdRate", Json(rate == rates.end() ? 0.0 : rate->second));
        row = Json(std::move(object));
    }

    // Locked only now, so a slow fetch does not hold up a caller the cache can serve. The lifetime
    // counts from the end of the fetch.
    std::lock_guard lock(lock_);
    cache_ = Cached{key, result, clock_.now() + cacheLifetime};
    return result;
}

JsonArray ExtraChainBalances::chainTokens(const Json& network, std::string_view wallet)
{
    int64_t chainId = chainIdOf(network);
    auto swapId = swapIds().find(chainId);
    std::string rpc = textOf(&network, "rpc");
    // A chain without a swap id or a usable RPC address gives no rows and makes no request.
    if (swapId == swapIds().end() || !isWebAddress(rpc)) return {};
    EVMClient client(rpc, static_cast<uint64_t>(chainId), session_);

    std::vector<SwapCatalogue::BackendToken> list;
    try {
        list = swap_->catalogue().backendSwapTokens(swapId->second);
    } catch (const std::exception&) {
        // The chain still shows its coin.
    }
    const std::string chainSymbol = textOf(&network, "symbol");
    const Json* native = network.find("nativeToken");
    // Anything but an object is treated as missing; textOf accepts the null and gives empty texts.
    if (native && !native->isObject()) native = nullptr;

    auto isNativeAddress = [](const std::string& address) {
        return address.empty() || address == SwapCatalogue::nativeTokenAddress;
    };
    // The first coin entry in the list decides, even when it has no logo; the network's own icon
    // then stands in.
    std::optional<std::string> nativeLogo;
    for (const auto& token : list) {
        if (isNativeAddress(token.address)) {
            nativeLogo = token.logo;
            break;
        }
    }
    // These point into list, which must stay unchanged until the reads below are done.
    std::vector<const SwapCatalogue::BackendToken*> erc20;
    std::set<std::string> seen;
    for (const auto& token : list) {
        // Lower-cased before the test, so the same contract in two spellings is read once and the
        // first entry is kept.
        std::string address = TextCase::lower(token.address);
        if (!isNativeAddress(address) && seen.insert(address).second) erc20.push_back(&token);
    }

    // 18 unless the network record gives a number.
    int nativeDecimals = 18;
    if (const Json* decimals = native ? native->find("decimals") : nullptr; decimals && decimals->isNumber())
        nativeDecimals = decimalsOf(decimals->number().value_or(18));

    JsonArray out;
    std::string owner(wallet);
    // Read before the tokens, so the coin's row comes first. No answer, or a balance of 0, leaves
    // the row out.
    if (auto raw = timeout(clock_, limits_.read, [&] { return client.balance(owner); })) {
        if (auto balance = positive(*raw, nativeDecimals)) {
            std::string icon = nativeLogo ? *nativeLogo : textOf(native, "icon");
            out.push_back(dictionary(textOf(native, "symbol"), textOf(native, "name"), icon, "", *balance,
                                     nativeDecimals, true, chainSymbol));
        }
    }

    std::vector<std::function<std::optional<Json>()>> reads;
    for (const auto* token : erc20) {
        // The token pointer is captured by value because the loop variable changes; the rest is
        // captured by reference and lives until runBounded has joined its threads.
        reads.push_back([&, token]() -> std::optional<Json> {
            int decimals = decimalsOf(token->decimals);
            auto raw = timeout(clock_, limits_.read, [&] { return client.tokenBalance(token->address, owner); });
            if (!raw) return std::nullopt;
            auto balance = positive(*raw, decimals);
            if (!balance) return std::nullopt;
            return dictionary(token->symbol, token->name, token->logo.value_or(""), token->address, *balance,
                              decimals, false, chainSymbol);
        });
    }
    // Rows keep the catalogue's order, whichever read ends first. This limit applies per chain: 3
    // chains with 4 reads each can mean 12 token reads at once.
    for (auto& row : runBounded(limits_.reads, reads))
        if (row) out.push_back(std::move(*row));
    return out;
}

std::map<std::string, double> ExtraChainBalances::prices(const std::vector<std::string>& symbols)
{
    std::map<std::string, double> result;
    // A set, so ETH and WETH together ask for "ethereum" once.
    std::set<std::string> ids;
    for (const auto& symbol : symbols) {
        std::string upper = TextCase::upper(symbol);
        // Stablecoins are taken as exactly 1 dollar and are not asked for; a symbol in neither
        // table gets no entry.
        if (stablecoins().count(upper)) result[upper] = 1.0;
        else if (auto id = coingeckoIds().find(upper); id != coingeckoIds().end()) ids.insert(id->second);
    }
    // With nothing to ask for, no request is made.
    if (ids.empty()) return result;

    std::string joined;
    // The set's order makes the list sorted, for example "ethereum,monad".
    for (const auto& id : ids) joined += (joined.empty() ? "" : ",") + id;
    Json reply;
    try {
        HTTPClient http(coingecko_, session_);
        auto [status, body] = http.exchange(HTTPClient::Method::get, "api/v3/simple/price",
                                            {{"ids", joined}, {"vs_currencies", std::string("usd")}});
        (void)status; // any body that reads as an object is the answer
        reply = Json::parse(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
    } catch (const std::exception&) {
        // The stablecoin rates are kept; tokens() gives the symbols without an entry a rate of 0.
        return result;
    }
    if (!reply.isObject()) return result;
    for (const auto& symbol : symbols) {
        std::string upper = TextCase::upper(symbol);
        auto id = coingeckoIds().find(upper);
        // Skips what already has a rate, such as a repeated symbol, and what has no id to look up.
        if (result.count(upper) || id == coingeckoIds().end()) continue;
        const Json* entry = reply.find(id->second);
        const Json* usd = entry && entry->isObject() ? entry->find("usd") : nullptr;
        // An id that was asked for but came back without a numeric price is recorded as 0.
        result[upper] = usd && usd->isNumber() ? usd->number().value_or(0) : 0;
    }
    return result;
}

} // namespace kovra
