#include "Views/Wallet/WalletRoutes.hpp"

#include <QGuiApplication>
#include <QPointer>

#include "App/AppModel.hpp"
#include "Kit/RouteView.hpp"
#include "Views/Wallet/TransactionDetailsModel.hpp"
#include "Views/Wallet/TransactionDetailsView.hpp"
#include "Views/Wallet/WalletHomeModel.hpp"
#include "Views/Wallet/WalletHomeView.hpp"

namespace kovra::WalletRoutes {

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
}

} // namespace kovra::WalletRoutes
