#pragma once
// The demo wallet's deposits on the local chains, as the deposit run makes them for a person who
// confirms every review, recorded with the stand-in's portal, which leaves the completion marker
// in the application's store, so the portfolio page opens settling. For kovra-seed-wallet
// --deposit and --router-deposit (before the application starts) and tools/shots --local. The
// wallet must be unlocked, the bundle settings the stand-in's. Each throws Error with the run's
// sentence when it does not end done, and gives the run's done message.
#include <string>

namespace kovra {
class AppModel;
}

namespace kovra::standin {

struct Seed;

// USDC on the Brisel hub (the seed's Arbitrum chain) transferred to the treasury.
std::string depositIntoBrisel(AppModel& model, const Seed& seed, double usd);
// Half into Ultra Safe, half into Brisel: USDT on BNB Chain through the intake router, each half
// approved exactly, deposited and recorded.
std::string depositThroughRouter(AppModel& model, const Seed& seed, double usd);

} // namespace kovra::standin
