#include "Vantri/VantriNewPositionRoute.hpp"

#include <array>
#include <set>
#include <utility>

#include "Encoding/JS.hpp"
#include "Encoding/TextCase.hpp"

namespace kovra::VantriNewPosition {

namespace {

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
    if (asset.depositMethod == "transfer") return Route::collateral;
    if (plan.size() != 1) return Route::router;
    const Json mode(plan.front().mode);
    if (normStrategyMode(&mode) != "brisel_seeker") return Route::router;
    if (!briselDebridgeBefore) return Route::router;
    const std::string& network = asset.network.id;
    if (network.empty()) return Route::router;
    if (network == "ulvar") return Route::briselUlvarDirect;
    if (network != "arbitrum") return Route::briselBridge;
    if (asset.isNative) return Route::router;
    const Json address(asset.address), seeker("brisel_seeker");
    return isCanonicalDepositToken(network, &address, &seeker) ? Route::briselHubDirect : Route::briselHubSwap;
}

std::string pendingSwapKey(std::string_view wallet, std::string_view chain)
{
    return "vantri_pending_swap_deposit:" + TextCase::lower(wallet) + ":" + std::string(chain);
}

double pendingSwapRemaining(const Json& record)
{
    std::set<std::string> completed;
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

JsonArray splitReceived(const JsonArray& plan, double received, double total)
{
    JsonArray out;
    for (const auto& item : plan) {
        if (!item.isObject()) continue;
        const Json* label = item.find("label");
        const Json* mode = item.find("mode");
        out.push_back(Json::objectOf({{"amount", JS::number(item.find("amount")) / total * received},
                                      {"label", label ? *label : Json()},
                                      {"mode", mode ? *mode : Json()}}));
    }
    return out;
}

std::string portalErrorMessage(const Json* answer, std::string_view fallback)
{
    const Json* error = answer && answer->isObject() ? answer->find("error") : nullptr;
    const Json* message = error && error->isObject() ? error->find("message") : nullptr;
    return JS::truthy(message) ? JS::string(message) : std::string(fallback);
}

} // namespace kovra::VantriNewPosition
