#pragma once
// Puts the market's pages on their routes: "/p2p" (home or explainer), "/p2p/connect",
// "/p2p/sell", "/p2p/buy", "/p2p/payment/<uuid>", and the account's "/p2p/orders", "/p2p/position"
// and "/p2p/history". The pages work on the market's host, which must outlive them (the factories
// do nothing once it is gone).
#include "App/AppParts.hpp"

class QObject;

namespace kovra {

class MarketHost;

namespace P2PRoutes {

// The pages over the application's own host, made over the parts as a child of `owner`.
MarketHost& install(AppParts parts, QObject* owner);
// The pages over a given host.
void install(MarketHost& host);

} // namespace P2PRoutes
} // namespace kovra
