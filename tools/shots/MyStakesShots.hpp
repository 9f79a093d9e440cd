#pragma once
// The user's stakes page and the stake sheet drawn on their own over the local stand-in's
// programme data and the local Ulvar chain, with their real models: loading, loaded, without a
// staking account, a failed read, after a claim; the sheet's amount step (as entered, too big,
// over the balance, refused), its confirmation, signing, result and the outcome of a dropped answer.
#include "BriselShots.hpp"

namespace kovra::shots {

bool renderMyStakes(AppModel& model, const QString& folder, const LocalTools& tools);

} // namespace kovra::shots
