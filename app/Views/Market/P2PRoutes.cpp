/*
 * Registers a page factory with RouteView for each market page, so that a page's model and view
 * are built when its route is opened and not before. The overload taking AppParts creates the host
 * and passes it to the overload taking a MarketHost, which does the registering. The factories
 * share nothing but a guarded pointer to that host: while it lives they build a model over it and
 * hand the model to the view, and afterwards they return null.
 */
#include "Views/Market/P2PRoutes.hpp"

#include <QPointer>

#include "Kit/RouteView.hpp"
#include "Views/Market/AppMarketHost.hpp"
#include "Views/Market/P2PBuyModel.hpp"
#include "Views/Market/P2PBuyView.hpp"
#include "Views/Market/P2PConnectModel.hpp"
#include "Views/Market/P2PConnectView.hpp"
#include "Views/Market/P2PHistoryModel.hpp"
#include "Views/Market/P2PHistoryView.hpp"
#include "Views/Market/P2PHomeModel.hpp"
#include "Views/Market/P2PHomeView.hpp"
#include "Views/Market/P2PMyOrdersModel.hpp"
#include "Views/Market/P2PMyOrdersView.hpp"
#include "Views/Market/P2PPaymentStatusModel.hpp"
#include "Views/Market/P2PPaymentStatusView.hpp"
#include "Views/Market/P2PPositionModel.hpp"
#include "Views/Market/P2PPositionView.hpp"
#include "Views/Market/P2PSellModel.hpp"
#include "Views/Market/P2PSellView.hpp"

namespace kovra::P2PRoutes {

MarketHost& install(AppParts parts, QObject* owner)
{
    // The owner is the host's QObject parent and deletes it, so the returned reference is good
    // only as long as the owner lives.
    auto* host = new AppMarketHost(parts, owner);
    install(*host);
    return *host;
}

void install(MarketHost& host)
{
    // The factories stay registered after this function returns, so each keeps a copy of this
    // QPointer. Qt clears it when the host is destroyed, where a captured reference would dangle.
    QPointer<MarketHost> app(&host);
    RouteView::registerPage(Page::p2pHome, [app](const RouteMatch&, FrameModel&) -> QWidget* {
        return app ? new P2PHomeView(new P2PHomeModel(*app)) : nullptr;
    });
    RouteView::registerPage(Page::p2pConnect, [app](const RouteMatch&, FrameModel&) -> QWidget* {
        return app ? new P2PConnectView(new P2PConnectModel(*app)) : nullptr;
    });
    RouteView::registerPage(Page::p2pSell, [app](const RouteMatch&, FrameModel&) -> QWidget* {
        return app ? new P2PSellView(new P2PSellModel(*app)) : nullptr;
    });
    RouteView::registerPage(Page::p2pBuy, [app](const RouteMatch&, FrameModel&) -> QWidget* {
        return app ? new P2PBuyView(new P2PBuyModel(*app)) : nullptr;
    });
    RouteView::registerPage(Page::p2pMyOrders, [app](const RouteMatch&, FrameModel&) -> QWidget* {
        return app ? new P2PMyOrdersView(new P2PMyOrdersModel(*app)) : nullptr;
    });
    RouteView::registerPage(Page::p2pPosition, [app](const RouteMatch&, FrameModel&) -> QWidget* {
        return app ? new P2PPositionView(new P2PPositionModel(*app)) : nullptr;
    });
    RouteView::registerPage(Page::p2pHistory, [app](const RouteMatch&, FrameModel&) -> QWidget* {
        return app ? new P2PHistoryView(new P2PHistoryModel(*app)) : nullptr;
    });
    RouteView::registerPage(Page::p2pPaymentStatus, [app](const RouteMatch& match, FrameModel&) -> QWidget* {
        // A match without an id still builds the page, with an empty uuid, because value_or
        // supplies an empty string.
        const QString uuid = QString::fromStdString(match.id.value_or(std::string()));
        return app ? new P2PPaymentStatusView(new P2PPaymentStatusModel(*app, uuid)) : nullptr;
    });
}

} // namespace kovra::P2PRoutes
