/*
 * Registers a page factory that watches the host through a QPointer, so opening the route after
 * the host is gone yields null, not a dangling reference.
 */
#include "Views/Portfolio/PortfolioRoutes.hpp"

#include <QPointer>

#include "Kit/RouteView.hpp"
#include "Views/Portal/PortalHost.hpp"
#include "Views/Portfolio/VantriPortfolioView.hpp"

namespace kovra::PortfolioRoutes {

void install(PortalHost& host)
{
    QPointer<PortalHost> app(&host);
    RouteView::registerPage(Page::vantriPortfolio, [app](const RouteMatch&, FrameModel&) -> QWidget* {
        if (!app) return nullptr;
        return new VantriPortfolioView(*app);
    });
}

} // namespace kovra::PortfolioRoutes
