/*
 * Chooses which of six flows a deposit takes and does the arithmetic around a swap that comes
 * before the deposit. route tests its conditions in order and falls back to the router when a
 * Brisel requirement is not met. splitReceived divides in integer units and turns each share into
 * a double only at the end, through wholeTokens, so rounding cannot create tokens. The functions
 * keep no state between calls.
 */
#include "Vantri/VantriNewPositionRoute.hpp"

#include <array>
#include <set>
#include <utility>

#include <cmath>

#include "Encoding/JS.hpp"
#include "Encoding/TextCase.hpp"
#include "Encoding/Units.hpp"
#include "Vantri/VantriNewPositionEncoding.hpp"

namespace kovra::VantriNewPosition {

namespace {

// Read in both directions, by rawValue and routeFromRaw. A new Route needs a row here and a larger
// array size; without a row rawValue would call it "router".
constexpr std::array<std::pair<Route, std::string_view>, 6> kRoutes = {{
    {Route::collateral, "collateral"},
    {Route::briselBridge, "brisel_bridge"},
    {Route::briselHubDirect, "brisel_hub_direct"},
    {Route::briselUlvarDirect, "brisel_ulvar_direct"},
    {Route::briselHubSwap, "brisel_hub_swap"},
    {Route::router, "router"},
}};

} // namespace

std::string_view rawValue(Route route)
{
    for (const auto& [candidate, raw] : kRoutes)
        if (candidate == route) return raw;
    return "router";
}

std::optional<Route> routeFromRaw(std::string_view raw)
{
    for (const auto& [candidate, text] : kRoutes)
        if (text == raw) return candidate;
    return std::nullopt;
}

Route route(const Asset& asset, const std::vector<PlanItem>& plan, bool briselDebridgeBefore)
{
    // Tested first, so an asset with the "transfer" method takes the collateral flow whatever the
    // plan holds.
    if (asset.depositMethod == "transfer") return Route::collateral;
    // Two or more allocations go to the router even if each of them is a Brisel one.
    if (plan.size() != 1) return Route::router;
    const Json mode(plan.front().mode);
    if (normStrategyMode(&mode) != "brisel_seeker") return Route::router;
    if (!briselDebridgeBefore) return Route::router;
    // supportedAssets leaves asset.network at a placeholder and resolveAsset fills in the real
    // one, so the asset must be resolved before it is routed.
    const std::string& network = asset.network.id;
    if (network.empty()) return Route::router;
    if (network == "ulvar") return Route::briselUlvarDirect;
    if (network != "arbitrum") return Route::briselBridge;
    if (asset.isNative) return Route::router;
    const Json address(asset.address), seeker("brisel_seeker");
    // On Arbitrum the token decides: the canonical one is deposited as it is, another one is
    // swapped first.
    return isCanonicalDepositToken(network, &address, &seeker) ? Route::briselHubDirect : Route::briselHubSwap;
}

std::string pendingSwapKey(std::string_view wallet, std::string_view chain)
{
    // Lower-casing lets a checksummed and a plain spelling of one wallet find the same marker; the
    // chain is used as given.
    return "vantri_pending_swap_deposit:" + TextCase::lower(wallet) + ":" + std::string(chain);
}

double pendingSwapRemaining(const Json& record)
{
    std::set<std::string> completed;
    // With allocations A of 10 and B of 5 and A completed, 5 remains. A label listed twice in
    // "completed" changes nothing.
    if (const Json* list = record.find("completed"); list && list->isArray())
        for (const auto& label : *list->array()) completed.insert(JS::string(label));
    double remaining = 0;
    if (const Json* list = record.find("allocations"); list && list->isArray()) {
        for (const auto& allocation : *list->array()) {
            if (!allocation.isObject() || completed.contains(JS::string(allocation.find("label")))) continue;
            const Json* amount = allocation.find("amount");
            remaining += amount ? JS::number(amount) : 0;
        }
    }
    return remaining;
}

double wholeTokens(const BigUInt& units, int decimals)
{
    double amount = Units::toDouble(Units::format(units.description(), decimals));
    // The nearest double may lie above the units; step down until it no longer does, so an amount
    // read back into units never exceeds what it stands for.
    while (amount > 0) {
        const Json tokens(amount), places(decimals);
        // The check uses the same conversion as a later read back into units. toRawAmount yields
        // integer text, which is why the parsed value is dereferenced unchecked. 1500000 units at
        // 6 decimals become 1.5, read back equal and stop at once.
        if (*BigUInt::jsInteger(toRawAmount(&tokens, &places)) <= units) break;
        amount = std::nextafter(amount, 0.0);
    }
    return amount;
}

JsonArray splitReceived(const JsonArray& plan, const BigUInt& received, int decimals)
{
    // Weights in millionths of the planned amounts (the plan rounds them to 6 decimals).
    std::vector<const Json*> items;
    std::vector<BigUInt> weights;
    BigUInt sum;
    for (const auto& item : plan) {
        // Entries that are no objects get no share and no row, so the last share goes to the last
        // object of the plan.
        if (!item.isObject()) continue;
        const double amount = JS::number(item.find("amount"));
        // A negative, zero, NaN or infinite amount weighs nothing; 33.333333 weighs 33333333.
        const BigUInt weight = std::isfinite(amount) && amount > 0 ? BigUInt(static_cast<uint64_t>(std::llround(amount * 1e6))) : BigUInt();
        items.push_back(&item);
        weights.push_back(weight);
        sum = sum + weight;
    }
    JsonArray out;
    BigUInt given;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const bool last = i + 1 == items.size();
        // Multiplying before dividing keeps the fraction until the last step: 100 units over three
        // equal weights give 33, 33 and 34. When all weights are zero the last item takes
        // everything, which also avoids a division by zero.
        const BigUInt share = last ? received - given : sum.isZero() ? BigUInt() : received * weights[i] / sum;
        given = given + share;
        const Json* label = items[i]->find("label");
        const Json* mode = items[i]->find("mode");
        out.push_back(Json::objectOf({{"amount", wholeTokens(share, decimals)},
                                      {"label", label ? *label : Json()},
                                      {"mode", mode ? *mode : Json()}}));
    }
    return out;
}

std::string portalErrorMessage(const Json* answer, std::string_view fallback)
{
    const Json* error = answer && answer->isObject() ? answer->find("error") : nullptr;
    // Only an object's "message" is read, so an "error" that is plain text gives the fallback.
    const Json* message = error && error->isObject() ? error->find("message") : nullptr;
    return JS::truthy(message) ? JS::string(message) : std::string(fallback);
}

} // namespace kovra::VantriNewPosition
