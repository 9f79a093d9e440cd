#pragma once
// The portal's deposit requests, each described once: method, path below "api/v2/portal/",
// query and body. VantriClient's typed endpoints and the deposit engine's loaders both send these,
// so the two can never drift apart.
#include <optional>
#include <string>

#include "Encoding/Json.hpp"
#include "Network/HTTPClient.hpp"

namespace kovra {

struct PortalRequest {
    HTTPClient::Method method = HTTPClient::Method::get;
    std::string path; // below "api/v2/portal/"
    HTTPQuery query;
    std::optional<Json> body;
};

namespace VantriDepositRequests {

PortalRequest intakeConfig();
PortalRequest multiChainBalances();
PortalRequest briselUlvarBalance();
// {"amount", "source_chain", "input_token" when given, "strategy_name" when given}.
PortalRequest depositRouteQuote(double amount, const std::string& sourceChain, const std::optional<std::string>& inputToken,
                                const std::optional<std::string>& strategyName);
// The same body as the route quote, on "deposit-swap-quote".
PortalRequest depositSwapQuote(double amount, const std::string& sourceChain, const std::string& inputToken,
                               const std::string& strategyName);
// "src_token" only when not empty, "src_decimals" only when given.
PortalRequest bridgeEstimate(double amount, const std::string& sourceChain, const std::string& srcToken,
                             std::optional<double> srcDecimals);
// "amount" when a token amount is given, else "amount_usd" (the text "undefined" without either,
// as the portal has always received it); "symbol" only when not empty.
PortalRequest collateralQuote(std::optional<double> amount, std::optional<double> amountUsd, const std::string& chain,
                              const std::optional<std::string>& symbol);
PortalRequest strategyTopApr(const std::string& strategy);
PortalRequest deposits();
// The record of a sent deposit, posted as given.
PortalRequest createDeposit(Json record);
// The route flows' requests: where a direct deposit goes, the bridge order, and the records of a
// collateral transfer, a direct transfer and a bridge order (their bodies as given).
PortalRequest directTarget(const std::string& sourceChain);
PortalRequest bridgeOrder(const std::string& amountRaw, const std::string& sourceChain, const std::string& srcToken);
PortalRequest collateralRecord(Json body);
PortalRequest directRecord(Json body);
PortalRequest bridgeOrderRecord(Json body);
// The record of a router deposit into a Brisel route, whose shares settle later (body as given).
PortalRequest briselDepositRecord(Json body);

} // namespace VantriDepositRequests
} // namespace kovra
