#include "Views/Portal/PortalChrome.hpp"

#include <QPointer>

#include "App/FrameModel.hpp"
#include "Views/Portal/AppPortalHost.hpp"
#include "Views/Portal/PortalAccessGate.hpp"
#include "Views/Portal/PortalGateModel.hpp"
#include "Views/Portal/VantriAtmosphere.hpp"

namespace kovra::PortalChrome {

PortalHost& install(FrameModel& frame, AppParts parts, QObject* owner)
{
    auto* host = new AppPortalHost(parts, owner);
    install(frame, *host);
    return *host;
}

void install(FrameModel& frame, PortalHost& host)
{
    QPointer<PortalHost> guard(&host);
    frame.wrapRouteView = [guard](QWidget* routeView, QWidget* parent) -> QWidget* {
        if (!guard) return routeView;
        auto* gateModel = new PortalGateModel(*guard);
        auto* gate = new PortalAccessGate(*gateModel, routeView, parent);
        gateModel->setParent(gate);
        return VantriAtmosphere::around(gate, parent);
    };
}

} // namespace kovra::PortalChrome
