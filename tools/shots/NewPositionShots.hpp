#pragma once
// The new-position page drawn on its own over the local stand-in's data, with its real model, at
// 1200 points wide: loading, the form, a collateral asset, the bridge estimate, the picker (and
// its empty search), a bound message, sample data, a deposit at its signing step, failed and
// done, and the page without an asset to offer.
#include <QString>

#include "BriselShots.hpp"

namespace kovra {
class AppModel;
}

namespace kovra::shots {

// Needs the model unlocked and its portal client signed in.
bool renderNewPosition(AppModel& model, const QString& folder, const LocalTools& tools);

} // namespace kovra::shots
