#pragma once
// The release-pool overview drawn on its own over the local stand-in's programme data, with its
// real models: loading, loaded, both requests failing, the info sheet, the history sheets (first
// and second page, empty, failed), the sold chart with the pointer over it and without data, the
// pool pie with a single exchange, and the programme's page kit laid out piece by piece.
#include "BriselShots.hpp"

namespace kovra::shots {

bool renderReleasePool(AppModel& model, const QString& folder, const LocalTools& tools);

} // namespace kovra::shots
