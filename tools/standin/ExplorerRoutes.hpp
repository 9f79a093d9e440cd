#pragma once
// The portal's public explorer on the "portal" service, from the seed's "portalServices.explorer"
// (vaults, protocol transactions, pools) and the wallets' positions (PortalBook). No session is
// needed; a wallet is named by the header "X-Wallet-Address" (400 when it is not an address):
//   GET api/explorer/config                                    chains, strategies, pool modes and sort fields
//   GET api/explorer/overview                                  protocol totals
//   GET api/explorer/protocol-transactions?page=&per_page=     every transaction, newest first, paged
//   GET api/explorer/tx/:hash                                  one transaction; 404 when unknown
//   GET api/explorer/vaults                                    the vaults, with the wallet's share when named
//   GET api/explorer/transactions?page=&per_page=&strategy_name=   the named wallet's transactions (wallet required)
//   GET api/explorer/positions?status=&vault_id=&strategy_name=    positions (of the named wallet, else of all)
//   GET api/explorer/positions/:id                             one position with its pools (404 for another wallet's)
//   GET api/explorer/vaults/:id/nav-history?days=              a daily value per share for 1…365 days
//   GET api/explorer/pool-discovery?mode=&page=&per_page=&query=&sort_by=&sort_dir=   pools searched and sorted
//   GET api/explorer/pool/:pool/history?days=                  a pool's daily TVL and rate
// Pages are whole numbers from 1 with at most 100 items; answers are paged as {"items", "page",
// "per_page", "total", "total_pages"}.
#include "Router.hpp"

namespace kovra::standin::ExplorerRoutes {

void add(RouteSet& routes);

} // namespace kovra::standin::ExplorerRoutes
