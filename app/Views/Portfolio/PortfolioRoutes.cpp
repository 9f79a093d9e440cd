#include "Views/Portfolio/PortfolioRoutes.hpp"

#include <QPointer>

#include "App/AppModel.hpp"
#include "Kit/RouteView.hpp"
#include "Views/Portfolio/VantriPortfolioView.hpp"

namespace kovra::PortfolioRoutes {

void install(AppModel& model)
{
    QPointer<AppModel> app(&model);
    RouteView::registerPage(Page::vantriPortfolio, [app](const RouteMatch&, FrameModel&) -> QWidget* {
        if (!app) return nullptr;
        return new VantriPortfolioView(*app);
    });
}

} // namespace kovra::PortfolioRoutes
