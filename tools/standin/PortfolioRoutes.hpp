#pragma once
// The portal's account, portfolio and deposit routes on the "portal" service, each for the signed-in,
// allow-listed wallet of the session (PortalRoutes::signedIn), over its book (PortalBook):
//   GET  api/v2/portal/me/agent-name/check?name=       {"name", "valid", "available", "reason"}
//   GET  api/v2/portal/portfolio/summary[?live_fee_source=]   the summary figures and pending positions
//   GET  api/v2/portal/portfolio/transactions?type=&page=      deposits and withdrawals, newest first
//   GET  api/v2/portal/wallet/vault-config             the vault's chain and its local node
//   GET  api/v2/portal/strategy-top-apr?strategy=      the best pool rate of a strategy
//   GET  api/v2/portal/deposits, POST …/deposits {"amount_usdt", "source_chain", "tx_hash", …}
//                                                      a recorded deposit is pending until the portal sees it.
//        While the source chain runs locally, a deposit is taken only once that chain has mined it
//        (an intake-router deposit from the wallet; "Deposit pending confirmation" until then) and
//        is worth what the chain shows; without the chain, "amount_usdt" is taken as given.
#include <string>

#include "Encoding/Json.hpp"
#include "Router.hpp"

namespace kovra::standin {
class State;
}

namespace kovra::standin::PortfolioRoutes {

void add(RouteSet& routes);

// The wallet's portfolio summary as the portal answers it now, figured from its book: the capital
// in the active positions' pools ("total_deployed_live_usdt"), the deposits waiting for a pool
// ("total_buffered_usdt"), the pools' harvested fees ("displayed_fees_usdt") and the holdings they
// add up to with the execution savings ("total_current_value_usdt").
Json summaryOf(State& state, const std::string& wallet);

} // namespace kovra::standin::PortfolioRoutes
