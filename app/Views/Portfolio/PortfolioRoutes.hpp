#pragma once
// Puts the portfolio page on its route "/vantri". The page works on the portal host, which must
// outlive it (the factory does nothing once it is gone).
#include "App/AppParts.hpp"

class QObject;

namespace kovra {

class PortalHost;

namespace PortfolioRoutes {

// The page over the application's own portal host, made over the parts as a child of `owner`.
PortalHost& install(AppParts parts, QObject* owner);
// The page over a given host.
void install(PortalHost& host);

} // namespace PortfolioRoutes
} // namespace kovra
