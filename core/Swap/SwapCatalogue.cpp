// The swap engine's catalogues: the maker backend's networks and tokens and deBridge's chains and
// tokens, normalised, ordered and kept for ten minutes, and the route kinds and chain look-ups read
// from them. deBridge's lists are served stale when a refresh fails; the backend's are not.
#include <algorithm>
#include <cmath>
#include <memory>
#include <set>

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "Backend/SwapBackendClient.hpp"
#include "Encoding/DateText.hpp"
#include "Encoding/JS.hpp"
#include "Encoding/TextCase.hpp"
#include "Network/TaskKit.hpp"
#include "Swap/SwapCatalogue.hpp"
#include "Swap/SwapContext.hpp"
#include "Swap/SwapError.hpp"
#include "Swap/SwapJson.hpp"
#include "Wallet/WalletTexts.hpp"

namespace kovra {

using SwapJson::text;
using SwapJson::rows;

namespace {

// Membership is an exact, case-sensitive match: "USDC.e" counts as stable and "usdc" does not.
// tokenRecords uses it to lift these symbols above the alphabetical rest.
const std::set<std::string, std::less<>>& stableSymbols()
{
    static const std::set<std::string, std::less<>> symbols{"USDT", "USDC", "USDC.e", "DAI", "BUSD"};
    return symbols;
}

// The integer value of a number that is not 0; none otherwise.
std::optional<int64_t> nonZeroInteger(const Json* value)
{
    auto number = value && value->isNumber() ? value->number() : std::nullopt;
    // Casting a double outside the int64 range is undefined behaviour, so NaN, infinities and
    // anything from 9.2e18 up are refused first; the bound lies just under 2^63, about 9.223e18.
    if (!number || !std::isfinite(*number) || std::fabs(*number) >= 9.2e18) return std::nullopt;
    // Truncation comes before the zero test, so 6.9 gives 6 while 0.5 becomes 0 and gives none.
    const auto whole = static_cast<int64_t>(std::trunc(*number));
    return whole != 0 ? std::optional<int64_t>(whole) : std::nullopt;
}

// A link that reaches the screens: only web addresses are passed on.
const std::string* webLink(const Json* value)
{
    const std::string* text = SwapJson::text(value);
    return text && WalletTokens::isWebLink(*text) ? text : nullptr;
}

// Builds the record the rest of the catalogue relies on: every key set in the literal below is
// present whatever the entry lacks, and only originalChainId and logoURI may be absent. The caller
// has already checked chainId, and the sort in supportedChains depends on it being there.
Json chainRecord(const Json& entry, int64_t chainId)
{
    const std::string* name = SwapJson::text(entry.find("chainName"));
    const std::string* type = SwapJson::text(entry.find("chainType"));
    const Json* native = entry.find("nativeToken");
    // A nativeToken that is not an object is treated as missing, so the look-ups below run on an
    // object or not at all and the defaults apply.
    if (native && !native->isObject()) native = nullptr;
    auto nativeText = [&](std::string_view key) {
        const std::string* text = native ? SwapJson::text(native->find(key)) : nullptr;
        return text ? *text : std::string();
    };
    const std::string* nativeAddress = native ? SwapJson::text(native->find("address")) : nullptr;
    const std::string* explorer = webLink(entry.find("explorerTxUrl"));
    Json record = Json::objectOf({
        {"chainId", Json(chainId)},
        {"chainName", Json(name ? *name : "Chain " + std::to_string(chainId))},
        {"chainType", Json(type ? *type : std::string("evm"))},
        {"nativeToken", Json::objectOf({
                            {"symbol", Json(nativeText("symbol"))},
                            {"name", Json(nativeText("name"))},
                            {"decimals", Json(nonZeroInteger(native ? native->find("decimals") : nullptr).value_or(18))},
                            {"address", Json(nativeAddress ? *nativeAddress : std::string(SwapConstants::nativeTokenAddress))},
                        })},
        {"explorerTxUrl", Json(explorer ? *explorer : std::string())},
    });
    // Set only when the entry carries a usable number. Unlike the decimals above, a 0 is kept
    // here, and a fraction is cut off: 25.7 is stored as 25.
    const Json* original = entry.find("originalChainId");
    if (original && original->isNumber()) {
        const double value = original->number().value_or(0);
        if (std::isfinite(value) && std::fabs(value) < 9.2e18) record.set("originalChainId", static_cast<int64_t>(std::trunc(value)));
    }
    if (const std::string* logo = webLink(entry.find("logoURI"))) record.set("logoURI", *logo);
    return record;
}

// The address is the member key in deBridge's token map, not a field of the value, and is stored
// as received. A value that is not an object still gives a row, with empty texts, 18 decimals and
// no logo.
Json tokenRecord(const std::string& address, const Json& value)
{
    const Json* token = value.isObject() ? &value : nullptr;
    auto text = [&](std::string_view key) {
        const std::string* found = token ? SwapJson::text(token->find(key)) : nullptr;
        return found ? *found : std::string();
    };
    // Read ahead of the record because a token without a name shows its symbol instead.
    const std::string symbol = text("symbol");
    const std::string name = text("name");
    Json record = Json::objectOf({
        {"address", Json(address)},
        {"symbol", Json(symbol)},
        {"decimals", Json(nonZeroInteger(token ? token->find("decimals") : nullptr).value_or(18))},
        {"name", Json(name.empty() ? symbol : name)},
    });
    if (const std::string* logo = token ? webLink(token->find("logoURI")) : nullptr) record.set("logoURI", *logo);
    return record;
}

// A missing key and a value of another type both read as an empty string, so the sort comparators
// can compare any two records without checking first.
std::string textOf(const Json& record, std::string_view key)
{
    const Json* value = record.find(key);
    return value && value->string() ? *value->string() : std::string();
}

// The symbols the maker's swap backend knows the main networks by; the Ulvar chain is added at run
// time, its id being a bundle setting.
const std::map<int64_t, std::string_view>& networkSymbols()
{
    static const std::map<int64_t, std::string_view> table{{1, "ETH"},        {56, "BSC"},       {137, "POLYGON"},
                                                           {43114, "AVALANCHE"}, {42161, "ARBITRUM"}, {10, "OPTIMISM"},
                                                           {8453, "BASE"}};
    return table;
}

// The Ulvar id is tested first because it is only known at run time and cannot sit in the static
// table. None leaves the fallback to the caller: networkSymbol turns to the chain's name,
// wulvarNetworkSymbol to the symbols learnt from the backend.
std::optional<std::string> tableSymbol(int64_t chainId)
{
    if (chainId == SwapConstants::ulvarChainId()) return "Ulvar";
    auto found = networkSymbols().find(chainId);
    if (found == networkSymbols().end()) return std::nullopt;
    return std::string(found->second);
}

// An id that is no exact integer yields an empty optional, which never equals chainId, so
// malformed entries simply do not match.
bool hasChainId(const Json& entry, int64_t chainId)
{
    const Json* id = entry.isObject() ? entry.find("chainId") : nullptr;
    return id && id->exactInt64() == chainId;
}

} // namespace

// The context is held by reference and supplies the clock and both HTTP clients, so it has to
// outlive the catalogue.
SwapCatalogue::SwapCatalogue(SwapContext& context) : context_(context) {}

bool SwapCatalogue::BackendToken::operator==(const BackendToken& other) const
{
    // Decimals are NaN when the backend gives none, and NaN never equals itself. Without the
    // second test such a token would differ from its own copy, and comparing two identical lists
    // would report a change.
    bool sameDecimals = decimals == other.decimals || (std::isnan(decimals) && std::isnan(other.decimals));
    return address == other.address && sameDecimals && logo == other.logo && name == other.name &&
           symbol == other.symbol;
}

// Lower ranks come first, so chain 10 (rank 1) precedes chain 56 (rank 2). Chains outside the
// table tie at 99 and are then ordered by name.
int SwapCatalogue::priority(int64_t chainId)
{
    static const std::map<int64_t, int> ranks{{1, 0}, {10, 1}, {56, 2}, {137, 3}, {8453, 4}, {42161, 5}, {43114, 6}};
    auto found = ranks.find(chainId);
    return found != ranks.end() ? found->second : 99;
}

int SwapCatalogue::compareText(std::string_view a, std::string_view b)
{
    // The user's locale, as the screens' other texts. ICU collators are not to be shared between
    // threads: each thread keeps its own, remade when the locale changes.
    thread_local std::string localeId;
    thread_local std::unique_ptr<icu::Collator> collator;
    const std::string wanted = DateText::locale();
    if (!collator || localeId != wanted) {
        UErrorCode status = U_ZERO_ERROR;
        collator.reset(icu::Collator::createInstance(icu::Locale(wanted.c_str()), status));
        // A failed creation leaves no collator, so the next call on this thread tries again even
        // though localeId is already set.
        if (U_FAILURE(status)) collator.reset();
        localeId = wanted;
    }
    // Without a collator the texts are ordered by their bytes, which puts "Zebra" before "apple"
    // because upper-case letters have the lower codes.
    if (!collator) return a < b ? -1 : a == b ? 0 : 1;
    UErrorCode status = U_ZERO_ERROR;
    const auto order = collator->compareUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())),
                                             icu::StringPiece(b.data(), static_cast<int32_t>(b.size())), status);
    return order == UCOL_LESS ? -1 : order == UCOL_EQUAL ? 0 : 1;
}

std::vector<SwapCatalogue::BackendNetwork> SwapCatalogue::backendSwapNetworks()
{
    {
        // The lock ends with this block, before the request. Two threads that both find the list
        // expired may therefore both fetch it, and the later one to finish sets the cache.
        std::lock_guard lock(lock_);
        if (backendNetworksCache_ && context_.clock().now() - backendNetworksCache_->second < listLifetime)
            return backendNetworksCache_->first;
    }
    Json reply = context_.backend()->supportedNetworks();
    const Json* status = reply.isObject() ? reply.find("status") : nullptr;
    const Json* data = reply.isObject() ? reply.find("data") : nullptr;
    // The type is checked before string() is dereferenced. Throwing here leaves the cache and its
    // old time untouched, so the next call asks the backend again.
    if (!status || !status->isString() || *status->string() != "success" || !data || !data->isArray())
        throw SwapError("WUlvarApi supported networks unavailable");

    const Json empty{std::string()};
    std::vector<BackendNetwork> list;
    for (const Json& row : rows(*data->array(), "Cannot read properties of null (reading 'chainId')")) {
        const Json* rawId = row.find("chainId");
        // A Boolean is no chain id, whatever Number() makes of it.
        if (rawId && rawId->isBool()) continue;
        double id = JS::number(rawId);
        // The backend's id is swapped for the engine's before anything is stored, so the list and
        // the symbol map both use 100000019; toBackendChainId does the reverse for requests.
        if (id == 25) id = 100000019;
        // Written as !(id > 0) so that NaN is refused too; id <= 0 would let it through. Fractions
        // such as 1.5 fail the trunc test, and the upper bound keeps the cast below in range.
        if (!(id > 0) || !std::isfinite(id) || id != std::trunc(id) || id >= 9.2e18) continue;
        BackendNetwork network;
        network.chainId = static_cast<int64_t>(id);
        if (JS::truthy(row.find("logo"))) network.logo = JS::string(row.find("logo"));
        // The last resort is the id as the backend sent it, not the mapped one: a row with chainId
        // 25 and neither name nor symbol is named "25".
        network.name = JS::string(JS::logicalOr({row.find("name"), row.find("symbol"), rawId}));
        network.nativeToken = JS::string(JS::logicalOr({row.find("nativeToken"), &empty}));
        network.symbol = JS::string(JS::logicalOr({row.find("symbol"), &empty}));
        list.push_back(std::move(network));
    }
    std::lock_guard lock(lock_);
    // Symbols are merged into the map, not swapped with it, so a chain that drops out of a later
    // list keeps its last symbol for wulvarNetworkSymbol. If a chain id occurs twice, both rows
    // stay in the list and the later symbol wins here.
    for (const auto& network : list) backendNetworkSymbols_[network.chainId] = network.symbol;
    // The time is read after the answer has arrived, so a slow request does not shorten the list's
    // ten minutes.
    backendNetworksCache_ = {list, context_.clock().now()};
    return list;
}

std::vector<SwapCatalogue::BackendToken> SwapCatalogue::backendSwapTokens(int64_t chainId)
{
    {
        std::lock_guard lock(lock_);
        auto cached = backendTokensCache_.find(chainId);
        if (cached != backendTokensCache_.end() && context_.clock().now() - cached->second.second < listLifetime)
            return cached->second.first;
    }
    // Only the request uses the backend's id; the cache is keyed by the engine's. A call for
    // 100000019 asks for chain 25 and stores the answer under 100000019.
    Json reply = context_.backend()->supportedTokens(toBackendChainId(chainId));
    const Json* status = reply.isObject() ? reply.find("status") : nullptr;
    const Json* data = reply.isObject() ? reply.find("data") : nullptr;
    const Json* tokens = data && data->isObject() ? data->find("tokens") : nullptr;
    // The rows sit one level deeper than in the networks answer, under data.tokens. As there, a
    // refused answer throws and leaves the cache as it was.
    if (!status || !status->isString() || *status->string() != "success" || !tokens || !tokens->isArray())
        throw SwapError("WUlvarApi supported tokens unavailable");

    const Json zero{std::string(nativeTokenAddress)};
    const Json empty{std::string()};
    std::vector<BackendToken> list;
    std::set<std::string> seen;
    for (const Json& row : rows(*tokens->array(), "Cannot read properties of null (reading 'address')")) {
        BackendToken token;
        // A row without an address is taken as the native coin. Lower-casing has to come before
        // the duplicate test, or two spellings of one address, "0xAB" and "0xab", would give two
        // rows.
        token.address = TextCase::lower(JS::string(JS::logicalOr({row.find("address"), &zero})));
        // The first row of an address wins, which keeps the backend's order. Several rows without
        // an address collapse into one native coin in the same way.
        if (!seen.insert(token.address).second) continue;
        token.decimals = JS::number(row.find("decimals"));
        if (JS::truthy(row.find("logo"))) token.logo = JS::string(row.find("logo"));
        token.name = JS::string(JS::logicalOr({row.find("name"), row.find("symbol"), &empty}));
        token.symbol = JS::string(JS::logicalOr({row.find("symbol"), &empty}));
        list.push_back(std::move(token));
    }
    std::lock_guard lock(lock_);
    backendTokensCache_[chainId] = {list, context_.clock().now()};
    return list;
}

// Each call follows one of three paths: a fresh cached list, a new one from deBridge, or the last
// list when the request fails.
std::vector<Json> SwapCatalogue::supportedChains()
{
    {
        std::lock_guard lock(lock_);
        if (chainsCache_ && context_.clock().now() - chainsCache_->second < listLifetime) return chainsCache_->first;
    }
    // A request that throws leaves this empty, so it shares the fallback below with an answer that
    // is not an object.
    std::optional<Json> reply;
    try {
        reply = context_.debridgeHTTP().json(HTTPClient::Method::get, "supported-chains-info");
    } catch (const std::exception&) {
    }
    if (!reply || !reply->isObject()) {
        std::lock_guard lock(lock_);
        // The old list goes out without a new time, so it still counts as expired and the next
        // call tries deBridge again.
        return chainsCache_ ? chainsCache_->first : std::vector<Json>{};
    }
    // These point into reply, which must stay alive and unchanged until the records are built.
    std::vector<const Json*> entries;
    // The chains may come as an array or as an object keyed by something else; for an object only
    // the member values count, as the id is read from inside each entry.
    if (const Json* chains = reply->find("chains")) {
        if (const JsonArray* list = chains->array())
            for (const Json& entry : *list) entries.push_back(&entry);
        if (const JsonObject* map = chains->object())
            for (const auto& member : *map) entries.push_back(&member.value);
    }
    std::vector<Json> records;
    for (const Json* entry : entries) {
        const Json* id = entry->isObject() ? entry->find("chainId") : nullptr;
        auto number = id && id->isNumber() ? id->number() : std::nullopt;
        // Stricter than the backend's rows: the id must be a JSON number, so a text "56" is
        // skipped here though backendSwapNetworks would convert it. Zero, fractions and values too
        // large for the cast are skipped as well.
        if (!number || *number == 0 || !std::isfinite(*number) || *number != std::trunc(*number) ||
            std::fabs(*number) >= 9.2e18)
            continue;
        records.push_back(chainRecord(*entry, static_cast<int64_t>(*number)));
    }
    // The dereferences rely on chainRecord having written an integer chainId into every record.
    // The sort is stable, so chains with equal rank and name keep deBridge's order.
    std::stable_sort(records.begin(), records.end(), [](const Json& a, const Json& b) {
        const int rankA = priority(*a.find("chainId")->exactInt64());
        const int rankB = priority(*b.find("chainId")->exactInt64());
        if (rankA != rankB) return rankA < rankB;
        return compareText(textOf(a, "chainName"), textOf(b, "chainName")) < 0;
    });
    std::lock_guard lock(lock_);
    chainsCache_ = {records, context_.clock().now()};
    return records;
}

std::vector<Json> SwapCatalogue::tokens(int64_t chainId)
{
    std::optional<std::vector<Json>> stale;
    {
        std::lock_guard lock(lock_);
        auto cached = tokenCache_.find(chainId);
        if (cached != tokenCache_.end()) {
            if (context_.clock().now() - cached->second.second < listLifetime) return cached->second.first;
            // Copied now because the lock is released for the request; the failure path can then
            // answer without locking again.
            stale = cached->second.first;
        }
    }
    std::optional<Json> reply;
    try {
        reply = context_.debridgeHTTP().json(HTTPClient::Method::get, "token-list", {{"chainId", std::to_string(chainId)}});
    } catch (const std::exception&) {
    }
    // A failure writes nothing to the cache. An expired list keeps its old time and is retried on
    // the next call, and a chain that had none still has none, so preloadChains will pick it
    // again.
    if (!reply || !reply->isObject()) return stale.value_or(std::vector<Json>{});

    std::vector<Json> records = tokenRecords(*reply);
    std::lock_guard lock(lock_);
    tokenCache_[chainId] = {records, context_.clock().now()};
    return records;
}

// Works on the answer alone, without the caches or the lock. An answer whose "tokens" is missing
// or not an object gives an empty list.
std::vector<Json> SwapCatalogue::tokenRecords(const Json& reply)
{
    std::vector<Json> records;
    if (const Json* map = reply.find("tokens"); map && map->isObject())
        for (const auto& member : *map->object()) records.push_back(tokenRecord(member.key, member.value));
    std::stable_sort(records.begin(), records.end(), [](const Json& a, const Json& b) {
        const bool nativeA = textOf(a, "address") == SwapConstants::nativeTokenAddress;
        const bool nativeB = textOf(b, "address") == SwapConstants::nativeTokenAddress;
        // Each test decides only when the two sides differ and otherwise passes on to the next,
        // which keeps the ordering consistent as the sort requires. The zero address thus comes
        // first, then for example USDC and USDT, and only then AAVE.
        if (nativeA != nativeB) return nativeA;
        const bool stableA = stableSymbols().contains(textOf(a, "symbol"));
        const bool stableB = stableSymbols().contains(textOf(b, "symbol"));
        if (stableA != stableB) return stableA;
        return compareText(textOf(a, "symbol"), textOf(b, "symbol")) < 0;
    });
    return records;
}

std::vector<Json> SwapCatalogue::tokensSync(int64_t chainId) const
{
    std::lock_guard lock(lock_);
    auto cached = tokenCache_.find(chainId);
    return cached != tokenCache_.end() ? cached->second.first : std::vector<Json>{};
}

// True for an expired list as well, and for an empty one that was stored. preloadChains therefore
// fills gaps but does not refresh old lists.
bool SwapCatalogue::hasTokenCache(int64_t chainId) const
{
    std::lock_guard lock(lock_);
    return tokenCache_.contains(chainId);
}

void SwapCatalogue::preloadChains()
{
    std::vector<int64_t> missing;
    for (const Json& chain : supportedChains()) {
        // Dereferenced unchecked because every record from supportedChains carries an integer
        // chainId.
        const int64_t id = *chain.find("chainId")->exactInt64();
        if (!hasTokenCache(id)) missing.push_back(id);
    }
    // Four lists at a time, so a long chain list never floods deBridge.
    for (std::size_t start = 0; start < missing.size(); start += preloadGroup) {
        std::vector<std::function<bool()>> group;
        // The minimum shortens the last group: ten missing chains load as 4, 4 and 2. The id is
        // captured by value, as the loop variable is gone by the time the task runs.
        for (std::size_t i = start; i < std::min(missing.size(), start + preloadGroup); ++i)
            group.push_back([this, id = missing[i]] {
                // The returned list is dropped; the call is made for the cache entry it leaves. A
                // failed request is absorbed inside tokens(), so one chain does not stop the
                // others.
                tokens(id);
                return true;
            });
        TaskKit::runParallel(group);
    }
}

const std::set<int64_t>& SwapCatalogue::fallbackChainIds()
{
    static const std::set<int64_t> ids{1,         10,        56,        137,       8453,      42161,     43114,
                                       59144,     7565164,   100000001, 100000002, 100000008, 100000009, 100000013,
                                       100000014, 100000017, 100000019, 100000020, 100000021, 100000022, 100000023,
                                       100000025, 100000026, 100000027, 100000028, 100000029, 100000030, 100000031};
    return ids;
}

// The order of the tests matters. Ulvar pairs are settled first and do not depend on deBridge's
// list; support is checked before equality, so two equal but unsupported ids give unsupported.
// With both chains supported, 1 to 1 is debridgeSameChain and 1 to 56 is debridgeCrossChain.
SwapType SwapCatalogue::swapType(int64_t from, int64_t to) const
{
    const int64_t ulvar = SwapConstants::ulvarChainId();
    if (from == ulvar && to == ulvar) return SwapType::ulvarPyrinDex;
    if (from == ulvar || to == ulvar) return SwapType::wulvarSwap;
    if (!isChainSupportedSync(from) || !isChainSupportedSync(to)) return SwapType::unsupported;
    return from == to ? SwapType::debridgeSameChain : SwapType::debridgeCrossChain;
}

bool SwapCatalogue::isChainSupportedSync(int64_t chainId) const
{
    std::optional<std::vector<Json>> chains;
    {
        std::lock_guard lock(lock_);
        // The list is copied so that the scan runs outside the lock. Its age is ignored: once a
        // list has been stored, even an expired one decides and the built-in set is no longer
        // asked.
        if (chainsCache_) chains = chainsCache_->first;
    }
    if (!chains) return fallbackChainIds().contains(chainId);
    for (const Json& entry : *chains)
        if (hasChainId(entry, chainId)) return true;
    return false;
}

// Returns a copy, since another thread may replace the cached list as soon as the lock is
// released. The mutex is not recursive, so this must not be called with lock_ held.
std::optional<Json> SwapCatalogue::cachedChain(int64_t chainId) const
{
    std::lock_guard lock(lock_);
    if (!chainsCache_) return std::nullopt;
    for (const Json& entry : chainsCache_->first)
        if (hasChainId(entry, chainId)) return entry;
    return std::nullopt;
}

std::string SwapCatalogue::chainNameSync(int64_t chainId) const
{
    if (chainId == SwapConstants::ulvarChainId()) return "Ulvar";
    auto entry = cachedChain(chainId);
    // Points into the local copy, which lives until the return has copied the text. An empty name
    // counts as none, so chain 59144 then reads "Chain 59144".
    const Json* name = entry ? entry->find("chainName") : nullptr;
    if (name && name->string() && !name->string()->empty()) return *name->string();
    return "Chain " + std::to_string(chainId);
}

std::string SwapCatalogue::explorerTxURLSync(int64_t chainId) const
{
    if (chainId == SwapConstants::ulvarChainId()) return SwapConstants::ulvarExplorerTxPrefix();
    auto entry = cachedChain(chainId);
    const Json* url = entry ? entry->find("explorerTxUrl") : nullptr;
    // The prefix becomes a link the user opens: only a web address is passed on.
    return url && url->string() && WalletTokens::isWebLink(*url->string()) ? *url->string() : std::string();
}

// Outside the table the symbol is the chain's name in capitals: a cached "Linea" gives "LINEA",
// and with nothing cached chain 59144 gives "CHAIN 59144".
std::string SwapCatalogue::networkSymbol(int64_t chainId) const
{
    if (auto symbol = tableSymbol(chainId)) return *symbol;
    return TextCase::upper(chainNameSync(chainId));
}

// Outside the table this answers from the symbols backendSwapNetworks has collected, so the result
// can change once that has run. Until then an unlisted chain gives its id in digits, such as
// "59144".
std::string SwapCatalogue::wulvarNetworkSymbol(int64_t chainId) const
{
    if (auto symbol = tableSymbol(chainId)) return *symbol;
    std::lock_guard lock(lock_);
    auto found = backendNetworkSymbols_.find(chainId);
    return found != backendNetworkSymbols_.end() ? found->second : std::to_string(chainId);
}

} // namespace kovra
