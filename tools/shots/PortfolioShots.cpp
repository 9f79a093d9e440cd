#include "PortfolioShots.hpp"

#include <set>

#include <QVBoxLayout>

#include "App/AppModel.hpp"
#include "DemoDeposit.hpp"
#include "Kit/ModalHost.hpp"
#include "Kit/Motion.hpp"
#include "Kit/Portal/VantriAtmosphere.hpp"
#include "Kit/Theme.hpp"
#include "Seed.hpp"
#include "Storage/WalletStorage.hpp"
#include "Vantri/VantriClient.hpp"
#include "Vantri/VantriPortfolio.hpp"
#include "Views/Portal/AppPortalHost.hpp"
#include "Views/Portfolio/NeuralMaturityWidget.hpp"
#include "Views/Portfolio/PoolsTable.hpp"
#include "Views/Portfolio/PortfolioTabs.hpp"
#include "Views/Portfolio/VantriPortfolioView.hpp"

#include "ShotSteps.hpp"

namespace kovra::shots {
namespace {

// The page in a window of its own, on a model started here.
struct Page {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    // The view is given this same model, so the shots can start, query and refresh it directly
    // while the view draws the result.
    PortfolioModel* state = new PortfolioModel;
    VantriPortfolioView* view;

    // Not started: the state before the first load ends.
    explicit Page(PortalHost& host, bool start = true)
    {
        auto* column = new QVBoxLayout(window.get());
        column->setContentsMargins(0, 0, 0, 0);
        VantriPortfolioView::Options options;
        options.preloaded = true;
        options.snapshot = true;
        view = new VantriPortfolioView(host, options, state, window.get());
        column->addWidget(view);
        new ModalHost(window.get());
        window->resize(1200, 1180);
        window->show();
        // Loading begins inside the constructor, so a fault or marker meant for the first load has
        // to be in place before the Page is created.
        if (start) state->start(host);
    }
    // The body runs before the members are destroyed, so the model is stopped while the window and
    // view still exist.
    ~Page() { state->stop(); }
};

} // namespace

bool renderPortfolio(AppModel& model, const QString& folder, const LocalTools& tools)
{
    auto client = model.hub().vantri();
    // The function is qualified because the variable of the same name already hides it within its
    // own initializer.
    const auto portalWallet = shots::portalWallet(model.hub().portal());
    if (!portalWallet) return false;
    AppPortalHost host(model.parts());
    Motion::setAnimated(false);
    bool ok = true;
    // Both flags must be down: the first load has ended and no request is still running. Most
    // callers do not look at the result, so after 15 seconds the page is saved as it stands.
    auto loaded = [&](Page& page) {
        return tools.waitFor([&] { return !page.state->loading() && !page.state->inFlight(); }, 15'000);
    };
    // Both widths of one state.
    auto save = [&](Page& page, const QString& name) {
        // The window is left at 1600 afterwards; the next call sets 1200 again before its first
        // image. The pause after each resize gives the layout time to follow.
        for (int width : {1200, 1600}) {
            page.window->resize(width, 1180);
            tools.settle(250);
            ok &= tools.save(*page.window, folder + "/" + name + "-" + QString::number(width) + ".png");
        }
    };

    {
        Page page(host, false);
        tools.settle(300);
        save(page, QStringLiteral("portfolio-loading"));
    }
    {
        tools.control("faults", portalFault("GET", "portfolio/summary", 500, R"({"ok":false,"error":"Internal failure"})"));
        Page page(host);
        loaded(page);
        save(page, QStringLiteral("portfolio-error"));
    }
    {
        // Both answers succeed but hold nothing, so the page shows its empty state and not the
        // error of the block above.
        tools.control("faults", portalFault("GET", "portfolio/summary", 200, R"({"ok":true,"data":{}})"));
        tools.control("faults", portalFault("GET", "positions", 200, R"({"ok":true,"data":[]})"));
        Page page(host);
        loaded(page);
        save(page, QStringLiteral("portfolio-empty"));
    }
    {
        Page page(host);
        loaded(page);
        save(page, QStringLiteral("portfolio-positions"));
        // Opened for one image and folded again, so the images that follow differ from
        // "portfolio-positions" only in what they are meant to show.
        page.view->maturityCard()->setCollapsed(false);
        save(page, QStringLiteral("portfolio-maturity-open"));
        page.view->maturityCard()->setCollapsed(true);
        PoolsTable* pools = page.view->tabs()->pools();
        // Unfolds the first and the third group, leaving the second folded between them for
        // comparison. The size checks let a shorter list through: with two groups only the first
        // is unfolded, with none the page is saved unchanged.
        if (!pools->groups().empty()) pools->toggle(pools->groups().front().id);
        if (pools->groups().size() > 2) pools->toggle(pools->groups()[2].id);
        save(page, QStringLiteral("portfolio-positions-unfolded"));
        page.view->setStatsExpanded(false);
        save(page, QStringLiteral("portfolio-stats-hidden"));
        page.view->setStatsExpanded(true);
        page.view->tabs()->viewButton(VantriPortfolio::View::brisel)->click();
        save(page, QStringLiteral("portfolio-brisel"));
    }
    {
        // A Refresh whose positions fail: the last good figures stay, marked with their time.
        Page page(host);
        loaded(page);
        tools.settle(1100); // the failure's time differs from the figures'
        // Set only after the first load has succeeded, because there must be good figures on the
        // page for the failed refresh to leave standing.
        tools.control("faults", portalFault("GET", "positions", 503, "", 200));
        page.state->refresh();
        // This wait counts towards the result, since an image without a recorded failure would
        // show the wrong state. Waiting for the requests to end as well keeps a half-refreshed
        // page out of it.
        ok &= tools.waitFor([&] { return page.state->refreshFailure().has_value() && !page.state->inFlight(); }, 15'000);
        save(page, QStringLiteral("portfolio-refresh-failed"));
    }

    // One, two and three strategies: the stand-in's positions with only the first strategies kept.
    const Json positions(client->forWallet(*portalWallet)
                             ->portalResponse(HTTPClient::Method::get, "positions",
                                              {{"status", "active"}, {"page", "1"}, {"per_page", "50"}}));
    // Builds an answer holding the first count strategies in the order they appear. With count 2
    // and rows of strategies A, B, A, C, the first three rows are chosen and C is dropped. If the
    // data has fewer strategies than count, all of them are shown.
    for (int count : {1, 2, 3}) {
        const JsonArray rows = VantriPortfolio::list(&positions);
        std::vector<std::string> kept;
        JsonArray chosen;
        for (const Json& row : rows) {
            const std::string strategy = VantriPortfolio::normalizePosition(&row, 0).strategy;
            // Brisel rows are left out before counting, so they never use up one of the places.
            if (strategy == "brisel-seeker") continue;
            if (std::find(kept.begin(), kept.end(), strategy) == kept.end()) {
                // Skips this row only. Ending the loop here would lose later rows of strategies
                // already kept.
                if (static_cast<int>(kept.size()) == count) continue;
                kept.push_back(strategy);
            }
            // The raw row is passed on; the normalized form serves only to compare strategies, and
            // the page does its own reading of the answer.
            chosen.push_back(row);
        }
        Json body = Json::objectOf({{"ok", true}, {"data", Json(chosen)}});
        tools.control("faults", portalFault("GET", "positions", 200, body.dump()));
        Page page(host);
        loaded(page);
        page.view->tabs()->tabButton(PortfolioTabs::Tab::strategies)->click();
        save(page, QStringLiteral("portfolio-strategies-") + QString::number(count));
    }

    {
        // Written by hand in the place where a deposit leaves its marker, stamped with the current
        // time, so the page opens as settling without any deposit being made.
        Json marker = Json::objectOf({{"at", static_cast<double>(Clock::system().nowMilliseconds())}, {"amount", "250"}, {"asset", "USDT"}});
        model.hub().storage()->app().setObject(VantriPortfolio::depositPendingKey, marker);
        Page page(host);
        loaded(page);
        save(page, QStringLiteral("portfolio-settling"));
        // The store is shared by all the pages here, so a marker left behind would make later ones
        // open as settling too.
        model.hub().storage()->app().remove(VantriPortfolio::depositPendingKey);
    }
    {
        // The marker a real deposit leaves: the demo wallet's Brisel deposit through the deposit run
        // on the local chains, recorded by the stand-in.
        const std::string done = standin::depositIntoBrisel(model, standin::Seed::load(KOVRA_STANDIN_SEED), 120);
        std::fprintf(stderr, "shots --local: %s\n", done.c_str());
        Page page(host);
        loaded(page);
        // The text returned by the deposit is only printed. This check is what fails the run when
        // the deposit left no marker the page recognizes.
        ok &= page.state->settling();
        save(page, QStringLiteral("portfolio-settling-after-deposit"));
        model.hub().storage()->app().remove(VantriPortfolio::depositPendingKey);
    }
    {
        // Half into Ultra Safe and half into Brisel through the intake router on the local BNB
        // Chain: the page settles, and once the stand-in counts the recorded deposit (20 s after
        // it, on its own clock) the next load sees the gross deposits rise and settles.
        const std::string done = standin::depositThroughRouter(model, standin::Seed::load(KOVRA_STANDIN_SEED), 120);
        std::fprintf(stderr, "shots --local: %s\n", done.c_str());
        Page page(host);
        loaded(page);
        ok &= page.state->settling();
        save(page, QStringLiteral("portfolio-settling-router"));
        tools.control("clock/advance", Json::objectOf({{"seconds", 21}}));
        page.state->refresh();
        // Waiting for the requests alone would also accept a refresh that had not yet seen the
        // deposit; settling must have ended as well.
        ok &= tools.waitFor([&] { return !page.state->inFlight() && !page.state->settling(); }, 15'000);
        save(page, QStringLiteral("portfolio-after-router-deposit"));
        model.hub().storage()->app().remove(VantriPortfolio::depositPendingKey);
    }
    {
        JsonArray requests;
        const char* chains[] = {"bsc", "arbitrum", "base", "bsc", "ethereum", "arbitrum"};
        // Ids run from 1 to 6 and amounts rise in steps of 125.5, from 125.5 to 753, so each row
        // can be told apart even where a chain repeats.
        for (int i = 0; i < 6; ++i)
            requests.push_back(Json::objectOf({{"id", i + 1}, {"source_chain", chains[i]}, {"amount_usdt", 125.5 * (i + 1)}, {"status", "pending"}}));
        Json body = Json::objectOf({{"ok", true}, {"data", Json::objectOf({{"requests", Json(requests)}})}});
        tools.control("faults", portalFault("GET", "withdraw/requests", 200, body.dump()));
        Page page(host);
        loaded(page);
        save(page, QStringLiteral("portfolio-pending"));
    }

    // The maturity card alone on the portal backdrop: the seed's figures, then pending and dynamic.
    VantriPortfolio::MaturityInputs inputs;
    {
        // This page is opened only to read the figures. They are kept by value, so the page can
        // close before the cards are drawn.
        Page page(host);
        loaded(page);
        inputs = page.state->maturity();
    }
    auto card = [&](const QString& name, bool pending, double topApr, bool collapsed, bool hover) {
        QWidget window;
        using W = NeuralMaturityWidget;
        // The card's own height plus a strip of 40 above it. The 40 is scaled separately, exactly
        // as in the widget's offset below, so the two agree at any zoom.
        window.resize(1000, Theme::ipx(W::topPadding + W::areaHeight + W::bottomPadding) + Theme::ipx(40));
        // Created before the widget because siblings stack in order of creation: the backdrop has
        // to lie underneath.
        auto* backdrop = new VantriAtmosphere(&window);
        backdrop->setGeometry(window.rect());
        auto* widget = new NeuralMaturityWidget(&window);
        widget->setGeometry(0, Theme::ipx(40), window.width(), widget->height());
        // A pending card is given zero positions whatever the seed holds, while age and rates stay
        // the same.
        widget->setInputs(inputs.ageDays, inputs.avgApr, pending, pending ? 0 : inputs.positionCount, topApr);
        widget->setCollapsed(collapsed);
        widget->setHovered(hover);
        window.show();
        tools.settle(200);
        ok &= tools.save(window, folder + "/" + name + ".png");
    };
    card(QStringLiteral("maturity-pill"), false, inputs.topApr, true, false);
    card(QStringLiteral("maturity-pill-hover"), false, inputs.topApr, true, true);
    card(QStringLiteral("maturity-pill-pending"), true, inputs.topApr, true, false);
    card(QStringLiteral("maturity-card"), false, inputs.topApr, false, false);
    card(QStringLiteral("maturity-card-pending"), true, inputs.topApr, false, false);
    // The top rate is put 1.5 below the average, for example 10.5 against 12, where the other
    // cards use the seed's own top rate.
    card(QStringLiteral("maturity-card-dynamic"), false, inputs.avgApr - 1.5, false, false);
    return ok;
}

} // namespace kovra::shots
