#pragma once
// The maker's Ulvar backend on the "maker" service, beside the wallet data routes:
//   POST api/v1/profile/ulvar_authProfileDetails   sign-in: {walletAddress, signatureHash, message},
//        the message "Ulvar Wallet Auth: <ms>" signed as an EIP-191 personal message by the
//        wallet; answers {status, data: {token}}
//   api/v2/tesmo/…                                 the Tesmo release-pool programme (seed "tesmo"):
//        phases, summaries, charts in the seed's key order, histories, eligibility; stake and claim
//        with the bearer token of a sign-in; a stake's signed transfer must pay the seeded deposit
//        wallet a positive amount in a seeded category
//   api/v2/wulvar-swap, swap, pyrin-pools, debridge-swap   the swap backend (seed "swapBackend"):
//        quotes, execution starts, status, the deposit signer, the Pyrin tokens; the deBridge
//        bookkeeping posts are kept and the initiated swaps join the history
//   GET config/flags.json                          the flags document (seed "flags")
//   POST api/v1/backups, DELETE api/v1/backups/:id  the backup server: JSON object records up to
//        the seeded size and count, a repeated Idempotency-Key answered with its first record,
//        404 for a record that is gone
#include "Router.hpp"

namespace kovra::standin::BackendRoutes {

void add(RouteSet& routes);

} // namespace kovra::standin::BackendRoutes
