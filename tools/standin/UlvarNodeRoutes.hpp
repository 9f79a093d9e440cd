#pragma once
// The Ulvar node on the "ulvar" service: one JSON-RPC endpoint ("/") that answers its own
// "ulvar_getAccountState" from the Ulvar chain's local node and passes every other (EVM) method
// on to that node unchanged, as the real node serves both on one endpoint. A raw transaction is
// sealed in a block at once, so its receipt is there on the first poll.
#include "Router.hpp"

namespace kovra::standin::UlvarNodeRoutes {

void add(RouteSet& routes);

} // namespace kovra::standin::UlvarNodeRoutes
