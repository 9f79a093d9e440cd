/*
 * Registers a factory for each of the four withdrawal pages. Every factory ignores the route match
 * and frame model and builds a new view from the portal host, adding the main timer source for the
 * two pages that take one.
 */
#include "Views/Withdraw/WithdrawRoutes.hpp"

#include <QPointer>

#include "Kit/RouteView.hpp"
#include "Views/Portal/PortalHost.hpp"
#include "Views/Withdraw/WithdrawCapitalView.hpp"
#include "Views/Withdraw/WithdrawalPages.hpp"

namespace kovra::WithdrawRoutes {

void install(PortalHost& host)
{
    // Each lambda keeps its own copy of this pointer, which turns null once the host is destroyed;
    // the factory then returns no page.
    QPointer<PortalHost> app(&host);
    RouteView::registerPage(Page::withdrawCapital, [app](const RouteMatch&, FrameModel&) -> QWidget* {
        return app ? new WithdrawCapitalView(*app) : nullptr;
    });
    RouteView::registerPage(Page::transferProcessing, [app](const RouteMatch&, FrameModel&) -> QWidget* {
        return app ? new TransferProcessingView(*app, TimerSource::main()) : nullptr;
    });
    RouteView::registerPage(Page::withdrawalComplete, [app](const RouteMatch&, FrameModel&) -> QWidget* {
        return app ? new WithdrawalCompleteView(*app, TimerSource::main()) : nullptr;
    });
    RouteView::registerPage(Page::withdrawalFailed, [app](const RouteMatch&, FrameModel&) -> QWidget* {
        return app ? new WithdrawalFailedView(*app) : nullptr;
    });
}

} // namespace kovra::WithdrawRoutes
