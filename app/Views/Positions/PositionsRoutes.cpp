/*
 * Hands RouteView one factory for each position page, each building a new view on the portal host.
 * The detail, exit and strategy pages also take the id of the route match, while the other three
 * ignore the match. The factories share nothing but a guarded pointer to the host.
 */
#include "Views/Positions/PositionsRoutes.hpp"

#include <QPointer>

#include "Kit/RouteView.hpp"
#include "Views/Portal/PortalHost.hpp"
#include "Views/Positions/ExitPositionView.hpp"
#include "Views/Positions/ILScanView.hpp"
#include "Views/Positions/NewPositionView.hpp"
#include "Views/Positions/PositionDetailView.hpp"
#include "Views/Positions/PositionsActiveView.hpp"
#include "Views/Positions/StrategyDetailView.hpp"

namespace kovra::PositionsRoutes {

void install(PortalHost& host)
{
    // Becomes null when the host is destroyed. Each lambda keeps its own copy, so a factory called
    // after that returns nullptr instead of using a dead reference.
    QPointer<PortalHost> app(&host);
    RouteView::registerPage(Page::newPosition, [app](const RouteMatch&, FrameModel&) -> QWidget* {
        return app ? new NewPositionView(*app) : nullptr;
    });
    RouteView::registerPage(Page::positionsActive, [app](const RouteMatch&, FrameModel&) -> QWidget* {
        return app ? new PositionsActiveView(*app) : nullptr;
    });
    RouteView::registerPage(Page::positionDetails, [app](const RouteMatch& match, FrameModel&) -> QWidget* {
        // A match without an id gives the view an empty string.
        return app ? new PositionDetailView(*app, QString::fromStdString(match.id.value_or(""))) : nullptr;
    });
    RouteView::registerPage(Page::exitPosition, [app](const RouteMatch& match, FrameModel&) -> QWidget* {
        return app ? new ExitPositionView(*app, QString::fromStdString(match.id.value_or(""))) : nullptr;
    });
    RouteView::registerPage(Page::strategyDetail, [app](const RouteMatch& match, FrameModel&) -> QWidget* {
        return app ? new StrategyDetailView(*app, QString::fromStdString(match.id.value_or(""))) : nullptr;
    });
    RouteView::registerPage(Page::ilScan, [app](const RouteMatch&, FrameModel&) -> QWidget* {
        return app ? new ILScanView(*app) : nullptr;
    });
}

} // namespace kovra::PositionsRoutes
