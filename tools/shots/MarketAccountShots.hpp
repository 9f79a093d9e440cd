#pragma once
// The market account pages drawn on their own over the local stand-in's market, with their real
// models and the application's market service: my orders by tab, empty and after a refused
// cancel; the position with its claim card (refused below the minimum, then requested), empty and
// failed; the history's buys, sales and claims, and claims that could not be loaded. Needs the
// market signed in (after renderMarket); claims the seed account's pool credits on the stand-in.
#include "BriselShots.hpp"

namespace kovra::shots {

bool renderMarketAccount(AppModel& model, const QString& folder, const LocalTools& tools);

} // namespace kovra::shots
