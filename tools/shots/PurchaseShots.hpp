#pragma once
// The purchase pages drawn on their own over the local stand-in's market and its Ulvar chain,
// with their real models and the application's market service: the buy page (loading, buying
// not open, first group only, picks, an invalid amount, a balance that does not cover, the pay
// card with its countdown states, a sent transfer the market has not registered) and the
// payment status page in each state. Needs the market signed in (after renderMarket); reserves
// and pays on the stand-in.
#include "BriselShots.hpp"

namespace kovra::shots {

bool renderPurchase(AppModel& model, const QString& folder, const LocalTools& tools);

} // namespace kovra::shots
