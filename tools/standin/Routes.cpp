#include "AnnouncementRoutes.hpp"
#include "BackendRoutes.hpp"
#include "BriselRoutes.hpp"
#include "ControlRoutes.hpp"
#include "DeBridgeRoutes.hpp"
#include "DepositCallRoutes.hpp"
#include "DepositRoutes.hpp"
#include "ExplorerRoutes.hpp"
#include "FeedbackRoutes.hpp"
#include "MarketRoutes.hpp"
#include "PortalRoutes.hpp"
#include "PortfolioRoutes.hpp"
#include "PositionRoutes.hpp"
#include "PreparedActionRoutes.hpp"
#include "RewardsRoutes.hpp"
#include "Router.hpp"
#include "SnapshotRoutes.hpp"
#include "ScanRoutes.hpp"
#include "SupportRoutes.hpp"
#include "UlvarNodeRoutes.hpp"
#include "WalletDataRoutes.hpp"

namespace kovra::standin {

// Every route file of the stand-in; a new service file adds its line here.
const RouteSet& RouteSet::standard()
{
    // A function-local static is initialised once, even when several threads call at the same
    // time, and it lives until the program ends, so the returned reference stays valid.
    static const RouteSet routes = [] {
        RouteSet set;
        PortalRoutes::add(set);
        PortfolioRoutes::add(set);
        DepositRoutes::add(set);
        DepositCallRoutes::add(set);
        PositionRoutes::add(set);
        SnapshotRoutes::add(set);
        BriselRoutes::add(set);
        SupportRoutes::add(set);
        AnnouncementRoutes::add(set);
        FeedbackRoutes::add(set);
        ExplorerRoutes::add(set);
        ScanRoutes::add(set);
        PreparedActionRoutes::add(set);
        WalletDataRoutes::add(set);
        BackendRoutes::add(set);
        RewardsRoutes::add(set);
        MarketRoutes::add(set);
        DeBridgeRoutes::add(set);
        UlvarNodeRoutes::add(set);
        ControlRoutes::add(set);
        return set;
    }();
    return routes;
}

} // namespace kovra::standin
