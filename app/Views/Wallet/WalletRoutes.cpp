/*
 * Connects each wallet page to a factory that makes its model and view when the route is opened.
 * Every factory builds a new model over the one shared wallet host and hands it to a new view, so
 * pages share state through the host alone. The factories keep the host in a QPointer and give no
 * page once it has been destroyed. One install() makes the host itself and then calls the other,
 * which does the registering.
 */
#include "Views/Wallet/WalletRoutes.hpp"

#include <QGuiApplication>
#include <QPointer>

#include "Views/Wallet/AppWalletHost.hpp"
#include "Kit/RouteView.hpp"
#include "Views/Wallet/CreateAccountModel.hpp"
#include "Views/Wallet/CreateAccountView.hpp"
#include "Views/Wallet/ImportPrivateKeyModel.hpp"
#include "Views/Wallet/ImportPrivateKeyView.hpp"
#include "Views/Wallet/ImportTokenModel.hpp"
#include "Views/Wallet/ImportTokenView.hpp"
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
#include "Views/Wallet/WalletListModel.hpp"
#include "Views/Wallet/WalletListView.hpp"

namespace kovra::WalletRoutes {
namespace {

// The send flow (picker, form, result) and the receive page.
void installSendAndReceive(const QPointer<WalletHost>& app)
{
    // The lambda copies the QPointer, so it does not depend on the reference passed in, which is
    // gone long before a page is opened.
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

// The returned reference is good only as long as `owner` lives, since the host is deleted as its
// child. The factories notice that through their QPointer; a caller that keeps the reference does
// not.
WalletHost& install(AppParts parts, QObject* owner)
{
    auto* host = new AppWalletHost(parts, owner);
    install(*host);
    return *host;
}

void install(WalletHost& host)
{
    QPointer<WalletHost> app(&host);
    // The return type is spelled out because the lambda returns both nullptr and a view pointer,
    // from which C++ cannot deduce one type.
    RouteView::registerPage(Page::walletHome, [app](const RouteMatch&, FrameModel&) -> QWidget* {
        if (!app) return nullptr;
        WalletHomeModel::Environment environment;
        // A function and not a value, so the model learns the state of the application at the
        // moment it asks, not the one at page creation.
        environment.isApplicationActive = [] { return QGuiApplication::applicationState() == Qt::ApplicationActive; };
        return new WalletHomeView(new WalletHomeModel(*app, environment));
    });
    // A match without an id opens the page with an empty text.
    RouteView::registerPage(Page::transactionDetails, [app](const RouteMatch& match, FrameModel&) -> QWidget* {
        if (!app) return nullptr;
        return new TransactionDetailsView(new TransactionDetailsModel(*app, QString::fromStdString(match.id.value_or(""))));
    });
    // The only factory here that passes the frame on: the list view keeps a reference to it for
    // its add-wallet dialog.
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
    installSendAndReceive(app);
}

} // namespace kovra::WalletRoutes
