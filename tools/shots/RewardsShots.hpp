#pragma once
// The rewards pages and the live fee counter drawn on their own over the local stand-in's data,
// with their real models, in the states their routes do not show at once: loading, nothing found,
// a failed load, verified; the DAdi confirmation, not eligible, verified and unavailable; the
// counter off, saving and without a portal client. Each state is reached through the stand-in's
// control service or the page's own controls.
#include "BriselShots.hpp"

namespace kovra::shots {

// Needs the model unlocked on the seed's EVM account, which holds the portal session.
bool renderRewards(AppModel& model, const QString& folder, const LocalTools& tools);

} // namespace kovra::shots
