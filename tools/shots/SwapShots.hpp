#pragma once
// The swap form and its token picker drawn over the local stand-in's swap routes and chains, with
// their real models and the application's swap engine: the empty form, a quote on its way and
// arrived, the dollar mode, too little balance, no account for the chain, over the WUlvar limit,
// a quote refused, the picker loading, with tokens and with none, and the swap history.
#include "BriselShots.hpp"

namespace kovra::shots {

bool renderSwap(AppModel& model, const QString& folder, const LocalTools& tools);

} // namespace kovra::shots
