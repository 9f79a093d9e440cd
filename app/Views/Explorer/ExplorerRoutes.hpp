#pragma once
// Puts the explorer page on its route "/explorer". The page works on the portal host, which must
// outlive it (the factory does nothing once it is gone).
namespace kovra {

class PortalHost;

namespace ExplorerRoutes {

void install(PortalHost& host);

} // namespace ExplorerRoutes
} // namespace kovra
