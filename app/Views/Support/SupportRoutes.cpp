/*
 * Registers one page factory for feedback and one for support; each call builds a new widget on
 * the host, or returns null once the QPointer shows that the host is gone.
 */
#include "Views/Support/SupportRoutes.hpp"

#include <QPointer>

#include "Kit/RouteView.hpp"
#include "Views/Portal/PortalHost.hpp"
#include "Views/Support/FeedbackView.hpp"
#include "Views/Support/SupportView.hpp"

namespace kovra::SupportRoutes {

void install(PortalHost& host)
{
    QPointer<PortalHost> app(&host);
    RouteView::registerPage(Page::feedback, [app](const RouteMatch&, FrameModel&) -> QWidget* {
        if (!app) return nullptr;
        return new FeedbackView(*app);
    });
    RouteView::registerPage(Page::support, [app](const RouteMatch&, FrameModel&) -> QWidget* { return app ? new SupportView(*app) : nullptr; });
}

} // namespace kovra::SupportRoutes
