#pragma once
// The market pages drawn on their own over the local stand-in's market, with their real models
// and the application's market service: loading, the explainer out of reach and closed,
// the trading view (buying soon, buying, a failed book), the connection page (accounts, none,
// the confirmation, a failed sign-in, positions) and the sell page (form, preview, price hint,
// category B review, the three placed sentences, a refusal, no position). Signs the seed's
// account in and places orders on the stand-in.
#include "BriselShots.hpp"

namespace kovra::shots {

bool renderMarket(AppModel& model, const QString& folder, const LocalTools& tools);

// The market kit's pieces side by side, for the kit gallery.
QWidget* marketGallerySection(QWidget* parent);

} // namespace kovra::shots
