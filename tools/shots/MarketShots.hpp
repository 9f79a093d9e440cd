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

// The next answer of a market route (a path under "api/v2/tesmo-p2p/") replaced through the
// stand-in's control service.
Json marketFault(const std::string& method, const std::string& route, int status, const std::string& body, int delayMs = 0);
// A body in the market's success envelope.
std::string success(const std::string& data);

// The market kit's pieces side by side, for the kit gallery.
QWidget* marketGallerySection(QWidget* parent);

} // namespace kovra::shots
