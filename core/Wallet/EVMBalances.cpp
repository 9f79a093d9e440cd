// The EVM engine's token listing and its balance reads: one Multicall3 eth_call for the whole
// table where the network serves it, one read per row where it does not.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "Accounts/AccountStore.hpp"
#include "Base/CancelToken.hpp"
#include "Accounts/ChainCatalog.hpp"
#include "Accounts/TokenTables.hpp"
#include "Encoding/Hex.hpp"
#include "Encoding/Units.hpp"
#include "Network/ABI.hpp"
#include "Network/EVMClient.hpp"
#include "Network/Multicall3.hpp"
#include "Network/TaskKit.hpp"
#include "Settings/BundleSettings.hpp"
#include "Wallet/EVMWallet.hpp"
#include "Wallet/PriceCache.hpp"
#include "Wallet/WalletTokens.hpp"

namespace kovra {
namespace {

// The four-byte selectors that open a call's data. For the two balance questions the 32-byte owner
// word follows, so their call data is 36 bytes; the decimals question is the selector alone.
constexpr uint8_t getEthBalanceSelector[] = {0x4d, 0x23, 0x01, 0xcc};
constexpr uint8_t balanceOfSelector[] = {0x70, 0xa0, 0x82, 0x31};
constexpr uint8_t decimalsSelector[] = {0x31, 0x3c, 0xe5, 0x67};
constexpr std::size_t listCacheLimit = 50;
constexpr auto listCacheLifetime = std::chrono::seconds(60);

// One finished listing, balances and rates included, under its token table's name. It is served
// while the clock is before `expires`.
struct ListCacheEntry {
    std::string key;
    JsonArray tokens;
    Clock::WallTime expires;
};

// Shared by every engine of the process; never held across a network call.
std::mutex cacheLock;
// New entries go to the back, so the front one is the oldest and the first to give way when the
// cache is full.
std::vector<ListCacheEntry> listCache;
// Chain ids whose batched read has failed. An id stays here for the life of the process, or until
// clearMulticallUnsupported, and sends its network to single reads.
std::set<int64_t> multicallUnsupported;

// The result is a view into the caller's text and must not outlive it.
std::string_view withoutHexPrefix(std::string_view address)
{
    if (address.size() >= 2 && address[0] == '0' && (address[1] == 'x' || address[1] == 'X')) address.remove_prefix(2);
    return address;
}

// Takes 40 hex digits with or without the prefix, in either case; a mixed-case checksum is not
// verified.
bool isHexAddress(std::string_view address)
{
    const std::string_view digits = withoutHexPrefix(address);
    return digits.size() == 40 && fromHex(digits).has_value();
}

std::string lower(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    });
    return out;
}

// The balance in whole tokens as a double; 0 when the formatted text does not read as one.
double wholeTokens(const UIntBytes& raw, int64_t decimals)
{
    // A contract may report a huge decimals count. The clamp keeps it within int and bounds the
    // length of the formatted text. Raw 1500000 with 6 places reads as 1.5.
    const int places = static_cast<int>(std::clamp<int64_t>(decimals, -1, 1000));
    return Units::readDouble(Units::format(raw.description(), places)).value_or(0);
}

std::string upper(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c);
    });
    return out;
}

// An absent key and a value that is not a string both give "", so callers need only one test.
std::string textField(const Json& row, std::string_view key)
{
    const Json* value = row.find(key);
    const std::string* text = value ? value->string() : nullptr;
    return text ? *text : std::string();
}

// Whether the row's balance is read from the chain: the native coin, or a token at a valid address.
bool readable(const Json& row)
{
    return TokenTables::isNative(row) || isHexAddress(textField(row, "tokenAddress"));
}

} // namespace

// The wallet's address as an ABI argument: 12 zero bytes, then the 20 address bytes. An address
// that does not decode to 20 bytes is replaced by zeros, so the word is 32 bytes either way.
Bytes EVMWallet::ownerWord() const
{
    Bytes word(12, 0);
    const auto address = fromHex(withoutHexPrefix(publicKey_));
    Bytes bytes = address && address->size() == 20 ? *address : Bytes(20, 0);
    word.insert(word.end(), bytes.begin(), bytes.end());
    return word;
}

void EVMWallet::clearListTokenCache()
{
    std::lock_guard lock(cacheLock);
    listCache.clear();
}

// Networks marked after a failed batch get the batch tried again on their next listing.
void EVMWallet::clearMulticallUnsupported()
{
    std::lock_guard lock(cacheLock);
    multicallUnsupported.clear();
}

// Serves a fresh cached listing if there is one. Otherwise it takes the stored rows, adds the
// configured tokens on one chain, reads the balances and joins them with the rates.
JsonArray EVMWallet::listToken()
{
    const std::string key = tokenTableName();
    {
        std::lock_guard lock(cacheLock);
        const auto entry = std::find_if(listCache.begin(), listCache.end(), [&](const auto& e) { return e.key == key; });
        if (entry != listCache.end() && clock_->now() < entry->expires) return entry->tokens;
    }

    JsonArray list = storedTokens();
    // An empty table is filled with the native tokens and read a second time; if saving fails, the
    // list may stay empty.
    if (list.empty()) {
        try {
            AccountStore(storage_, *clock_).saveNativeTokens(publicKey_, "EVM");
        } catch (const std::exception&) {
            // The listing goes on with what the table holds.
        }
        list = storedTokens();
    }

    const Json* ulvarChain = BundleSettings::all().find("ulvarChainId");
    if (ulvarChain && ulvarChain->exactInt64() && *ulvarChain->exactInt64() == chainId()) {
        const JsonObject& icons = ChainCatalog::accountIcons();
        auto icon = [&](std::string_view type) {
            const Json* value = icons.find(type);
            return value && value->string() ? *value->string() : std::string();
        };
        // Each of the two tokens joins only when its setting holds a valid address; an unset or
        // malformed one leaves the list as it is.
        if (auto wulvar = BundleSettings::string(wulvarAddressSetting); wulvar && isHexAddress(*wulvar))
            list = seed(std::move(list), *wulvar, "Wrapped Ulvar", "WUlvar", icon("Ulvar"), 0);
        if (auto tolk = BundleSettings::string(tolkAddressSetting); tolk && isHexAddress(*tolk))
            list = seed(std::move(list), *tolk, "Tolk", "TOLK", icon("EVM"), 1);
    }

    Listed listed = withBalances(list, batchBalances(list), prices_.get());

    // A listing with a failed read is asked again next time rather than kept for a minute.
    if (!listed.allRead) return std::move(listed.rows);
    {
        std::lock_guard lock(cacheLock);
        // Taken after the network reads, so the 60 seconds count from the finished listing and not
        // from its start.
        const Clock::WallTime now = clock_->now();
        std::erase_if(listCache, [&](const auto& e) { return e.expires < now; });
        // With 50 unexpired entries held, the front one goes here, and the push below brings the
        // count back to 50 at most.
        if (listCache.size() > listCacheLimit - 1) listCache.erase(listCache.begin());
        std::erase_if(listCache, [&](const auto& e) { return e.key == key; });
        // The rows are copied into the cache here, before the return below moves them out; the
        // other order would cache an emptied list.
        listCache.push_back({key, listed.rows, now + listCacheLifetime});
    }
    return std::move(listed.rows);
}

// Gives each stored row its balance and rate, keeping order and count. A row has a reading, or was
// due one and got none, or is not read from the chain at all. The second kind clears `allRead`,
// which keeps listToken from caching the result.
EVMWallet::Listed EVMWallet::withBalances(const JsonArray& stored, const BalanceMap& balances, const PriceCache* prices)
{
    std::vector<std::string> symbols;
    symbols.reserve(stored.size());
    for (const Json& row : stored) symbols.push_back(textField(row, "symbol"));
    const std::map<std::string, double> rates = prices ? prices->rates(symbols) : std::map<std::string, double>{};

    Listed listed;
    listed.rows.reserve(stored.size());
    for (const Json& original : stored) {
        Json row = original;
        // A row that is not an object becomes an empty one, since the fields below can only be set
        // on an object.
        if (!row.isObject()) row = Json::emptyObject();
        const auto balance = balances.find(balanceKey(original));
        if (balance != balances.end()) {
            // A balance of 0 that was really read lands here, without the unread mark, so it can
            // be told from a failed read.
            row.object()->set("balance", Json(balance->second));
        } else if (readable(original)) {
            // Asked for and not answered: the stored figure is no reading, so none is shown.
            row.object()->set("balance", Json(0));
            row.object()->set(std::string(WalletTokens::balanceUnread), Json(true));
            listed.allRead = false;
        } else {
            // No chain read applies to this row, so its stored number stands, or 0 when it has
            // none.
            const Json* own = original.find("balance");
            row.object()->set("balance", own && own->isNumber() ? Json(own->number().value_or(0)) : Json(0));
        }
        const auto rate = rates.find(upper(textField(original, "symbol")));
        // Without a price cache, or for a symbol it does not know, the rate is 0.
        row.object()->set("usdRate", Json(rate != rates.end() ? rate->second : 0.0));
        listed.rows.push_back(std::move(row));
    }
    return listed;
}

// Returns only the balances that were read; a key missing from the map means "not read", never
// zero. A cancelled load therefore returns an empty map, and withBalances marks the readable rows
// as unread.
EVMWallet::BalanceMap EVMWallet::batchBalances(const JsonArray& rows) const
{
    const int64_t network = chainId();
    {
        std::lock_guard lock(cacheLock);
        if (multicallUnsupported.count(network)) return individualBalances(rows);
    }

    // `calls` and `keys` grow together, so answer i belongs to keys[i]. A row that is skipped must
    // be skipped in both.
    std::vector<Multicall3Call> calls;
    std::vector<std::string> keys;
    const Bytes owner = ownerWord();
    for (const Json& row : rows) {
        if (TokenTables::isNative(row)) {
            // The coin has no token contract, so Multicall3 itself is asked for the owner's coin
            // balance.
            Bytes data(std::begin(getEthBalanceSelector), std::end(getEthBalanceSelector));
            data.insert(data.end(), owner.begin(), owner.end());
            calls.push_back({std::string(multicall3), std::move(data)});
            keys.emplace_back(TokenTables::nativeBalanceKey);
            continue;
        }
        const std::string address = textField(row, "tokenAddress");
        if (address.empty() || !isHexAddress(address)) continue;
        Bytes data(std::begin(balanceOfSelector), std::end(balanceOfSelector));
        data.insert(data.end(), owner.begin(), owner.end());
        calls.push_back({address, std::move(data)});
        keys.push_back(lower(address));
    }
    if (calls.empty()) return {};

    std::vector<Multicall3Result> results;
    try {
        // An answer that does not decode throws as a refused call does, and both lead to the
        // handler below.
        const Bytes answer = client()->call(multicall3, ABI::aggregate3(calls));
        results = ABI::decodeAggregate3(answer);
    } catch (const std::exception&) {
        // A load that was called off says nothing about the network: nothing is read, and the
        // network keeps its batch.
        if (CancelToken::current().isCancelled()) return {};
        {
            std::lock_guard lock(cacheLock);
            multicallUnsupported.insert(network);
        }
        if (rows.size() < 5) return individualBalances(rows);
        // Five rows split into two and three.
        const auto middle = rows.begin() + static_cast<std::ptrdiff_t>(rows.size() / 2);
        const JsonArray first(rows.begin(), middle);
        const JsonArray second(middle, rows.end());
        std::vector<std::function<BalanceMap()>> halves{[&] { return batchBalances(first); },
                                                        [&] { return batchBalances(second); }};
        std::vector<BalanceMap> maps = TaskKit::runParallel(halves);
        BalanceMap merged = std::move(maps[0]);
        for (auto& [k, v] : maps[1]) merged[k] = v;
        return merged;
    }

    BalanceMap balances;
    // Bounded by both lengths: an answer with fewer results than calls leaves the remaining keys
    // unread.
    for (std::size_t i = 0; i < results.size() && i < keys.size(); ++i) {
        // A call that failed on chain, or answered nothing, read no balance.
        if (!results[i].success || results[i].data.empty()) continue;
        // The row is looked up again by key for its decimals, so the keys built above must be
        // spelled exactly as balanceKey spells them.
        const auto row = std::find_if(rows.begin(), rows.end(), [&](const Json& r) { return balanceKey(r) == keys[i]; });
        const int64_t places = decimals(row != rows.end() ? &*row : nullptr);
        const BytesView data = results[i].data;
        // A uint256 is the first 32 bytes of the answer; anything after them is ignored, and a
        // shorter answer is taken whole.
        const UIntBytes raw = UIntBytes::fromBigEndian(data.subspan(0, std::min<std::size_t>(32, data.size())));
        balances[keys[i]] = wholeTokens(raw, places);
    }
    return balances;
}

// Asks for each row in its own task. The tasks refer to `rows` without copying it, so they must
// finish before this call returns. A failed read leaves its key out of the map.
EVMWallet::BalanceMap EVMWallet::individualBalances(const JsonArray& rows) const
{
    std::vector<std::function<std::pair<std::string, std::optional<double>>()>> tasks;
    tasks.reserve(rows.size());
    for (const Json& row : rows) {
        tasks.push_back([this, &row] {
            const std::string key = balanceKey(row);
            if (TokenTables::isNative(row)) return std::pair{key, readNativeBalance()};
            return std::pair{key, readTokenBalance(textField(row, "tokenAddress"))};
        });
    }
    BalanceMap balances;
    for (auto& [key, balance] : TaskKit::runParallel(tasks))
        if (balance) balances[key] = *balance;
    return balances;
}

// Gives 0 for a failed read as well as for an empty account; the listing uses readNativeBalance,
// which keeps the two apart.
double EVMWallet::nativeBalance() const
{
    return readNativeBalance().value_or(0);
}

double EVMWallet::tokenBalance(const std::string& address) const
{
    return readTokenBalance(address).value_or(0);
}

std::optional<double> EVMWallet::readNativeBalance() const
{
    try {
        return wholeTokens(client()->balance(publicKey_), 18);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Reads the raw amount, then finds the decimals: from the stored table when it has a usable count,
// which saves a call, else from the contract. An error in any of these steps gives none.
std::optional<double> EVMWallet::readTokenBalance(const std::string& address) const
{
    try {
        const auto chain = client();
        const UIntBytes raw = chain->tokenBalance(address, publicKey_);
        const std::string wanted = lower(address);
        for (const Json& row : storedTokens()) {
            if (lower(textField(row, "tokenAddress")) != wanted) continue;
            const Json* value = row.find("decimals");
            const std::optional<double> places = value && value->isNumber() ? value->number() : std::nullopt;
            // Accepts whole numbers from 1 up to 1e6. A stored 6 is used; 0, 6.5 or a missing
            // value sends the question to the contract. The range is tested first because casting
            // an out-of-range double to an integer is undefined.
            if (places && *places >= 1 && *places < 1e6 && *places == static_cast<double>(static_cast<int64_t>(*places)))
                return wholeTokens(raw, static_cast<int64_t>(*places));
            break;
        }
        const UIntBytes places = ABI::uint(chain->call(address, BytesView(decimalsSelector, sizeof decimalsSelector)));
        int64_t count = 0;
        // Joins the bytes from the highest down: 0x01 0x00 gives 1 × 256 + 0 = 256. A number wider
        // than 8 bytes or above INT64_MAX leaves the count at 0.
        if (places.bytes().size() <= 8) {
            uint64_t value = 0;
            for (uint8_t byte : places.bytes()) value = (value << 8) | byte;
            if (value <= static_cast<uint64_t>(INT64_MAX)) count = static_cast<int64_t>(value);
        }
        return wholeTokens(raw, count);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace kovra
