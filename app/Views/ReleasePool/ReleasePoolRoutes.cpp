/*
 * Registers builders for the two release-pool pages with RouteView; each run of a builder makes a
 * new view with new models. One overload creates the application's host and passes it to the
 * other, which accepts any host.
 */
#include "Views/ReleasePool/ReleasePoolRoutes.hpp"

#include <QPointer>

#include "Kit/RouteView.hpp"
#include "Views/ReleasePool/AppReleasePoolHost.hpp"
#include "Views/ReleasePool/MyStakesModel.hpp"
#include "Views/ReleasePool/MyStakesView.hpp"
#include "Views/ReleasePool/ReleasePoolModel.hpp"
#include "Views/ReleasePool/ReleasePoolView.hpp"
#include "Views/ReleasePool/SoldChartModel.hpp"

namespace kovra::ReleasePoolRoutes {

ReleasePoolHost& install(AppParts parts, QObject* owner)
{
    auto* host = new AppReleasePoolHost(parts, owner);
    install(*host);
    return *host;
}

void install(ReleasePoolHost& host)
{
    // The registered builders keep a guarded pointer, since they may outlast the host. Once it is
    // gone they return null instead of using a dangling reference.
    QPointer<ReleasePoolHost> app(&host);
    RouteView::registerPage(Page::releasePool, [app](const RouteMatch&, FrameModel&) -> QWidget* {
        if (!app) return nullptr;
        return new ReleasePoolView(new ReleasePoolModel(*app), new SoldChartModel(*app, std::nullopt));
    });
    RouteView::registerPage(Page::myStakes, [app](const RouteMatch&, FrameModel&) -> QWidget* {
        if (!app) return nullptr;
        return new MyStakesView(new MyStakesModel(*app));
    });
}

} // namespace kovra::ReleasePoolRoutes
