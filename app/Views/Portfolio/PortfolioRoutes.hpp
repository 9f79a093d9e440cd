#pragma once
// Puts the portfolio page on its route "/vantri". The page works on the portal host, which must
// outlive it (the factory does nothing once it is gone).
namespace kovra {

class PortalHost;

namespace PortfolioRoutes {

void install(PortalHost& host);

} // namespace PortfolioRoutes
} // namespace kovra
