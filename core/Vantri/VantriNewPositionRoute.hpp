#pragma once
// Which flow a deposit takes, the keys of the two deposit markers the application store keeps,
// the pending-swap record's arithmetic, and the sentence of a failed portal answer. Pure.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Encoding/BigUInt.hpp"
#include "Encoding/Json.hpp"
#include "Vantri/VantriNewPositionCatalogue.hpp"
#include "Vantri/VantriPortfolioLoad.hpp"

namespace kovra::VantriNewPosition {

enum class Route {
    collateral,        // a collateral asset sent to its custody address
    briselBridge,      // Brisel vault deposit from another network, bridged first
    briselHubDirect,   // Brisel vault deposit on Arbitrum with the canonical token
    briselUlvarDirect, // Brisel vault deposit on the Ulvar network
    briselHubSwap,     // Brisel vault deposit on Arbitrum, swapped to the canonical token first
    router,            // the portal's route quotes per allocation
};
std::string_view rawValue(Route route);
// Exact match of the six raw values only.
std::optional<Route> routeFromRaw(std::string_view raw);

Route route(const Asset& asset, const std::vector<PlanItem>& plan, bool briselDebridgeBefore);

// The marker the portfolio page settles on (one key for both).
using VantriPortfolio::depositPendingKey;
// "vantri_pending_swap_deposit:<lower-cased wallet>:<chain>"
std::string pendingSwapKey(std::string_view wallet, std::string_view chain);
// The planned amounts of the record's allocations whose label is not yet completed.
double pendingSwapRemaining(const Json& record);
// Units of a token as whole tokens, never reading back into more units than given.
double wholeTokens(const BigUInt& units, int decimals);
// What a swap delivered (units of a token with `decimals`) spread over the plan in proportion to
// each item's planned amount, in whole tokens: each share rounded down to a unit, the last one
// taking the remainder, so the shares never add up to more than arrived.
JsonArray splitReceived(const JsonArray& plan, const BigUInt& received, int decimals);

// "error"."message" of an answer when truthy, else the fallback.
std::string portalErrorMessage(const Json* answer, std::string_view fallback);

} // namespace kovra::VantriNewPosition
