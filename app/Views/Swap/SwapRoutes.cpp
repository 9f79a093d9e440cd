/*
 * Connects each swap route to a factory that builds a new model over the host and a new view over
 * that model. The factories share a guarded pointer to the same host, so one host serves the pages
 * from visit to visit while views and models come and go.
 */
#include "Views/Swap/SwapRoutes.hpp"

#include <QPointer>

#include "Kit/RouteView.hpp"
#include "Views/Swap/AppSwapHost.hpp"
#include "Views/Swap/SwapConfirmModel.hpp"
#include "Views/Swap/SwapConfirmView.hpp"
#include "Views/Swap/SwapHistoryModel.hpp"
#include "Views/Swap/SwapHistoryView.hpp"
#include "Views/Swap/SwapProcessingModel.hpp"
#include "Views/Swap/SwapProcessingView.hpp"
#include "Views/Swap/SwapSuccessModel.hpp"
#include "Views/Swap/SwapSuccessView.hpp"
#include "Views/Swap/SwapView.hpp"
#include "Views/Swap/SwapViewModel.hpp"

namespace kovra::SwapRoutes {

SwapHost& install(AppParts parts, QObject* owner)
{
    // Owned by `owner`, so the returned reference is valid only as long as `owner` keeps the host
    // alive.
    auto* host = new AppSwapHost(parts, owner);
    install(*host);
    return *host;
}

void install(SwapHost& host)
{
    QPointer<SwapHost> app(&host);
    RouteView::registerPage(Page::swap, [app](const RouteMatch&, FrameModel&) -> QWidget* {
        // The model gets no parent here; SwapView makes itself the parent, so both go together.
        return app ? new SwapView(new SwapViewModel(*app)) : nullptr;
    });
    RouteView::registerPage(Page::swapProcessing, [app](const RouteMatch&, FrameModel&) -> QWidget* {
        return app ? new SwapProcessingView(new SwapProcessingModel(*app)) : nullptr;
    });
    RouteView::registerPage(Page::swapConfirm, [app](const RouteMatch&, FrameModel&) -> QWidget* {
        return app ? new SwapConfirmView(new SwapConfirmModel(*app)) : nullptr;
    });
    RouteView::registerPage(Page::swapSuccess, [app](const RouteMatch&, FrameModel&) -> QWidget* {
        return app ? new SwapSuccessView(new SwapSuccessModel(*app)) : nullptr;
    });
    RouteView::registerPage(Page::swapHistory, [app](const RouteMatch&, FrameModel&) -> QWidget* {
        return app ? new SwapHistoryView(new SwapHistoryModel(*app)) : nullptr;
    });
}

} // namespace kovra::SwapRoutes
