/*
 * Registers page factories with RouteView. Each factory builds a new model on the shared host and
 * gives it to a new view, so nothing is made until a page is asked for. One overload creates the
 * application's host and then registers through the other, which takes any host.
 */
#include "Views/Settings/SettingsRoutes.hpp"

#include <QPointer>

#include "Kit/RouteView.hpp"
#include "Views/Settings/AddEditContactView.hpp"
#include "Views/Settings/AddEditNetworkView.hpp"
#include "Views/Settings/AddressBookView.hpp"
#include "Views/Settings/AppSettingsHost.hpp"
#include "Views/Settings/HelpCenterView.hpp"
#include "Views/Settings/ManageNetworksView.hpp"
#include "Views/Settings/LiveFeeCounterView.hpp"
#include "Views/Settings/RevealViews.hpp"
#include "Views/Settings/RewardsViews.hpp"

namespace kovra::SettingsRoutes {

SettingsHost& install(AppParts parts, QObject* owner)
{
    auto* host = new AppSettingsHost(parts, owner);
    install(*host);
    return *host;
}

void install(SettingsHost& host)
{
    // The factories are stored and can outlast the host. Each copies this QPointer, which becomes
    // null when the host is destroyed, so a later request yields nullptr where a captured
    // reference would dangle.
    QPointer<SettingsHost> app(&host);
    RouteView::registerPage(Page::addressBook, [app](const RouteMatch&, FrameModel&) -> QWidget* {
        return app ? new AddressBookView(new AddressBookModel(*app)) : nullptr;
    });
    RouteView::registerPage(Page::addEditContact, [app](const RouteMatch& match, FrameModel&) -> QWidget* {
        // The id of the matched route is passed to the model here and for the network editor; the
        // other factories ignore the match.
        return app ? new AddEditContactView(new AddEditContactModel(*app, match.id)) : nullptr;
    });
    RouteView::registerPage(Page::showPrivateKey, [app](const RouteMatch&, FrameModel&) -> QWidget* {
        return app ? new ShowPrivateKeyView(new ShowPrivateKeyModel(*app)) : nullptr;
    });
    RouteView::registerPage(Page::showRecoveryPhrase, [app](const RouteMatch&, FrameModel&) -> QWidget* {
        return app ? new ShowRecoveryPhraseView(new ShowRecoveryPhraseModel(*app)) : nullptr;
    });
    RouteView::registerPage(Page::helpCenter, [app](const RouteMatch&, FrameModel&) -> QWidget* {
        return app ? new HelpCenterView(new HelpCenterModel(*app)) : nullptr;
    });
    RouteView::registerPage(Page::manageNetworks, [app](const RouteMatch&, FrameModel&) -> QWidget* {
        return app ? new ManageNetworksView(new ManageNetworksModel(*app)) : nullptr;
    });
    RouteView::registerPage(Page::addEditNetwork, [app](const RouteMatch& match, FrameModel&) -> QWidget* {
        return app ? new AddEditNetworkView(new AddEditNetworkModel(*app, match.id)) : nullptr;
    });
    RouteView::registerPage(Page::rewards, [app](const RouteMatch&, FrameModel&) -> QWidget* {
        // The model is made without a parent, and the view's constructor adopts it. The next two
        // pages do the same.
        return app ? new RewardsView(new RewardsModel(*app)) : nullptr;
    });
    RouteView::registerPage(Page::airdropEligibility, [app](const RouteMatch&, FrameModel&) -> QWidget* {
        // Building this view already calls the model's load(), as the DAdi view below does, so
        // every visit that creates the page asks for its data again.
        return app ? new AirdropEligibilityView(new AirdropEligibilityModel(*app)) : nullptr;
    });
    RouteView::registerPage(Page::dadiRewards, [app](const RouteMatch&, FrameModel&) -> QWidget* {
        return app ? new DAdiRewardsView(new DAdiRewardsModel(*app)) : nullptr;
    });
    RouteView::registerPage(Page::liveFeeCounter, [app](const RouteMatch&, FrameModel&) -> QWidget* {
        return app ? new LiveFeeCounterView(new LiveFeeCounterModel(*app)) : nullptr;
    });
}

} // namespace kovra::SettingsRoutes
