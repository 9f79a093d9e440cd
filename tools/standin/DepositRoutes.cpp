#include "DepositRoutes.hpp"

#include <cmath>
#include <memory>

#include "Encoding/BigUInt.hpp"
#include "Encoding/TextCase.hpp"
#include "Encoding/Units.hpp"
#include "Envelopes.hpp"
#include "Network/JSONRPCClient.hpp"
#include "Network/URLSession.hpp"
#include "PortalFields.hpp"
#include "PortalRoutes.hpp"
#include "State.hpp"
#include "Vantri/VantriNewPositionEncoding.hpp"

namespace kovra::standin::DepositRoutes {
namespace {

const std::string prefix = "/api/v2/portal/";

// A seeded token as it runs on its local chain: its address is empty while the chain is not up.
struct LiveToken {
    std::string symbol;
    int decimals = 18;
    std::string address;
    std::string rpc;
};

std::optional<LiveToken> liveToken(const State& state, uint64_t chainId, const std::string& symbol)
{
    for (const auto& chain : state.seed().chains) {
        if (chain.chainId != chainId) continue;
        for (const auto& token : chain.tokens) {
            if (token.symbol != symbol) continue;
            LiveToken live{token.symbol, token.decimals, "", ""};
            if (auto running = state.chain(chainId)) {
                live.rpc = running->rpc;
                for (const auto& deployed : running->tokens)
                    if (deployed.seed.symbol == symbol) live.address = deployed.address;
            }
            return live;
        }
    }
    return std::nullopt;
}

const SeedIntakeChain* intakeChain(const State& state, std::string_view name)
{
    for (const auto& chain : state.seed().portal.intake.chains)
        if (chain.chain == name) return &chain;
    return nullptr;
}

Json tokenEntry(const LiveToken& token, bool stable)
{
    return Json::objectOf({{"address", token.address},
                           {"decimals", token.decimals},
                           {"is_native", false},
                           {"is_stable", stable},
                           {"symbol", token.symbol}});
}

// The token's balance of the wallet in whole tokens, read from its chain; none while the chain is
// not up or does not answer.
std::optional<double> balanceOf(const LiveToken& token, const std::string& wallet)
{
    if (token.address.empty() || token.rpc.empty()) return std::nullopt;
    try {
        const std::string data = VantriNewPosition::encodeCall("balanceOf(address)", {Json(wallet)});
        // A session of its own per call: no connection to the node outlives the request.
        Json result = JSONRPCClient(token.rpc, std::make_shared<URLSession>())
                          .call("eth_call", Json(JsonArray{Json::objectOf({{"to", token.address}, {"data", data}}),
                                                           Json("latest")}));
        const std::string* text = result.string();
        if (!text || !text->starts_with("0x")) return std::nullopt;
        auto units = BigUInt::fromHex(text->size() == 2 ? "0" : text->substr(2));
        if (!units) return std::nullopt;
        return Units::readDouble(Units::format(units->description(), token.decimals));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Keeps what a route received, for the control route.
void keep(Exchange& exchange, const std::string& route, const std::string& wallet)
{
    Json query = Json::emptyObject();
    for (const auto& [name, value] : exchange.request.params) query.set(name, value);
    auto body = exchange.json();
    exchange.state.recordDepositRequest(Json::objectOf(
        {{"route", route}, {"wallet", wallet}, {"query", query}, {"body", body ? *body : Json()}}));
}

void intakeConfig(Exchange& exchange)
{
    auto wallet = PortalRoutes::signedIn(exchange);
    if (!wallet) return;
    keep(exchange, "wallet/intake-config", *wallet);
    const SeedIntake& intake = exchange.state.seed().portal.intake;
    JsonArray chains;
    for (const auto& entry : intake.chains) {
        auto token = liveToken(exchange.state, entry.chainId, entry.canonicalSymbol);
        if (!token) continue;
        chains.push_back(Json::objectOf({
            {"chain", entry.chain},
            {"chain_id", entry.chainId},
            {"rpc_url", token->rpc},
            {"canonical_token", Json::objectOf({{"address", token->address}, {"decimals", token->decimals},
                                                {"symbol", token->symbol}})},
            {"intake_router", entry.intakeRouter},
            {"supported_tokens", JsonArray{tokenEntry(*token, true)}},
        }));
    }
    JsonArray collateral;
    for (const auto& entry : intake.collateral) {
        auto token = liveToken(exchange.state, entry.chainId, entry.symbol);
        if (!token) continue;
        collateral.push_back(Json::objectOf({{"enabled", true}, {"token", token->address},
                                             {"custody_address", entry.custodyAddress}, {"chain", entry.chain},
                                             {"chain_id", entry.chainId}, {"symbol", entry.symbol},
                                             {"decimals", token->decimals}, {"venue", entry.venue}}));
    }
    Json data = Json::objectOf({{"chains", Json(std::move(chains))}, {"collateral_assets", Json(std::move(collateral))}});
    if (intake.tolkChainId != 0) {
        if (auto tolk = liveToken(exchange.state, intake.tolkChainId, intake.tolkSymbol)) {
            data.set("brisel_ulvar_tolk", Json::objectOf({{"enabled", true}, {"token", tolk->address},
                                                          {"chain_id", intake.tolkChainId}, {"chain", "ulvar"},
                                                          {"symbol", tolk->symbol}, {"decimals", tolk->decimals}}));
        }
    }
    data.set("minimum_deposit_usd", intake.minimumDepositUsd);
    data.set("maximum_deposit_usd", intake.maximumDepositUsd);
    Envelopes::portal(exchange, data);
}

void multiChainBalances(Exchange& exchange)
{
    auto wallet = PortalRoutes::signedIn(exchange);
    if (!wallet) return;
    keep(exchange, "wallet/multi-chain-balances", *wallet);
    const SeedIntake& intake = exchange.state.seed().portal.intake;
    // Every token the intake names, grouped by its network key.
    std::vector<std::pair<std::string, std::vector<LiveToken>>> groups;
    auto add = [&](const std::string& chain, uint64_t chainId, const std::string& symbol) {
        auto token = liveToken(exchange.state, chainId, symbol);
        if (!token) return;
        for (auto& [key, tokens] : groups)
            if (key == chain) return tokens.push_back(*token);
        groups.push_back({chain, {*token}});
    };
    for (const auto& entry : intake.chains) add(entry.chain, entry.chainId, entry.canonicalSymbol);
    for (const auto& entry : intake.collateral) add(entry.chain, entry.chainId, entry.symbol);
    JsonArray rows;
    for (const auto& [chain, tokens] : groups) {
        JsonArray held;
        for (const auto& token : tokens) {
            auto amount = balanceOf(token, *wallet);
            if (!amount) continue;
            held.push_back(Json::objectOf({{"contract", token.address}, {"symbol", token.symbol}, {"amount", *amount},
                                           {"usd_value", *amount * exchange.state.price(token.symbol).value_or(0)}}));
        }
        rows.push_back(Json::objectOf({{"chain", chain}, {"tokens", Json(std::move(held))}}));
    }
    Envelopes::portal(exchange, Json(std::move(rows)));
}

void briselUlvarBalance(Exchange& exchange)
{
    auto wallet = PortalRoutes::signedIn(exchange);
    if (!wallet) return;
    keep(exchange, "wallet/brisel-ulvar-balance", *wallet);
    const SeedIntake& intake = exchange.state.seed().portal.intake;
    auto tolk = intake.tolkChainId ? liveToken(exchange.state, intake.tolkChainId, intake.tolkSymbol) : std::nullopt;
    if (!tolk) return Envelopes::portalError(exchange, 404, "No Brisel Ulvar vault");
    auto amount = balanceOf(*tolk, *wallet);
    if (!amount) return Envelopes::portalError(exchange, 503, "The Ulvar network does not answer");
    Envelopes::portal(exchange, Json::objectOf({{"chain", "ulvar"}, {"symbol", tolk->symbol}, {"balance", *amount},
                                                {"balance_usd", *amount * exchange.state.price(tolk->symbol).value_or(0)}}));
}

// The two quotes of a deposit: the amount in the canonical token's units, an id the record names,
// and what the route needs to know.
void quote(Exchange& exchange, const std::string& route)
{
    auto wallet = PortalRoutes::signedIn(exchange);
    if (!wallet) return;
    keep(exchange, route, *wallet);
    const auto body = exchange.json();
    const SeedIntake& intake = exchange.state.seed().portal.intake;
    auto amount = PortalFields::number(body, "amount");
    if (!amount || *amount <= 0) return Envelopes::portalError(exchange, 400, "amount must be a number above 0");
    const std::string source = PortalFields::text(body, "source_chain");
    const SeedIntakeChain* chain = intakeChain(exchange.state, source);
    if (!chain) return Envelopes::portalError(exchange, 400, "Unsupported source chain");
    if (*amount < intake.minimumDepositUsd)
        return Envelopes::portalError(exchange, 400, "The minimum deposit is " + Units::jsString(intake.minimumDepositUsd) + " USD");
    if (*amount > intake.maximumDepositUsd)
        return Envelopes::portalError(exchange, 400, "The maximum deposit is " + Units::jsString(intake.maximumDepositUsd) + " USD");
    auto token = liveToken(exchange.state, chain->chainId, chain->canonicalSymbol);
    const Json amountJson(*amount), decimals(token->decimals);
    const std::string input = PortalFields::text(body, "input_token");
    const bool direct = TextCase::lower(input) == TextCase::lower(token->address);
    const double fee = direct ? 0 : intake.bridgeFeeUsd + *amount * intake.bridgeFeeRate;
    const std::string depositId = "dep-" + std::to_string(exchange.state.depositRequests().size());
    Envelopes::portal(exchange, Json::objectOf({
        {"amount", *amount},
        {"amount_raw", VantriNewPosition::toRawAmount(&amountJson, &decimals)},
        {"deposit_id", depositId},
        {"route_meta", Json::objectOf({{"source_chain", source}, {"chain_id", chain->chainId},
                                       {"input_token", input}, {"canonical_token", token->address},
                                       {"intake_router", chain->intakeRouter},
                                       {"strategy_name", PortalFields::text(body, "strategy_name")},
                                       {"swap", !direct}})},
        {"estimated_fee_usd", fee},
        {"estimated_receive_usd", *amount - fee},
    }));
}

void bridgeEstimate(Exchange& exchange)
{
    auto wallet = PortalRoutes::signedIn(exchange);
    if (!wallet) return;
    keep(exchange, "brisel/bridge-estimate", *wallet);
    const auto body = exchange.json();
    const SeedIntake& intake = exchange.state.seed().portal.intake;
    auto amount = PortalFields::number(body, "amount");
    if (!amount || *amount <= 0) return Envelopes::portalError(exchange, 400, "amount must be a number above 0");
    if (!intakeChain(exchange.state, PortalFields::text(body, "source_chain")))
        return Envelopes::portalError(exchange, 400, "Unsupported source chain");
    const double fee = intake.bridgeFeeUsd + *amount * intake.bridgeFeeRate;
    Envelopes::portal(exchange, Json::objectOf({{"amount", *amount}, {"fee_usd", fee},
                                                {"estimated_receive_usd", std::max(0.0, *amount - fee)},
                                                {"estimated_minutes", 12}}));
}

void collateralQuote(Exchange& exchange)
{
    auto wallet = PortalRoutes::signedIn(exchange);
    if (!wallet) return;
    keep(exchange, "wallet/collateral/quote", *wallet);
    const std::string chain = exchange.query("chain"), symbol = exchange.query("symbol");
    const SeedCollateral* asset = nullptr;
    for (const auto& entry : exchange.state.seed().portal.intake.collateral)
        if (entry.chain == chain && (symbol.empty() || entry.symbol == symbol)) asset = &entry;
    if (!asset) return Envelopes::portalError(exchange, 404, "No collateral asset on that chain");
    const double price = exchange.state.price(asset->symbol).value_or(0);
    auto amount = Units::readDouble(exchange.query("amount"));
    auto usd = Units::readDouble(exchange.query("amount_usd"));
    if (!amount && usd && price > 0) amount = *usd / price;
    if (!amount || !std::isfinite(*amount) || *amount <= 0)
        return Envelopes::portalError(exchange, 400, "amount or amount_usd must be a number above 0");
    Envelopes::portal(exchange, Json::objectOf({{"chain", chain}, {"symbol", asset->symbol}, {"amount", *amount},
                                                {"amount_usd", *amount * price}, {"price_usd", price},
                                                {"custody_address", asset->custodyAddress}, {"venue", asset->venue}}));
}

} // namespace

void add(RouteSet& routes)
{
    Router& portal = routes.service("portal");
    portal.get(prefix + "wallet/intake-config", intakeConfig);
    portal.get(prefix + "wallet/multi-chain-balances", multiChainBalances);
    portal.get(prefix + "wallet/brisel-ulvar-balance", briselUlvarBalance);
    portal.post(prefix + "deposit-route-quote", [](Exchange& exchange) { quote(exchange, "deposit-route-quote"); });
    portal.post(prefix + "deposit-swap-quote", [](Exchange& exchange) { quote(exchange, "deposit-swap-quote"); });
    portal.post(prefix + "brisel/bridge-estimate", bridgeEstimate);
    portal.get(prefix + "wallet/collateral/quote", collateralQuote);
}

} // namespace kovra::standin::DepositRoutes
