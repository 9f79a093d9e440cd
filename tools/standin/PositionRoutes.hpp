#pragma once
// The portal's position and withdrawal routes on the "portal" service, each for the signed-in,
// allow-listed wallet of the session, over its book (PortalBook):
//   GET  api/v2/portal/positions?page=&status=&per_page=     "data": [...] and "meta": {page, per_page, total, total_pages}
//   GET  api/v2/portal/positions/:id[?include=activity&live_fee_source=]   one position with its pools
//   GET  api/v2/portal/positions/:id/snapshots?period=24h|7d|30d            its value over the period
//   POST api/v2/portal/positions/:id/exit                    an active position starts exiting (409 otherwise)
//   GET  api/v2/portal/positions/:id/status, …/journey
//   GET  api/v2/portal/withdrawals/availability
//   POST api/v2/portal/withdrawals/fast {"destination_chain", "destination_token", "target_amount_usdt"}:
//        an intent, or {"fallback": "best_outcome"} above what leaves at once
//   POST api/v2/portal/withdrawals/best-outcome (same body): one intent at a time, of either kind; an
//        intent sources, bridges and settles (legs, hashes, payout) over 60 s of the stand-in's clock;
//        its USDT goes out on the local BNB Chain at the first read that finds it settled (WithdrawPayout)
//   GET  api/v2/portal/withdrawals/best-outcome/active ({"intent": the one under way, else the one that
//        ended last, seeded ones included; null before the first}), …/:id
//   POST api/v2/portal/withdrawals/best-outcome/:id/cancel   until the intent is final
//   GET  api/v2/portal/withdrawals/breakdown?position_id=&amount_usdt=
//   GET  api/v2/portal/withdrawals/pending[?position_id=]   requests not yet serviced, and the vaults'
//        on-chain requests until their cool-down ends
// Requests move the availability: a withdrawal takes its amount, a cancelled intent gives it back.
#include "Router.hpp"

namespace kovra::standin::PositionRoutes {

void add(RouteSet& routes);

} // namespace kovra::standin::PositionRoutes
