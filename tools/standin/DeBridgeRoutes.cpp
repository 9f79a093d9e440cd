#include "DeBridgeRoutes.hpp"

#include <algorithm>
#include <charconv>

#include "Encoding/TextCase.hpp"
#include "State.hpp"

namespace kovra::standin::DeBridgeRoutes {
namespace {

constexpr std::string_view zeroAddress = "0x0000000000000000000000000000000000000000";

// deBridge answers errors as {"errorCode", "errorMessage"}.
void problem(Exchange& exchange, int status, int code, const std::string& message)
{
    exchange.reply(status, Json::objectOf({{"errorCode", code}, {"errorMessage", message}}));
}

// The seeded EVM chains that deBridge would route: every local chain but the Ulvar one.
std::vector<SeedChain> routedChains(const State& state)
{
    std::vector<SeedChain> chains;
    for (const auto& chain : state.seed().chains)
        if (chain.chainId != state.ulvarChainId() && TextCase::upper(chain.native.symbol) != "ULVAR") chains.push_back(chain);
    return chains;
}

Json nativeToken(const SeedChain& chain)
{
    return Json::objectOf({{"symbol", Json(chain.native.symbol)},
                           {"name", Json(chain.native.name)},
                           {"decimals", Json(18)},
                           {"address", Json(zeroAddress)}});
}

// The seed's chains, each with its local chain's coin, then the local chains the seed leaves out.
void chains(Exchange& exchange)
{
    JsonArray list = exchange.state.seed().debridge.chains;
    const auto local = routedChains(exchange.state);
    for (Json& entry : list) {
        const Json* id = entry.find("chainId");
        for (const auto& chain : local)
            if (id && id->exactUInt64() == chain.chainId && !entry.find("nativeToken")) entry.set("nativeToken", nativeToken(chain));
    }
    for (const auto& chain : local) {
        const bool listed = std::any_of(list.begin(), list.end(), [&](const Json& entry) {
            const Json* id = entry.find("chainId");
            return id && id->exactUInt64() == chain.chainId;
        });
        if (listed) continue;
        list.push_back(Json::objectOf({{"chainId", Json(chain.chainId)},
                                       {"originalChainId", Json(chain.chainId)},
                                       {"chainName", Json(chain.native.name)},
                                       {"nativeToken", nativeToken(chain)}}));
    }
    exchange.reply(200, Json::objectOf({{"chains", Json(std::move(list))}}));
}

// The seed's tokens of the chain, then the local chain's coin and the tokens it holds (at their
// deployed addresses once the chain runs).
void tokenList(Exchange& exchange)
{
    const std::string text = exchange.query("chainId");
    uint64_t chainId = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), chainId);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return problem(exchange, 400, 8, "chainId is required");
    const auto& seeded = exchange.state.seed().debridge.tokens;
    auto found = seeded.find(chainId);
    const auto local = routedChains(exchange.state);
    auto chain = std::find_if(local.begin(), local.end(), [&](const SeedChain& c) { return c.chainId == chainId; });
    if (found == seeded.end() && chain == local.end()) return problem(exchange, 400, 8, "Unsupported chain");
    Json tokens = found != seeded.end() ? found->second : Json::emptyObject();
    if (chain != local.end()) {
        auto add = [&](const std::string& address, Json token) {
            const std::string key = TextCase::lower(address);
            if (!tokens.find(key)) tokens.set(key, std::move(token));
        };
        add(std::string(zeroAddress), nativeToken(*chain));
        const auto running = exchange.state.chain(chainId);
        for (const auto& token : chain->tokens) {
            std::string address = token.address;
            if (running)
                for (const auto& deployed : running->tokens)
                    if (deployed.seed.symbol == token.symbol) address = deployed.address;
            if (address.empty()) continue;
            add(address, Json::objectOf({{"symbol", Json(token.symbol)},
                                         {"name", Json(token.name)},
                                         {"decimals", Json(token.decimals)},
                                         {"address", Json(TextCase::lower(address))}}));
        }
    }
    exchange.reply(200, Json::objectOf({{"tokens", tokens}}));
}

void orderIds(Exchange& exchange)
{
    const auto& seeded = exchange.state.seed().debridge.orderIds;
    auto found = seeded.find(TextCase::lower(exchange.params["hash"]));
    exchange.reply(200, Json::objectOf({{"orderIds", Json(found == seeded.end() ? JsonArray{} : found->second)}}));
}

void orderStatus(Exchange& exchange)
{
    const auto& seeded = exchange.state.seed().debridge.statuses;
    auto found = seeded.find(exchange.params["id"]);
    if (found == seeded.end()) return problem(exchange, 404, 404, "Order not found");
    exchange.reply(200, found->second);
}

} // namespace

void add(RouteSet& routes)
{
    Router& debridge = routes.service("debridge");
    debridge.get("/supported-chains-info", chains);
    debridge.get("/token-list", tokenList);
    debridge.get("/dln/tx/:hash/order-ids", orderIds);
    debridge.get("/dln/order/:id/status", orderStatus);
}

} // namespace kovra::standin::DeBridgeRoutes
