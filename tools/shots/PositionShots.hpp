#pragma once
// The position pages drawn on their own over the local stand-in's data, with their real models,
// at 1200 points wide: the active list (filled, empty, failed), a strategy (its tiers, folded, its
// closed positions), a position's three tabs and its failure, the exit page (and its refusal) and
// the IL scan (idle, refused address, scanning, results).
#include <QString>

#include "BriselShots.hpp"

namespace kovra {
class AppModel;
}

namespace kovra::shots {

// Needs the model unlocked and its portal client signed in.
bool renderPositions(AppModel& model, const QString& folder, const LocalTools& tools);

} // namespace kovra::shots
