#include "DeBridgeRoutes.hpp"

#include <charconv>

#include "Encoding/TextCase.hpp"
#include "State.hpp"

namespace kovra::standin::DeBridgeRoutes {
namespace {

// deBridge answers errors as {"errorCode", "errorMessage"}.
void problem(Exchange& exchange, int status, int code, const std::string& message)
{
    exchange.reply(status, Json::objectOf({{"errorCode", code}, {"errorMessage", message}}));
}

void chains(Exchange& exchange)
{
    exchange.reply(200, Json::objectOf({{"chains", Json(exchange.state.seed().debridge.chains)}}));
}

void tokenList(Exchange& exchange)
{
    const std::string text = exchange.query("chainId");
    uint64_t chainId = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), chainId);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return problem(exchange, 400, 8, "chainId is required");
    const auto& seeded = exchange.state.seed().debridge.tokens;
    auto found = seeded.find(chainId);
    if (found == seeded.end()) return problem(exchange, 400, 8, "Unsupported chain");
    exchange.reply(200, Json::objectOf({{"tokens", found->second}}));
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
