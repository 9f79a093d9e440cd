#pragma once
// The portfolio page drawn on its own over the local stand-in's data, with its real model, at
// 1200 and 1600 points wide: loading, error, empty, positions (folded and unfolded), one to three
// strategies, the Brisel view, the stat grid hidden, a failed refresh over standing figures, a
// settling deposit and six pending withdrawals; each state reached through the stand-in's control service or the page's own
// controls.
#include "BriselShots.hpp"

namespace kovra::shots {

// Needs the model unlocked and its portal client signed in.
bool renderPortfolio(AppModel& model, const QString& folder, const LocalTools& tools);

} // namespace kovra::shots
