#pragma once
// Puts the withdrawal pages on their routes over the portal host, which must outlive them.
namespace kovra {

class PortalHost;

namespace WithdrawRoutes {
void install(PortalHost& host);
} // namespace WithdrawRoutes
} // namespace kovra
