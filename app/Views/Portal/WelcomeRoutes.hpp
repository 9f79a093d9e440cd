#pragma once
// The portal's entry pages on the route view: the welcome page and the agent-name page, over the
// portal host given, which must outlive the route view's use of them.
namespace kovra {

class PortalHost;

namespace WelcomeRoutes {

void install(PortalHost& host);

} // namespace WelcomeRoutes
} // namespace kovra
