/*
 * Registers a factory that builds a new ExplorerView on each call and watches the host through a
 * QPointer, which turns null when the host is destroyed.
 */
#include "Views/Explorer/ExplorerRoutes.hpp"

#include <QPointer>

#include "Kit/RouteView.hpp"
#include "Views/Explorer/ExplorerView.hpp"
#include "Views/Portal/PortalHost.hpp"

namespace kovra::ExplorerRoutes {

void install(PortalHost& host)
{
    QPointer<PortalHost> app(&host);
    RouteView::registerPage(Page::explorer, [app](const RouteMatch&, FrameModel&) -> QWidget* {
        if (!app) return nullptr;
        return new ExplorerView(*app);
    });
}

} // namespace kovra::ExplorerRoutes
