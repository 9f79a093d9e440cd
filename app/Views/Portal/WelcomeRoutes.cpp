/*
 * Registers factories that build the welcome and agent-name pages when the route view asks for
 * them. The factories outlive install(), so they hold the host through a QPointer and return
 * nullptr once it is gone.
 */
#include "Views/Portal/WelcomeRoutes.hpp"

#include <QPointer>

#include "Kit/RouteView.hpp"
#include "Views/Portal/PortalHost.hpp"
#include "Views/Portal/VantriNameAgentView.hpp"
#include "Views/Portal/VantriWelcomeView.hpp"

namespace kovra::WelcomeRoutes {

void install(PortalHost& host)
{
    QPointer<PortalHost> app(&host);
    RouteView::registerPage(Page::vantriWelcome, [app](const RouteMatch&, FrameModel&) -> QWidget* {
        if (!app) return nullptr;
        return new VantriWelcomeView(*app);
    });
    RouteView::registerPage(Page::vantriNameAgent, [app](const RouteMatch&, FrameModel&) -> QWidget* {
        if (!app) return nullptr;
        return new VantriNameAgentView(*app);
    });
}

} // namespace kovra::WelcomeRoutes
