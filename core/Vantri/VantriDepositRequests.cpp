/*
 * Describes the portal's deposit requests as plain data and sends nothing itself. Each function
 * picks a path and hands its inputs to one of two helpers: reads carry them in the query, quotes,
 * orders and records in a JSON body. No state is kept between calls, so the order of calls does
 * not matter here.
 */
#include "Vantri/VantriDepositRequests.hpp"

#include "Encoding/Units.hpp"

namespace kovra::VantriDepositRequests {

namespace {

using Method = HTTPClient::Method;

// The body stays unset rather than an empty object, so a read is told apart from a post by its
// data too.
PortalRequest get(std::string path, HTTPQuery query = {})
{
    return {Method::get, std::move(path), std::move(query), std::nullopt};
}

PortalRequest post(std::string path, Json body)
{
    return {Method::post, std::move(path), {}, std::move(body)};
}

// An optional that is absent leaves its key out instead of sending null. Only presence is tested:
// a given but empty text is still sent.
Json quoteBody(double amount, const std::string& sourceChain, const std::optional<std::string>& inputToken,
               const std::optional<std::string>& strategyName)
{
    Json body = Json::objectOf({{"amount", amount}, {"source_chain", sourceChain}});
    if (inputToken) body.set("input_token", *inputToken);
    if (strategyName) body.set("strategy_name", *strategyName);
    return body;
}

} // namespace

PortalRequest intakeConfig()
{
    return get("wallet/intake-config");
}

PortalRequest multiChainBalances()
{
    return get("wallet/multi-chain-balances");
}

PortalRequest briselUlvarBalance()
{
    return get("wallet/brisel-ulvar-balance");
}

PortalRequest depositRouteQuote(double amount, const std::string& sourceChain, const std::optional<std::string>& inputToken,
                                const std::optional<std::string>& strategyName)
{
    return post("deposit-route-quote", quoteBody(amount, sourceChain, inputToken, strategyName));
}

PortalRequest depositSwapQuote(double amount, const std::string& sourceChain, const std::string& inputToken,
                               const std::string& strategyName)
{
    // The plain strings become present optionals, so this body holds all four keys even when a
    // text is empty.
    return post("deposit-swap-quote", quoteBody(amount, sourceChain, inputToken, strategyName));
}

PortalRequest bridgeEstimate(double amount, const std::string& sourceChain, const std::string& srcToken,
                             std::optional<double> srcDecimals)
{
    Json body = Json::objectOf({{"amount", amount}, {"source_chain", sourceChain}});
    if (srcDecimals) body.set("src_decimals", *srcDecimals);
    if (!srcToken.empty()) body.set("src_token", srcToken);
    return post("brisel/bridge-estimate", std::move(body));
}

PortalRequest collateralQuote(std::optional<double> amount, std::optional<double> amountUsd, const std::string& chain,
                              const std::optional<std::string>& symbol)
{
    HTTPQuery query{{"chain", chain}};
    // A token amount wins when both are given: amount 1.5 with amountUsd 100 sends "amount" alone.
    // Zero counts as given.
    if (amount) query["amount"] = Units::jsString(*amount);
    else query["amount_usd"] = amountUsd ? Units::jsString(*amountUsd) : "undefined";
    if (symbol && !symbol->empty()) query["symbol"] = *symbol;
    return get("wallet/collateral/quote", std::move(query));
}

PortalRequest strategyTopApr(const std::string& strategy)
{
    return get("strategy-top-apr", {{"strategy", strategy}});
}

PortalRequest deposits()
{
    return get("deposits");
}

PortalRequest createDeposit(Json record)
{
    // Shares its path with deposits(); the method alone separates storing a record from listing
    // them.
    return post("deposits", std::move(record));
}

PortalRequest directTarget(const std::string& sourceChain)
{
    return get("brisel/direct-target", {{"source_chain", sourceChain}});
}

PortalRequest bridgeOrder(const std::string& amountRaw, const std::string& sourceChain, const std::string& srcToken)
{
    // The raw amount travels as text, so digits beyond a double's precision arrive unchanged.
    return post("brisel/bridge-order",
                Json::objectOf({{"amount_raw", amountRaw}, {"source_chain", sourceChain}, {"src_token", srcToken}}));
}

PortalRequest collateralRecord(Json body)
{
    // No field is checked or added here, so the caller must pass a complete body.
    return post("wallet/collateral/record-deposit", std::move(body));
}

PortalRequest directRecord(Json body)
{
    return post("brisel/record-direct-deposit", std::move(body));
}

PortalRequest briselDepositRecord(Json body)
{
    return post("brisel/record-deposit", std::move(body));
}

PortalRequest bridgeOrderRecord(Json body)
{
    return post("brisel/record-bridge-order", std::move(body));
}

} // namespace kovra::VantriDepositRequests
