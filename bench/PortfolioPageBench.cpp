// One frame of the portfolio page at 1440×900 with the portal backdrop and the maturity card
// expanded, over the stand-in seed's portfolio (offscreen, drawn into an image as the window
// would be).
#include <cstdlib>
#include <memory>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QVBoxLayout>

#include "BenchRow.hpp"
#include "OffscreenApp.hpp"

#include "App/AppModel.hpp"
#include "Kit/Motion.hpp"
#include "Views/Portal/AppPortalHost.hpp"
#include "Seed.hpp"
#include "Views/Portfolio/NeuralMaturityWidget.hpp"
#include "Views/Portfolio/VantriPortfolioView.hpp"
#include "Vantri/VantriPortfolio.hpp"

using namespace kovra;
using namespace kovra::bench;

namespace {

// Members are destroyed in reverse order: the window goes first, and with it the page that was
// given *host, then the host made from app->parts(), then the app. Another order could leave the
// page or the host outliving what it was built from.
struct PortfolioPage {
    std::unique_ptr<AppModel> app;
    std::unique_ptr<AppPortalHost> host;
    std::unique_ptr<QWidget> window;
    QImage frame{1440, 900, QImage::Format_ARGB32_Premultiplied};

    PortfolioPage()
    {
        offscreenApp();
        // The seed's first portfolio, as a load gives it.
        const standin::Seed seed = standin::Seed::load(KOVRA_STANDIN_SEED);
        // Must come before the next line, since begin() of an empty container cannot be
        // dereferenced.
        require(!seed.portal.portfolios.empty(), "the seed has no portfolio");
        const standin::SeedPortfolio& seeded = seed.portal.portfolios.begin()->second;
        VantriPortfolio::Snapshot snapshot;
        snapshot.summary = seeded.summary;
        snapshot.positions = VantriPortfolio::positions(&seeded.summary, seeded.positions, {}, 1.8e12);
        snapshot.pendingRequests = seeded.withdrawRequests;
        snapshot.briselSummary = VantriPortfolio::normalizeBriselHoldings(&seeded.briselHoldings);

        app = std::make_unique<AppModel>(nullptr);
        host = std::make_unique<AppPortalHost>(app->parts());
        auto* model = new PortfolioModel;
        model->show(snapshot);
        window = std::make_unique<QWidget>();
        auto* column = new QVBoxLayout(window.get());
        column->setContentsMargins(0, 0, 0, 0);
        VantriPortfolioView::Options options;
        options.preloaded = true;
        auto* page = new VantriPortfolioView(*host, options, model, window.get());
        column->addWidget(page);
        Motion::setAnimated(false);
        window->resize(1440, 900);
        window->show();
        QApplication::processEvents();
        page->maturityCard()->setCollapsed(false);
        // Qt posts layout changes as events; running them here lets the page settle with its card
        // expanded before the first paint().
        QApplication::processEvents();
    }
    void paint()
    {
        // render() draws the window and its children whether or not they changed, so each call
        // costs a full frame. The image is reused and not cleared in between.
        QPainter painter(&frame);
        window->render(&painter);
    }
};

// Nothing is built during static initialisation: the page is made inside the lambda's first call,
// and later calls paint the same one.
const Rows rows{
    {.name = "portfolio page frame 1440×900", .ours = repeat([] { widgetFixture<PortfolioPage>().paint(); })},
};

} // namespace
