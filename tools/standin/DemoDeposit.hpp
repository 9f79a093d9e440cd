#pragma once
// The demo wallet's Brisel deposit on the local chains, as the deposit run makes it for a person
// who confirms every review: USDC on the Brisel hub (the seed's Arbitrum chain) transferred to the
// treasury and recorded with the stand-in's portal, which leaves the completion marker in the
// application's store, so the portfolio page opens settling. For kovra-seed-wallet --deposit
// (before the application starts) and tools/shots --local. The wallet must be unlocked, the
// bundle settings the stand-in's. Throws Error with the run's sentence when it does not end done.
#include <string>

namespace kovra {
class AppModel;
}

namespace kovra::standin {

struct Seed;

// The run's done message.
std::string depositIntoBrisel(AppModel& model, const Seed& seed, double usd);

} // namespace kovra::standin
