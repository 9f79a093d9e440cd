/*
 * Draws the portal's position pages, from the active list to the exit page and the IL scan, and
 * saves each state as a PNG. Each block makes a Window, puts one real view into it, waits on that
 * view's model and then saves, moving on through the model's own calls for further states. Faults
 * are registered before the request they are meant to answer. Waits that time out and files that
 * fail to save both turn the result false, but the remaining images are still drawn.
 */
#include "PositionShots.hpp"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QEvent>
#include <QVBoxLayout>

#include "App/AppModel.hpp"
#include "App/ServiceHub.hpp"
#include "Kit/Button.hpp"
#include "Kit/Fields.hpp"
#include "Kit/Motion.hpp"
#include "Kit/Portal/VantriForm.hpp"
#include "Kit/SegmentedPicker.hpp"
#include "Vantri/VantriService.hpp"
#include "Views/Portal/AppPortalHost.hpp"
#include "Views/Positions/ExitPositionModel.hpp"
#include "Views/Positions/ExitPositionView.hpp"
#include "Views/Positions/ILScanModel.hpp"
#include "Views/Positions/ILScanView.hpp"
#include "Views/Positions/PositionDetailModel.hpp"
#include "Views/Positions/PositionDetailView.hpp"
#include "Views/Positions/PositionsActiveModel.hpp"
#include "Views/Positions/PositionsActiveView.hpp"
#include "Views/Positions/StrategyDetailModel.hpp"
#include "Views/Positions/StrategyDetailView.hpp"

#include "ShotSteps.hpp"

namespace kovra::shots {
namespace {

// A page in a window of its own.
struct Window {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();

    // Call it once per Window, since a widget takes only one layout. Adding the view to the layout
    // makes it a child of the window, so the returned pointer is good only while this Window
    // lives.
    template <typename View>
    View* hold(View* view, int height = 1100)
    {
        auto* column = new QVBoxLayout(window.get());
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(view);
        window->resize(1200, height);
        window->show();
        return view;
    }
};

} // namespace

bool renderPositions(AppModel& model, const QString& folder, const LocalTools& tools)
{
    auto client = model.hub().vantri();
    const auto portalWallet = shots::portalWallet(model.hub().portal());
    if (!portalWallet) return false;
    AppPortalHost host(model.parts());
    auto service = model.hub().vantriService();
    Motion::setAnimated(false);
    bool ok = true;
    auto save = [&](Window& w, const char* name) {
        tools.settle(400);
        ok &= tools.save(*w.window, folder + "/portal-" + QString::fromUtf8(name) + ".png");
    };
    // The service is shared by the pages, so what it holds from an earlier one is dropped before
    // the next loads. Otherwise a page could be drawn from old answers and the fault set for it
    // would not show. Does nothing without a service.
    auto fresh = [&] {
        if (service) service->clear();
    };
    const std::string emptyList = R"({"ok":true,"data":[],"meta":{"page":1,"per_page":20,"total":0,"total_pages":1}})";
    const std::string failure = R"({"ok":false,"error":"Internal failure"})";

    // The active list.
    {
        fresh();
        Window w;
        auto* view = w.hold(new PositionsActiveView(host, nullptr, true), 700);
        ok &= tools.waitFor([&] { return !view->model().loading(); }, 15'000);
        save(w, "positions");
    }
    // Same view, two answers: a successful page with no rows, and a 500. The fault is set before
    // the view is created, because the view loads by itself.
    for (auto [name, status, body] : {std::tuple{"positions-empty", 200, emptyList}, std::tuple{"positions-error", 500, failure}}) {
        fresh();
        tools.control("faults", portalFault("GET", "positions", status, body));
        Window w;
        auto* view = w.hold(new PositionsActiveView(host, nullptr, true), 600);
        ok &= tools.waitFor([&] { return !view->model().loading(); }, 15'000);
        save(w, name);
    }

    // A strategy.
    {
        fresh();
        Window w;
        auto* view = w.hold(new StrategyDetailView(host, "ultra-safe", nullptr, true), 1200);
        // Open and closed positions load separately. Waiting for both here means that showing the
        // closed ones further down needs no wait of its own.
        ok &= tools.waitFor([&] { return !view->model().loading() && !view->model().closedLoading(); }, 15'000);
        save(w, "strategy");
        view->model().toggle(StrategyDetailModel::Tier::medium);
        view->model().toggle(StrategyDetailModel::Tier::low);
        save(w, "strategy-folded");
        // The two tiers toggled above stay that way, so this image shows the closed positions with
        // those tiers still folded.
        view->model().setShowClosed(true);
        save(w, "strategy-closed");
    }

    // One position.
    {
        fresh();
        Window w;
        auto* view = w.hold(new PositionDetailView(host, "101", nullptr, true), 1300);
        ok &= tools.waitFor([&] { return !view->model().loading(); }, 15'000);
        // Relies on performance being the tab the view opens with; the other two are chosen
        // explicitly.
        save(w, "position-performance");
        view->model().setTab(PositionDetailModel::Tab::pools);
        save(w, "position-pools");
        view->model().setTab(PositionDetailModel::Tab::activity);
        save(w, "position-activity");
    }
    {
        fresh();
        tools.control("faults", portalFault("GET", "positions/102", 500, failure));
        Window w;
        auto* view = w.hold(new PositionDetailView(host, "102", nullptr, true), 600);
        ok &= tools.waitFor([&] { return !view->model().loading(); }, 15'000);
        save(w, "position-error");
    }

    // The exit page, and a refusal (nothing is exited here).
    {
        Window w;
        w.hold(new ExitPositionView(host, "102", true), 700);
        save(w, "exit");
    }
    {
        // Must be in place before exit() is called: the refusal answers the request, so position
        // 102 is not exited.
        tools.control("faults", portalFault("POST", "positions/102/exit", 409, R"({"ok":false,"error":"Position is not active"})"));
        Window w;
        auto* view = w.hold(new ExitPositionView(host, "102", true), 700);
        view->model().exit();
        ok &= tools.waitFor([&] { return !view->model().submitting(); }, 15'000);
        save(w, "exit-error");
    }

    // The IL scan.
    {
        Window w;
        auto* view = w.hold(new ILScanView(host, nullptr, true), 800);
        save(w, "il-idle");
        // Four hex digits where an address has forty, so the scan is refused and the page shows
        // the invalid state.
        view->model().setAddress(QStringLiteral("0x1234"));
        view->model().startScan();
        save(w, "il-invalid");
    }
    {
        // A streamed scan of another address: drawn as it starts, before its answer can arrive
        // (answers reach the page through the event loop, which does not run in between).
        Window w;
        auto* view = w.hold(new ILScanView(host, nullptr, true), 800);
        view->model().setAddress(QStringLiteral("0x70997970C51812dc3A010C7d01b50e0d17dc79C8"));
        // Done before the scan starts, so the page is already laid out and no event loop is needed
        // between the start and the grab.
        tools.settle(400);
        view->model().startScan();
        // Delivers pending layout requests and nothing else, so parts that appear with the scan
        // get their place without letting an answer in.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        // Saves directly, because the local save first settles for 400 ms, which would run the
        // event loop and could let results arrive.
        ok &= tools.save(*w.window, folder + "/portal-il-scanning.png");
        ok &= tools.waitFor([&] { return view->model().status() == ILScanModel::Status::complete; }, 20'000);
        save(w, "il-results");
    }
    return ok;
}

} // namespace kovra::shots
