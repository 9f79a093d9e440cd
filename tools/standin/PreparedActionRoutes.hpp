#pragma once
// The portal's prepared actions on the "portal" service, for the signed-in, allow-listed wallet
// of the session: the refund of a deposit, paid to the seeded vault (SeedVault) on its local chain.
//   POST api/v2/portal/deposits/:id/refund            (no "tx_hash") a pending or failed deposit:
//        {"requires_funding": false, "tx_request": {"to": vault, "data": refund(id), "value": fee in
//        wei, "gas"}}, or {"requires_funding": true, "message"} when the wallet cannot pay the fee
//        and the gas
//   POST api/v2/portal/deposits/:id/refund {"tx_hash"} the refund is checked on chain (mined with
//        status 1, sent by the wallet to the vault, refund(id) with the fee); the deposit becomes
//        "refunded" and the hash is taken once
#include "Router.hpp"

namespace kovra::standin::PreparedActionRoutes {

// The gas the portal asks for a refund.
inline constexpr uint64_t refundGas = 150000;

void add(RouteSet& routes);

} // namespace kovra::standin::PreparedActionRoutes
