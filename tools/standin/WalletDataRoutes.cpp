/*
 * Answers read-only wallet queries: balances, token and network lists, prices and SVG pictures.
 * Handlers keep nothing between requests; they read the shared state, and portfolio also asks the
 * local nodes each time. The lists carry picture addresses built by tokenImage, which lead back to
 * the "/tokens/" route registered in add(), so the two must keep the same path shape. Lookups by
 * contract address go through tokenAt, which searches the tokens of the local chains.
 */
#include "WalletDataRoutes.hpp"

#include <charconv>
#include <map>

#include "Artwork.hpp"
#include "Encoding/TextCase.hpp"
#include "Encoding/Units.hpp"
#include "Envelopes.hpp"
#include "Keys/Accounts.hpp"
#include "Network/EVMClient.hpp"
#include "State.hpp"
#include "Swap/ExtraChainBalances.hpp"
#include "Swap/SwapBalances.hpp"

namespace kovra::standin::WalletDataRoutes {
namespace {

constexpr std::string_view zeroAddress = "0x0000000000000000000000000000000000000000";

// The portfolio list's name of each chain it covers.
const std::map<uint64_t, std::string>& portfolioChains()
{
    // Doubles as the filter of the portfolio: a local chain whose id is not a key here is left out
    // of it.
    static const std::map<uint64_t, std::string> table{{1, "eth"},        {56, "bsc"},     {137, "polygon"},
                                                       {10, "optimism"},  {43114, "avalanche"},
                                                       {42161, "arbitrum"}, {8453, "base"}};
    return table;
}

// Gives an empty string while the "images" service has no origin, so callers pass on an empty logo
// instead of a broken address. A symbol "USD.e" ends in "/tokens/USDe.svg", and one without any
// ASCII letter or digit in "/tokens/token.svg".
std::string tokenImage(const State& state, std::string_view symbol)
{
    const std::string images = state.origin("images");
    if (images.empty()) return {};
    // The picture only shows letters and digits of the symbol; nothing else goes into the path.
    std::string segment;
    for (char c : symbol)
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) segment += c;
    return images + "/tokens/" + (segment.empty() ? std::string("token") : segment) + ".svg";
}

// One row of the portfolio. The balance goes out as text in whole coins, not base units: 2500000
// with 6 decimals stands for 2.5. The price is a plain number for one coin, and a native coin has
// an empty contract address.
Json asset(const std::string& chain, bool native, const std::string& address, const std::string& name,
           const std::string& symbol, int decimals, const UIntBytes& balance, double price)
{
    Json row = Json::emptyObject();
    row.set("chain", chain);
    row.set("type", native ? "NATIVE" : "ERC20");
    row.set("contractAddress", address);
    row.set("name", name);
    row.set("symbol", symbol);
    row.set("decimals", decimals);
    row.set("balance", Units::format(balance.description(), decimals));
    row.set("tokenPrice", price);
    row.set("logo", "");
    return row;
}

void portfolio(Exchange& exchange)
{
    const std::string wallet = exchange.query("wallet");
    // Refused before the loop, so a malformed wallet never reaches a node.
    if (!Accounts::isEVMAddress(wallet)) {
        Json body = Json::emptyObject();
        body.set("success", false);
        body.set("message", "A valid wallet is required");
        return exchange.reply(400, body);
    }
    JsonArray assets;
    auto session = URLSession::shared();
    for (const LocalChain& chain : exchange.state.chains()) {
        auto name = portfolioChains().find(chain.chainId);
        // Skipped before a client is made, so chains outside the table cost no node call.
        if (name == portfolioChains().end()) continue;
        EVMClient client(chain.rpc, chain.chainId, session);
        const UIntBytes coin = client.balance(wallet);
        // Zero balances get no row. A coin without a price is still listed, with price 0, so a
        // holding does not vanish for want of one.
        if (!coin.isZero())
            assets.push_back(asset(name->second, true, "", chain.native.name, chain.native.symbol, 18, coin,
                                   exchange.state.price(chain.native.symbol).value_or(0)));
        for (const auto& token : chain.tokens) {
            // One node call per token, each waiting for the last, so the answer takes longer with
            // every token seeded on the covered chains.
            const UIntBytes held = client.tokenBalance(token.address, wallet);
            if (held.isZero()) continue;
            assets.push_back(asset(name->second, false, token.address, token.seed.name, token.seed.symbol,
                                   token.seed.decimals, held, exchange.state.price(token.seed.symbol).value_or(0)));
        }
    }
    Json data = Json::emptyObject();
    // Echoed in lower case whatever case was asked for, so a caller comparing it must ignore case.
    data.set("wallet", TextCase::lower(wallet));
    data.set("assets", Json(std::move(assets)));
    Json body = Json::emptyObject();
    body.set("success", true);
    body.set("data", std::move(data));
    exchange.reply(200, body);
}

void ulvarPrice(Exchange& exchange)
{
    auto price = exchange.state.price("ULVAR");
    if (!price) return Envelopes::makerError(exchange, 404, "No price for Ulvar");
    Envelopes::maker(exchange, *price);
}

// A well-formed id without a local chain is answered with an empty token list, not an error. Only
// a missing or malformed id is refused.
void supportedTokens(Exchange& exchange)
{
    const std::string text = exchange.query("chainId");
    uint64_t chainId = 0;
    // from_chars stops at the first character that is no digit and still reports success: "56abc"
    // gives 56 with the end at "a". Hence the test that the whole text was used. A sign, as in
    // "-1", and a number beyond 64 bits come back as errors.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), chainId);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return Envelopes::makerError(exchange, 400, "chainId is required");
    JsonArray tokens;
    if (auto chain = exchange.state.chain(chainId)) {
        auto row = [&](std::string_view address, const std::string& name, const std::string& symbol, int decimals) {
            Json token = Json::emptyObject();
            token.set("address", std::string(address));
            token.set("decimals", decimals);
            token.set("logo", tokenImage(exchange.state, symbol));
            token.set("name", name);
            token.set("symbol", symbol);
            tokens.push_back(std::move(token));
        };
        // The native coin has no contract, so it stands first under the zero address, with 18
        // decimals.
        row(zeroAddress, chain->native.name, chain->native.symbol, 18);
        for (const auto& token : chain->tokens) row(token.address, token.seed.name, token.seed.symbol, token.seed.decimals);
    }
    Json data = Json::emptyObject();
    data.set("chainId", chainId);
    data.set("tokens", Json(std::move(tokens)));
    Envelopes::maker(exchange, data);
}

// The seeded EVM chains as the swap backend lists its networks: the name deBridge's seed gives the
// chain, else its coin's; Cronos-style ids are the backend's own (the engine maps them).
void supportedNetworks(Exchange& exchange)
{
    // Reads the seed, not the running chains, so the list does not depend on which nodes are up.
    const Seed& seed = exchange.state.seed();
    JsonArray rows;
    for (const auto& chain : seed.chains) {
        std::string name = chain.native.name;
        for (const Json& entry : seed.debridge.chains) {
            const Json* id = entry.find("chainId");
            const Json* chainName = entry.find("chainName");
            // An id that is no exact whole number gives no value and so matches no chain. The loop
            // runs on after a match, so of two named entries for one chain the later wins.
            if (id && id->exactUInt64() == chain.chainId && chainName && chainName->string()) name = *chainName->string();
        }
        Json row = Json::emptyObject();
        row.set("chainId", chain.chainId);
        row.set("name", name);
        row.set("symbol", chain.native.symbol);
        row.set("nativeToken", chain.native.symbol);
        row.set("logo", tokenImage(exchange.state, chain.native.symbol));
        rows.push_back(std::move(row));
    }
    Envelopes::maker(exchange, Json(std::move(rows)));
}

// The seeded token at an address on any local chain.
std::optional<LocalChain::Token> tokenAt(const State& state, std::string_view address)
{
    // Both sides are lowered because the same address may be written in mixed (checksum) case. If
    // two chains hold a token at one address, the chain listed first wins.
    const std::string wanted = TextCase::lower(address);
    for (const LocalChain& chain : state.chains())
        for (const auto& token : chain.tokens)
            if (TextCase::lower(token.address) == wanted) return token;
    return std::nullopt;
}

void coinImage(Exchange& exchange)
{
    auto token = tokenAt(exchange.state, exchange.params["address"]);
    if (!token) return Envelopes::makerError(exchange, 404, "Coin not found");
    Json data = Json::emptyObject();
    data.set("image", tokenImage(exchange.state, token->seed.symbol));
    Envelopes::maker(exchange, data);
}

// Answers an object keyed by coin id, such as {"bitcoin": {"usd": 1.0}}. Ids that are unknown or
// have no price are left out without an error, and a request that does not ask for usd gets an
// empty object.
void simplePrice(Exchange& exchange)
{
    Json prices = Json::emptyObject();
    if (TextCase::lower(exchange.query("vs_currencies")).find("usd") == std::string::npos) return exchange.reply(200, prices);
    const std::string ids = exchange.query("ids");
    std::string_view rest(ids);
    while (!rest.empty()) {
        // For "bitcoin,ethereum" the first pass takes "bitcoin" and leaves "ethereum". The second
        // finds no comma, takes all that is left and empties the rest, which ends the loop.
        auto comma = rest.find(',');
        const std::string id(rest.substr(0, comma));
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        // The ids of the extra-chain balances and of the swap engine.
        auto priced = [&](const auto& table) {
            for (const auto& [symbol, coin] : table) {
                auto price = exchange.state.price(symbol);
                // A matching id without a price does not end the search: another symbol with the
                // same id may still have one.
                if (coin != id || !price) continue;
                Json entry = Json::emptyObject();
                entry.set("usd", *price);
                prices.set(id, std::move(entry));
                return true;
            }
            return false;
        };
        // The second table is asked only when the first gave no price, so the first wins for an id
        // found in both.
        if (!priced(ExtraChainBalances::coingeckoIds())) priced(SwapBalances::coingeckoIds());
    }
    exchange.reply(200, prices);
}

// Shared by the picture routes, so each drawing may be cached for an hour. A changed drawing can
// take that long to show.
void svg(Exchange& exchange, std::string body)
{
    exchange.text(200, std::move(body), "image/svg+xml");
    exchange.response.set_header("Cache-Control", "max-age=3600");
}

// Cuts at the last dot only: "usdc.svg" gives "usdc" and "a.b.svg" gives "a.b". A name without a
// dot stays whole.
std::string withoutExtension(std::string_view name)
{
    auto dot = name.rfind('.');
    return std::string(dot == std::string_view::npos ? name : name.substr(0, dot));
}

// The :chain part of the path is not looked at; the address alone picks the token. The failure is
// plain text, unlike the enveloped error of coinImage.
void logo(Exchange& exchange)
{
    auto token = tokenAt(exchange.state, exchange.params["address"]);
    if (!token) return exchange.text(404, "Not found", "text/plain");
    svg(exchange, Artwork::token(token->seed.symbol));
}

// Draws whatever symbol the path names without looking it up in the seed, so the "token" fallback
// of tokenImage gets a picture too.
void tokenPicture(Exchange& exchange)
{
    svg(exchange, Artwork::token(withoutExtension(exchange.params["symbol"])));
}

void chainIcon(Exchange& exchange)
{
    std::string name = withoutExtension(exchange.params["file"]);
    // Resized icon names share the drawing of the plain one: "rsz_eth.png" becomes "eth".
    if (name.rfind("rsz_", 0) == 0) name.erase(0, 4);
    svg(exchange, Artwork::chain(name));
}

// The public chain list's entries for the seeded EVM chains; their icon keys are the names the
// chain-icon route draws.
void chainList(Exchange& exchange)
{
    JsonArray entries;
    for (const auto& chain : exchange.state.seed().chains) {
        // The icon key is lowered, so a coin "ETH" is listed as "eth", and a request for
        // "/icons/chains/rsz_eth.png" reaches the same name.
        entries.push_back(Json::objectOf({{"chainId", Json(chain.chainId)},
                                          {"name", Json(chain.native.name)},
                                          {"icon", Json(TextCase::lower(chain.native.symbol))}}));
    }
    exchange.reply(200, Json(std::move(entries)));
}

} // namespace

void add(RouteSet& routes)
{
    routes.service("portal").get("/api/portfolio", portfolio);
    Router& maker = routes.service("maker");
    maker.get("/api/v2/price/ulvar_getUlvarCoinMarketPrice", ulvarPrice);
    maker.get("/api/v2/wulvar-swap/ulvar_getSupportedTokens", supportedTokens);
    maker.get("/api/v2/wulvar-swap/ulvar_getSupportedNetworks", supportedNetworks);
    maker.get("/api/v2/ulvar_token/coins/contract/:address", coinImage);
    routes.service("prices").get("/api/v3/simple/price", simplePrice);
    Router& images = routes.service("images");
    // Built from the header's logoRoot, so code that makes logo addresses from that constant keeps
    // matching this route.
    images.get(std::string(logoRoot) + "blockchains/:chain/assets/:address/logo.png", logo);
    images.get("/tokens/:symbol", tokenPicture);
    images.get("/icons/chains/:file", chainIcon);
    images.get("/chains.json", chainList);
}

} // namespace kovra::standin::WalletDataRoutes
