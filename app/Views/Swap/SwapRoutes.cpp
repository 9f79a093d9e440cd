#include "Views/Swap/SwapRoutes.hpp"

#include <QPointer>

#include "Kit/RouteView.hpp"
#include "Views/Swap/AppSwapHost.hpp"
#include "Views/Swap/SwapView.hpp"
#include "Views/Swap/SwapViewModel.hpp"

namespace kovra::SwapRoutes {

SwapHost& install(AppParts parts, QObject* owner)
{
    auto* host = new AppSwapHost(parts, owner);
    install(*host);
    return *host;
}

void install(SwapHost& host)
{
    QPointer<SwapHost> app(&host);
    RouteView::registerPage(Page::swap, [app](const RouteMatch&, FrameModel&) -> QWidget* {
        return app ? new SwapView(new SwapViewModel(*app)) : nullptr;
    });
}

} // namespace kovra::SwapRoutes
