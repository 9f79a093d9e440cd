/*
 * Gives the frame a wrapper that puts a new access gate, then the backdrop, around a route view;
 * with the host gone, the view comes back unwrapped.
 */
#include "Views/Portal/PortalChrome.hpp"

#include <QPointer>

#include "App/FrameModel.hpp"
#include "Kit/Portal/VantriAtmosphere.hpp"
#include "Views/Portal/PortalHost.hpp"
#include "Views/Portal/PortalAccessGate.hpp"
#include "Views/Portal/PortalGateModel.hpp"

namespace kovra::PortalChrome {

void install(FrameModel& frame, PortalHost& host)
{
    QPointer<PortalHost> guard(&host);
    frame.wrapRouteView = [guard](QWidget* routeView, QWidget* parent) -> QWidget* {
        if (!guard) return routeView;
        auto* gateModel = new PortalGateModel(*guard);
        auto* gate = new PortalAccessGate(*gateModel, routeView, parent);
        // The gate holds the model by reference, so it becomes its parent.
        gateModel->setParent(gate);
        return VantriAtmosphere::around(gate, parent);
    };
}

} // namespace kovra::PortalChrome
