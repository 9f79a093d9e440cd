#pragma once
// Puts the support area's pages on their routes: the tickets ("/vantri-support/support") and the
// feedback survey ("/vantri-support/feedback").
// The pages work on the portal host, which must outlive them (the factory does nothing once it is
// gone).
namespace kovra {

class PortalHost;

namespace SupportRoutes {

void install(PortalHost& host);

} // namespace SupportRoutes
} // namespace kovra
