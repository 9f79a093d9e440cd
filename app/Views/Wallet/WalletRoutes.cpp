#include "Views/Wallet/WalletRoutes.hpp"

#include <QGuiApplication>
#include <QPointer>

#include "App/AppModel.hpp"
#include "Kit/RouteView.hpp"
#include "Views/Wallet/ReceiveModel.hpp"
#include "Views/Wallet/ReceiveView.hpp"
#include "Views/Wallet/SelectTokenModel.hpp"
#include "Views/Wallet/SelectTokenView.hpp"
#include "Views/Wallet/SendTokenModel.hpp"
#include "Views/Wallet/SendTokenView.hpp"
#include "Views/Wallet/TransactionDetailsModel.hpp"
#include "Views/Wallet/TransactionDetailsView.hpp"
#include "Views/Wallet/TransferCompleteModel.hpp"
#include "Views/Wallet/TransferCompleteView.hpp"
#include "Views/Wallet/WalletHomeModel.hpp"
#include "Views/Wallet/WalletHomeView.hpp"

namespace kovra::WalletRoutes {
namespace {

// The send flow (picker, form, result) and the receive page.
void installSendAndReceive(const QPointer<AppModel>& app)
{
    RouteView::registerPage(Page::selectToken, [app](const RouteMatch&, FrameModel&) -> QWidget* {
        return app ? new SelectTokenView(new SelectTokenModel(*app)) : nullptr;
    });
    RouteView::registerPage(Page::sendToken, [app](const RouteMatch&, FrameModel&) -> QWidget* {
        return app ? new SendTokenView(new SendTokenModel(*app)) : nullptr;
    });
    RouteView::registerPage(Page::transferComplete, [app](const RouteMatch&, FrameModel&) -> QWidget* {
        return app ? new TransferCompleteView(new TransferCompleteModel(*app)) : nullptr;
    });
    RouteView::registerPage(Page::receive, [app](const RouteMatch&, FrameModel&) -> QWidget* {
        return app ? new ReceiveView(new ReceiveModel(*app)) : nullptr;
    });
}

} // namespace

void install(AppModel& model)
{
    QPointer<AppModel> app(&model);
    RouteView::registerPage(Page::walletHome, [app](const RouteMatch&, FrameModel&) -> QWidget* {
        if (!app) return nullptr;
        WalletHomeModel::Environment environment;
        environment.isApplicationActive = [] { return QGuiApplication::applicationState() == Qt::ApplicationActive; };
        return new WalletHomeView(new WalletHomeModel(*app, environment));
    });
    RouteView::registerPage(Page::transactionDetails, [app](const RouteMatch& match, FrameModel&) -> QWidget* {
        if (!app) return nullptr;
        return new TransactionDetailsView(new TransactionDetailsModel(*app, QString::fromStdString(match.id.value_or(""))));
    });
    installSendAndReceive(app);
}

} // namespace kovra::WalletRoutes
