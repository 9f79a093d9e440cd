#pragma once
// The feedback survey page drawn on its own over the local stand-in's data, with its real model:
// loading, no session, no active cycle, a load error, the fresh form, the seed wallet's earlier
// answers filled in, a required answer missing, submitting, submitted and already submitted.
// Each state is reached through the stand-in's control service or the page's own controls.
#include "BriselShots.hpp"

namespace kovra::shots {

// Needs the model unlocked with the seed's EVM account active and signed in at the portal.
bool renderFeedback(AppModel& model, const QString& folder, const LocalTools& tools);

} // namespace kovra::shots
