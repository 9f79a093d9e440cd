#pragma once
// The explorer page drawn on its own over the local stand-in's data, with its real model: loading,
// the three status panels, the overview and its failure, a search on its way and a malformed one,
// the transaction sheet and the second page of the protocol's transactions. Each state is reached
// through the stand-in's control service or the page's own controls.
#include "BriselShots.hpp"

class QWidget;

namespace kovra::shots {

// Needs the model unlocked with the seed's EVM account active.
bool renderExplorer(AppModel& model, const QString& folder, const LocalTools& tools);

// The explorer's sparkline and pager in their states, for the kit gallery.
QWidget* explorerGalleryColumn(QWidget* parent);

} // namespace kovra::shots
