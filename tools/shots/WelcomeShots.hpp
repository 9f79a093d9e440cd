#pragma once
// The portal's form pieces drawn on their own (card, caption, error line, large buttons in each
// state), and the welcome and agent-name pages with their real models over the local stand-in's
// data: checking, the card, an error and connecting; the agent page neutral, checking, available,
// taken and saving. Each state is reached as a person would, the stand-in refusing through its
// control service; the busy states are drawn before the answers come back. Nothing is saved on
// the portal.
#include "BriselShots.hpp"

namespace kovra::shots {

// Needs the model unlocked with the seed's EVM account active.
bool renderWelcome(AppModel& model, const QString& folder, const LocalTools& tools);

} // namespace kovra::shots
