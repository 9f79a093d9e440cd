#pragma once
// The Brisel reposition on the "portal" service, for the signed-in, allow-listed wallet of the
// session, over its book (PortalBook, member "repositionAvailability", from the seed):
//   GET  api/v2/portal/brisel/reposition/availability   {"max_usd", "brisel_deposited_usd", "enabled", "in_progress"}
//   POST api/v2/portal/brisel/reposition                 {"amount_usd", "nonce", "signature", "target_strategy": "brisel"}
//        → {"request_id", "status": "queued", "amount_usd", "target_strategy"}
// The request is checked as the portal does: a nonce that "auth/nonce" issued to this wallet,
// good for one attempt; the five-line message rebuilt from the body and its EIP-191 signer equal
// to the session's wallet; the reposition enabled, none in progress and the amount within the
// maximum. A queued request lowers the maximum and raises the buffer "reposition/requests" reports.
//
// On the "control" service:
//   POST /_standin/brisel/availability {"wallet", "max_usd"?, "enabled"?, "in_progress"?}
// and the faults of every route, for example (the preview of a missing endpoint)
//   POST /_standin/faults {"service": "portal", "method": "GET",
//                          "path": "/api/v2/portal/brisel/reposition/availability", "status": 404, "count": 1000}
#include <cstdint>
#include <string>
#include <string_view>

#include "Router.hpp"

namespace kovra::standin::BriselRoutes {

void add(RouteSet& routes);

// The message the wallet signs for a reposition of this amount, rebuilt as the portal does.
std::string message(std::string_view wallet, int64_t amountMicroUsd, std::string_view nonce);

} // namespace kovra::standin::BriselRoutes
