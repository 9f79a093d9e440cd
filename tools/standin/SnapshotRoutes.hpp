#pragma once
// The rest of the portfolio page's snapshot on the "portal" service, each for the signed-in,
// allow-listed wallet of the session, over its book (PortalBook):
//   GET api/v2/portal/withdraw/requests[?status=pending]   {"requests": [...]} the seeded requests and
//                                                         those made here; "pending": not yet final
//   GET api/v2/portal/reposition/requests                  {"buffer_usd", "requests"}
//   GET api/v2/portal/brisel/holdings                      the Brisel vault holding; data null without one
//   GET api/v2/portal/positions/details?ids=1,2[&live_fee_source=]
//                                                         {"items": [...]}: each known position with its
//                                                         pools, and the rows only a detail lists
// The page's error states come from the control service's faults, for example
//   POST control/faults {"service": "portal", "method": "GET", "path": "/api/v2/portal/brisel/holdings",
//                        "status": 404, "count": 1000}            (the preview of a missing endpoint)
//   POST control/faults {… "path": "/api/v2/portal/portfolio/summary", "status": 500, "count": 1000}
#include "Router.hpp"

namespace kovra::standin::SnapshotRoutes {

// The most ids one details request may name.
inline constexpr std::size_t maximumDetailIds = 50;

void add(RouteSet& routes);

} // namespace kovra::standin::SnapshotRoutes
