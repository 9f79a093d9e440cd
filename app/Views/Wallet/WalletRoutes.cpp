#include "Views/Wallet/WalletRoutes.hpp"

#include <QGuiApplication>
#include <QPointer>

#include "App/AppModel.hpp"
#include "Kit/RouteView.hpp"
#include "Views/Wallet/CreateAccountModel.hpp"
#include "Views/Wallet/CreateAccountView.hpp"
#include "Views/Wallet/ImportPrivateKeyModel.hpp"
#include "Views/Wallet/ImportPrivateKeyView.hpp"
#include "Views/Wallet/ImportTokenModel.hpp"
#include "Views/Wallet/ImportTokenView.hpp"
#include "Views/Wallet/TransactionDetailsModel.hpp"
#include "Views/Wallet/TransactionDetailsView.hpp"
#include "Views/Wallet/WalletHomeModel.hpp"
#include "Views/Wallet/WalletHomeView.hpp"
#include "Views/Wallet/WalletListModel.hpp"
#include "Views/Wallet/WalletListView.hpp"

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
    RouteView::registerPage(Page::walletList, [app](const RouteMatch&, FrameModel& frame) -> QWidget* {
        if (!app) return nullptr;
        return new WalletListView(new WalletListModel(*app), frame);
    });
    RouteView::registerPage(Page::createAccount, [app](const RouteMatch&, FrameModel&) -> QWidget* {
        if (!app) return nullptr;
        return new CreateAccountView(new CreateAccountModel(*app));
    });
    RouteView::registerPage(Page::importPrivateKey, [app](const RouteMatch&, FrameModel&) -> QWidget* {
        if (!app) return nullptr;
        return new ImportPrivateKeyView(new ImportPrivateKeyModel(*app));
    });
    RouteView::registerPage(Page::importToken, [app](const RouteMatch&, FrameModel&) -> QWidget* {
        if (!app) return nullptr;
        return new ImportTokenView(new ImportTokenModel(*app));
    });
}

} // namespace kovra::WalletRoutes
