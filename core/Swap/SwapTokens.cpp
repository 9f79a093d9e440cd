// The tokens the swap form offers on a network: WUlvar and the Pyrin exchange's tokens on the Ulvar
// chain, a built-in table on the main chains, else the maker backend's list with deBridge's as the
// fallback.
#include <cmath>
#include <set>

#include "Backend/SwapBackendClient.hpp"
#include "Encoding/TextCase.hpp"
#include "Swap/SwapCatalogue.hpp"
#include "Swap/SwapContext.hpp"
#include "Swap/SwapJson.hpp"

namespace kovra {

using SwapJson::rows;

namespace {

// Turns one deBridge record into a form token. Missing texts become empty, a missing logo stays
// none, and decimals that are not an exact integer become 18.
SwapToken fromDebridge(const Json& record)
{
    const std::string* address = SwapJson::textAt(record, "address");
    // The native coin is recognised by its placeholder address, which is then dropped: in the
    // form's tokens a native coin carries the flag and an empty address.
    const bool native = address && *address == SwapConstants::nativeTokenAddress;
    const Json* decimals = record.find("decimals");
    const std::string* logo = SwapJson::textAt(record, "logoURI");
    const std::string* name = SwapJson::textAt(record, "name");
    const std::string* symbol = SwapJson::textAt(record, "symbol");
    return {decimals && decimals->exactInt64() ? *decimals->exactInt64() : 18,
            native,
            logo ? std::optional<std::string>(*logo) : std::nullopt,
            name ? *name : std::string(),
            symbol ? *symbol : std::string(),
            native || !address ? std::string() : *address};
}

} // namespace

// Built once, on the first call, and shared from then on; the Ulvar token addresses are read at
// that moment and later changes to them would not show.
const std::map<int64_t, std::vector<SwapToken>>& SwapCatalogue::mainChainTokens()
{
    static const std::map<int64_t, std::vector<SwapToken>> table = [] {
        auto native = [](const char* symbol, const char* name) { return SwapToken{18, true, std::nullopt, name, symbol, ""}; };
        auto token = [](const char* symbol, const char* name, int64_t decimals, std::string address) {
            return SwapToken{decimals, false, std::nullopt, name, symbol, std::move(address)};
        };
        const auto usdt = "Tether USD";
        const auto usdc = "USD Coin";
        // A row whose address the bundle does not give is left out: with no address the token
        // would pass for the chain's native coin.
        auto rows = [](std::vector<SwapToken> list) {
            // Only chains 1 and 56 pass through this filter, as only they have an address that is
            // not written out here. Without it, chain 1 offers ETH, USDT and USDC. Native rows
            // stay although their address is empty.
            std::erase_if(list, [](const SwapToken& t) { return !t.isNative && t.tokenAddress.empty(); });
            return list;
        };
        // Decimals belong to the token on its chain, not to the symbol: one USDT is 1000000 units
        // on chain 1 (6 decimals) but 10^18 units on chain 56 (18 decimals). Copying a row between
        // chains without checking them would misstate amounts by a factor of 10^12.
        return std::map<int64_t, std::vector<SwapToken>>{
            {1,
             rows({native("ETH", "Ethereum"), token("ULVAR", "Ulvar", 18, SwapConstants::ulvarEthTokenAddress()),
                   token("USDT", usdt, 6, "0xdAC17F958D2ee523a2206206994597C13D831ec7"),
                   token("USDC", usdc, 6, "0xA0b86991c6218b36c1d19D4a2e9Eb0cE3606eB48")})},
            {56,
             rows({native("BNB", "BNB"), token("ULVAR", "Ulvar", 18, SwapConstants::ulvarBscTokenAddress()),
                   token("USDT", usdt, 18, "0x55d398326f99059fF775485246999027B3197955"),
                   token("USDC", usdc, 18, "0x8ac76a51cc950d9822d68b83fe1ad97b32cd580d")})},
            {137,
             {native("MATIC", "Polygon"), token("USDT", usdt, 6, "0xc2132D05D31c914a87C6611C10748AEb04B58e8F"),
              token("USDC", usdc, 6, "0x2791Bca1f2de4661ED88A30C99A7a9449Aa84174")}},
            {43114,
             {native("AVAX", "Avalanche"), token("USDT", usdt, 6, "0x9702230A8Ea53601f5cD2dc00fDBc13d4dF4A8c7"),
              token("USDC", usdc, 6, "0xb97ef9ef8734c71904d8002f8b6bc66dd9c48a6e")}},
            {10,
             {native("ETH", "Ethereum"), token("USDT", usdt, 6, "0x94b008aA00579c1307B0EF2c499aD98a8ce58e58"),
              token("USDC", usdc, 6, "0x7F5c764cBc14f9669B88837ca1490cCa17c31607")}},
            {42161,
             {native("ETH", "Ethereum"), token("USDT", usdt, 6, "0xFd086bC7CD5C481DCC9C85ebE478A1C0b69FCbb9"),
              token("USDC", usdc, 6, "0xaf88d065e77c8cC2239327C5EDb3A432268e5831")}},
        };
    }();
    return table;
}

// Merges up to three lists of the exchange's answer into one without repeats. No answer, or one
// that is not an object, gives an empty list rather than an error.
std::vector<SwapCatalogue::PyrinToken> SwapCatalogue::pyrinDexTokens()
{
    std::optional<Json> body = context_.backend()->pyrinDexTokens();
    if (!body || !body->isObject()) return {};
    // These point into body, which therefore has to stay alive and unchanged until the tokens are
    // copied out below.
    std::vector<const Json*> candidates;
    for (std::string_view key : {"popularTokens", "activeTokens", "tokens"}) {
        const Json* member = body->find(key);
        // A list may be the member itself or sit under "data" inside it; both shapes are read.
        if (member && member->isObject()) member = member->find("data");
        const JsonArray* list = member ? member->array() : nullptr;
        // One entry that is not an object discards its whole list, while the other lists still
        // count.
        if (!list || !std::all_of(list->begin(), list->end(), [](const Json& e) { return e.isObject(); })) continue;
        for (const Json& entry : *list) candidates.push_back(&entry);
    }
    std::vector<PyrinToken> tokens;
    std::set<std::string> seen;
    for (const Json* entry : candidates) {
        const std::string* address = SwapJson::textAt(*entry, "tokenAddress");
        // Addresses are compared in lower case, so 0xAB and 0xab are one token. The first
        // occurrence wins, which makes the order of the keys above matter: an entry in
        // popularTokens supplies the fields even if tokens lists it again.
        if (!address || address->empty() || !seen.insert(TextCase::lower(*address)).second) continue;
        PyrinToken token;
        const std::string* symbol = SwapJson::textAt(*entry, "symbol");
        token.symbol = symbol ? *symbol : std::string();
        const std::string* name = SwapJson::text(entry->find("name"));
        token.name = name ? *name : token.symbol;
        const Json* decimals = entry->find("decimals");
        auto number = decimals && decimals->isNumber() ? decimals->number() : std::nullopt;
        // Fractions are cut, so 6.9 gives 6. The finite and size tests come before the cast,
        // because converting a double outside the integer's range is undefined. A number that
        // truncates to zero is treated like a missing one and gives 18.
        token.decimals = number && std::isfinite(*number) && std::trunc(*number) != 0 && std::fabs(*number) < 1e9
                             ? static_cast<int64_t>(std::trunc(*number))
                             : 18;
        token.address = *address;
        // The first key that holds a text supplies the logo, so image is preferred to logo and
        // logo to logoURI.
        for (std::string_view key : {"image", "logo", "logoURI"})
            if (const std::string* logo = SwapJson::text(entry->find(key))) {
                token.logo = *logo;
                break;
            }
        tokens.push_back(std::move(token));
    }
    return tokens;
}

// The sources are tried in a fixed order and the first that applies gives the whole list; they are
// never mixed, except that WUlvar is put ahead of the exchange's tokens.
std::vector<SwapToken> SwapCatalogue::swapTokens(const SwapNetwork& network)
{
    if (network.chainId == SwapConstants::ulvarChainId()) {
        std::vector<SwapToken> list{{18, false, std::nullopt, "Wrapped Ulvar", "WULVAR", SwapConstants::wulvarAddress()}};
        for (const PyrinToken& token : pyrinDexTokens())
            list.push_back({token.decimals, false, token.logo, token.name, token.symbol, token.address});
        return list;
    }
    // A chain in the table is answered from it alone, so neither the backend nor deBridge is asked
    // for its tokens.
    if (auto builtIn = mainChainTokens().find(network.chainId); builtIn != mainChainTokens().end()) return builtIn->second;
    try {
        std::vector<SwapToken> list;
        // Only an exception leads on to deBridge. An empty list from the backend is a valid answer
        // and is returned as it is.
        for (const BackendToken& token : backendSwapTokens(network.chainId)) {
            const bool native = token.address == SwapConstants::nativeTokenAddress;
            list.push_back({std::isfinite(token.decimals) ? static_cast<int64_t>(std::trunc(token.decimals)) : 0, native,
                            token.logo, token.name, token.symbol, native ? std::string() : token.address});
        }
        return list;
    } catch (const std::exception&) {
        // deBridge's list stands in only where the engine can reach the chain.
        if (context_.tableRpc(network.chainId).empty()) return {};
    }
    // Cached records are used when there are any; an absent or empty cache leads to tokens(). That
    // call stands outside the try block, so an exception from it reaches the caller.
    std::vector<Json> records = hasTokenCache(network.chainId) ? tokensSync(network.chainId) : std::vector<Json>{};
    if (records.empty()) records = tokens(network.chainId);
    std::vector<SwapToken> list;
    for (const Json& record : records) list.push_back(fromDebridge(record));
    return list;
}

} // namespace kovra
