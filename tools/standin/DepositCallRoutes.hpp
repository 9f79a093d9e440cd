#pragma once
// The portal's deposit routes whose answers the wallet signs, on the "portal" service, for the
// signed-in wallet of the session, over the deposit mocks of the local chains (placed by
// LocalChains::prepare), and the records that report those transactions:
//   POST api/v2/portal/deposit-route-quote {"amount", "input_token", "source_chain", "strategy_name"}
//        → "amount_raw", "deposit_id", "source_chain", "route_meta" ("brisel" for a Brisel strategy)
//          and "tx_request": the intake router's deposit(token, amount, depositId), value 0 for a
//          token and the amount for the native coin
//   POST api/v2/portal/deposit-swap-quote (same body) → "swap_required"; with a swap, "swap_tx"
//        (the swap mock's swap at the seeded prices), "approve" {"spender", "amount_raw"},
//        "amount_raw" (what is swapped) and "canonical_token"
//   POST api/v2/portal/brisel/bridge-order {"amount_raw", "source_chain", "src_token"} → "order_id",
//        "tx" (the bridge mock's createOrder to the Brisel hub, value 0, "chain_id")
//   POST api/v2/portal/brisel/record-bridge-order {"amount_raw", "order_id", "order_tx_hash",
//        "source_chain", "src_token"}
//   POST api/v2/portal/brisel/record-deposit {"amount_raw", "deposit_id", "source_chain", "tx_hash"}
// A record is taken only for a transaction mined on the local chain, sent by the wallet, calling
// the right mock with the recorded token, amount and id, and each hash once. Without its local
// chain a quote still answers (amounts from the seed's prices) and a record is refused.
#include "Router.hpp"

namespace kovra::standin::DepositCallRoutes {

void add(RouteSet& routes);

} // namespace kovra::standin::DepositCallRoutes
