#pragma once
// deBridge's DLN order API on its own "debridge" service, seeded from "debridge":
//   GET supported-chains-info            {"chains": [...]}
//   GET token-list?chainId=…             {"tokens": {address: token}}
//   GET dln/tx/:hash/order-ids           {"orderIds": [...]} (an unknown hash has none)
//   GET dln/order/:id/status             the order's status object; 404 for an unknown order
#include "Router.hpp"

namespace kovra::standin::DeBridgeRoutes {

void add(RouteSet& routes);

} // namespace kovra::standin::DeBridgeRoutes
