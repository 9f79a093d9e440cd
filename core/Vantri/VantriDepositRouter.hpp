#pragma once
// The router route: one deposit spread over the allocations of the plan, each through the portal's
// route quote. It takes the first path that fits: the native coin as it is; the resume of an earlier
// run (Run::resume); the chain's canonical deposit token as it is; or a swap to that token first,
// whose delivery is split over the allocations in the token's units. Then it gets every quote and
// checks each one before anything is signed (the asset's chain, the intake router, no native value
// with a token and at most the amount with the native coin, a positive amount no larger than the
// allocation's share of what the user confirmed), shows the whole
// batch in one review, and per allocation approves exactly the quoted amount, sends the deposit,
// waits until the chain has it and records it with the portal. Each deposit's label enters the
// pending-swap marker as soon as it is sent (the direct path writes the marker at its first), so an
// interrupted run resumes with only what is left; each record is kept until the portal takes it,
// and one the portal does not take ends the run done with the hash named, never failed. A deposit
// whose receipt says it reverted (read once the chain has it, and again when its record is not
// taken) was not made: its label leaves the marker, its record is dropped and the run fails naming
// its hash; an approval that reverted fails the run before its deposit is signed.
// Blocking; on the run's worker.
#include "Vantri/VantriDepositRun.hpp"

namespace kovra::VantriNewPosition {

Outcome router(Run& run);

} // namespace kovra::VantriNewPosition
