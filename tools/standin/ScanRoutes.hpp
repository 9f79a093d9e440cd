#pragma once
// The impermanent-loss scan and its neighbours on the "portal" service: plain JSON endpoints of the
// web origin (no envelope, no session), over the desk (PortalDesk) and the seed's
// "portalServices.scans":
//   POST api/il-estimate {"wallet"}                      the wallet's stored scan, or null
//   GET  api/il-estimate-stream?lookback_days=&max_pages=&wallet=&wallet_type=
//        server-sent events: "progress" events, then one "result" {"scan_results"}
//   POST api/save-scan {"scan_results", "wallet", "wallet_type"}   stores the results
//   POST api/submit-email {"email", "wallet"}            400 for an address without "@"
// and on the "control" service the outcome of the coming scans:
//   POST /_standin/scan {"outcome": "result" | "error_event" | "end" | "drop" | "status_500",
//                        "message"?, "count"?}
//   ("end": the stream ends without a result; "drop": the connection is cut half-way.)
#include <chrono>

#include "Router.hpp"

namespace kovra::standin::ScanRoutes {

// Between two events of a scan, on the state's clock.
inline constexpr std::chrono::milliseconds stepDelay{150};

void add(RouteSet& routes);

} // namespace kovra::standin::ScanRoutes
