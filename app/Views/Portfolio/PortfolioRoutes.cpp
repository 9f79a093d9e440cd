#include "Views/Portfolio/PortfolioRoutes.hpp"

#include <QPointer>

#include "Kit/RouteView.hpp"
#include "Views/Explorer/ExplorerRoutes.hpp"
#include "Views/Portal/AppPortalHost.hpp"
#include "Views/Portal/WelcomeRoutes.hpp"
#include "Views/Portfolio/VantriPortfolioView.hpp"
#include "Views/Positions/NewPositionView.hpp"
#include "Views/Withdraw/WithdrawRoutes.hpp"
#include "Views/Positions/PositionsRoutes.hpp"

namespace kovra::PortfolioRoutes {

PortalHost& install(AppParts parts, QObject* owner)
{
    auto* host = new AppPortalHost(parts, owner);
    install(*host);
    return *host;
}

void install(PortalHost& host)
{
    QPointer<PortalHost> app(&host);
    RouteView::registerPage(Page::vantriPortfolio, [app](const RouteMatch&, FrameModel&) -> QWidget* {
        if (!app) return nullptr;
        return new VantriPortfolioView(*app);
    });
    RouteView::registerPage(Page::newPosition, [app](const RouteMatch&, FrameModel&) -> QWidget* {
        return app ? new NewPositionView(*app) : nullptr;
    });
    // The welcome, agent-name, explorer and position pages share the portfolio's host.
    WelcomeRoutes::install(host);
    ExplorerRoutes::install(host);
    WithdrawRoutes::install(host);
    PositionsRoutes::install(host);
}

} // namespace kovra::PortfolioRoutes
