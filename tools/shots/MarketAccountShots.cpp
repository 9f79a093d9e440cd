#include "MarketAccountShots.hpp"

#include "App/AppModel.hpp"
#include "Kit/Motion.hpp"
#include "Kit/Snapshot.hpp"
#include "MarketShots.hpp"
#include "Views/Market/AppMarketHost.hpp"
#include "Views/Market/P2PHistoryModel.hpp"
#include "Views/Market/P2PHistoryView.hpp"
#include "Views/Market/P2PMyOrdersModel.hpp"
#include "Views/Market/P2PMyOrdersView.hpp"
#include "Views/Market/P2PPositionModel.hpp"
#include "Views/Market/P2PPositionView.hpp"

#include "ShotSteps.hpp"

namespace kovra::shots {

bool renderMarketAccount(AppModel& model, const QString& folder, const LocalTools& tools)
{
    // Every model below is given this host, so it is declared before all the windows and destroyed
    // after them.
    AppMarketHost host(model.parts());
    // Animation is off before the first view is built, so no picture catches a control halfway
    // through a change.
    Motion::setAnimated(false);
    Snapshot::setSnapshot(true);
    bool ok = true;
    // The &= keeps an earlier false, so one failed picture decides the result while the remaining
    // ones are still drawn.
    auto save = [&](QWidget& window, const char* name) {
        tools.settle(250);
        ok &= tools.save(window, folder + "/" + name + ".png");
    };
    // Gives up after 15 seconds. The callers below ignore the result, so after a timeout the page
    // is pictured as it stands.
    auto settled = [&](const std::function<bool()>& done) { return tools.waitFor(done, 15'000); };
    // A page in a window of its own, loaded.
    auto page = [&](auto* view, int height) {
        auto window = windowOf(1280, height);
        // The layout makes the view a child of the window, so the caller's view pointer is good
        // only while it keeps the returned window.
        window->layout()->addWidget(view);
        window->show();
        settled([&] { return !view->model().loading(); });
        return window;
    };

    {
        auto* view = new P2PMyOrdersView(new P2PMyOrdersModel(host));
        auto window = page(view, 760);
        P2PMyOrdersModel& orders = view->model();
        save(*window, "p2p-orders-open");
        orders.setTab(P2POrderTexts::Tab::cancelled);
        save(*window, "p2p-orders-cancelled");
        orders.setTab(P2POrderTexts::Tab::filled);
        save(*window, "p2p-orders-filled");
        orders.setTab(P2POrderTexts::Tab::open);
        tools.control("faults", marketFault("POST", "ulvar_p2pCancelOrder", 409,
                                            R"({"status":"failure","message":"A buyer is paying for part of this order; cancel it when the payment ends.","data":{"code":"ORDER_RESERVED"}})"));
        // A copy taken before the first cancel, so both attempts name the same order even if the
        // model's list changes in between.
        const auto rows = orders.rows();
        if (!rows.empty()) orders.askCancel(rows.front().uuid);
        save(*window, "p2p-orders-cancel-confirm");
        orders.confirmCancel();
        settled([&] { return orders.notice().has_value(); });
        save(*window, "p2p-orders-cancel-failed");
        // A cancel the market took while a buyer still pays for part of the order.
        tools.control("faults", marketFault("POST", "ulvar_p2pCancelOrder", 200, success(R"({"status":"CANCEL_PENDING"})")));
        if (!rows.empty()) {
            orders.askCancel(rows.front().uuid);
            orders.confirmCancel();
        }
        // Waits for the list to finish loading as well as for the outcome, so the picture does not
        // catch a reload.
        settled([&] { return orders.done().has_value() && !orders.loading(); });
        save(*window, "p2p-orders-cancel-pending");
    }
    {
        tools.control("faults", marketFault("GET", "ulvar_p2pMyActivity", 200, success(R"({"orders":[],"payments":[],"sales":[]})")));
        auto* view = new P2PMyOrdersView(new P2PMyOrdersModel(host));
        auto window = page(view, 420);
        save(*window, "p2p-orders-empty");
    }
    {
        auto* view = new P2PPositionView(new P2PPositionModel(host));
        auto window = page(view, 1000);
        P2PPositionModel& position = view->model();
        save(*window, "p2p-position");
        tools.control("faults", marketFault("POST", "ulvar_p2pClaimPoolCredits", 400,
                                            R"({"status":"failure","message":"Below the minimum claim","data":{"code":"BELOW_MIN_CLAIM","minimumUsd":10,"unclaimedUsd":4.2}})"));
        position.claim();
        settled([&] { return !position.claimBusy(); });
        save(*window, "p2p-position-claim-below-min");
        position.claim();
        settled([&] { return !position.claimBusy() && !position.loading(); });
        save(*window, "p2p-position-claim-requested");
    }
    {
        tools.control("faults", marketFault("GET", "ulvar_p2pPosition", 200,
                                            success(R"({"address":"0xf39fd6e51aad88f6f4ce6ab8827279cfffb92266","positions":[]})")));
        auto* view = new P2PPositionView(new P2PPositionModel(host));
        auto window = page(view, 420);
        save(*window, "p2p-position-empty");
    }
    {
        tools.control("faults", marketFault("GET", "ulvar_p2pPosition", 503,
                                            R"({"status":"failure","message":"Positions are not available right now.","data":{"code":"POSITION_DOWN"}})"));
        auto* view = new P2PPositionView(new P2PPositionModel(host));
        auto window = page(view, 420);
        save(*window, "p2p-position-error");
    }
    {
        auto* view = new P2PHistoryView(new P2PHistoryModel(host));
        auto window = page(view, 620);
        P2PHistoryModel& history = view->model();
        save(*window, "p2p-history-buys");
        history.setTab(P2PHistoryTexts::Tab::sales);
        save(*window, "p2p-history-sales");
        history.setTab(P2PHistoryTexts::Tab::claims);
        save(*window, "p2p-history-claims");
        tools.control("faults", marketFault("GET", "ulvar_p2pClaimHistory", 500,
                                            R"({"status":"failure","message":"Claims are not available right now.","data":{"code":"CLAIMS_DOWN"}})"));
        // The claims were already loaded for the previous picture; only a fresh load meets the
        // fault.
        history.load();
        settled([&] { return !history.loading(); });
        save(*window, "p2p-history-claims-failed");
    }
    Snapshot::setSnapshot(false);
    Motion::setAnimated(true);
    return ok;
}

} // namespace kovra::shots
