#pragma once
// The portal's deposit routes on the "portal" service, for the signed-in, allow-listed wallet of
// the session (PortalRoutes::signedIn), from the seed's intake section and the local chains:
//   GET  api/v2/portal/wallet/intake-config          one entry per intake chain (its node, canonical
//                                                    token and router), the collateral assets, the
//                                                    Brisel Ulvar Tolk entry and the bounds
//   GET  api/v2/portal/wallet/multi-chain-balances   the wallet's token balances read from the chains
//   GET  api/v2/portal/wallet/brisel-ulvar-balance   its Tolk balance on the Ulvar chain
//   POST api/v2/portal/brisel/bridge-estimate {"amount", "source_chain", "src_token"?, "src_decimals"?}
//   GET  api/v2/portal/wallet/collateral/quote?chain=&amount=|amount_usd=[&symbol=]
//   GET  api/v2/portal/brisel/direct-target?source_chain=   the treasury and the chain id
//   POST api/v2/portal/brisel/record-direct-deposit, …/wallet/collateral/record-deposit   a mined
//        transfer of the deposit token from the wallet to the treasury or custody, each hash once
// The quotes that carry transactions are in DepositCallRoutes.
// Each keeps what it received (State::depositRequests, readable at the control route
// /_standin/deposit-requests).
#include "Router.hpp"

namespace kovra::standin::DepositRoutes {

void add(RouteSet& routes);

} // namespace kovra::standin::DepositRoutes
