#pragma once
// Puts the position pages on their routes: a new position, the active positions, a strategy, one
// position, its exit and the impermanent-loss scan.
// They work on the portal host, which must outlive them (the factories do nothing once it is gone).
namespace kovra {

class PortalHost;

namespace PositionsRoutes {

void install(PortalHost& host);

} // namespace PositionsRoutes
} // namespace kovra
