#include "ReleasePoolShots.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "App/AppModel.hpp"
#include "Kit/FlowLayout.hpp"
#include "Kit/ModalHost.hpp"
#include "Kit/Motion.hpp"
#include "Kit/RPKit.hpp"
#include "Kit/Theme.hpp"
#include "ShotSteps.hpp"
#include "Views/ReleasePool/AppReleasePoolHost.hpp"
#include "Views/ReleasePool/PhaseCard.hpp"
#include "Views/ReleasePool/PoolPieView.hpp"
#include "Views/ReleasePool/RPStakeProgress.hpp"
#include "Views/ReleasePool/ReleasePoolModel.hpp"
#include "Views/ReleasePool/ReleasePoolView.hpp"
#include "Views/ReleasePool/SoldChartModel.hpp"
#include "Views/ReleasePool/SoldChartView.hpp"
#include "Views/ReleasePool/ViewAllModel.hpp"
#include "Views/ReleasePool/ViewAllSheet.hpp"

namespace kovra::shots {
namespace {

const std::string tesmo = "/api/v2/tesmo/";

// The next answer of a programme route replaced through the stand-in's control service.
Json makerFault(const std::string& route, int status, const std::string& body, int count = 1)
{
    return Json::objectOf({{"service", "maker"}, {"method", "GET"}, {"path", tesmo + route}, {"status", status},
                           {"body", body}, {"delay_ms", 0}, {"count", count}});
}

// The overview in a window as tall as its page, loading unless `preloaded`.
struct Overview {
    std::unique_ptr<QWidget> window = windowOf(1440, 1120);
    ReleasePoolView* view;
    Overview(ReleasePoolHost& host, bool preloaded = false)
    {
        view = new ReleasePoolView(new ReleasePoolModel(host), new SoldChartModel(host, std::nullopt), preloaded, true);
        window->layout()->addWidget(view);
        window->show();
    }
    // The page and its chart load through separate models, so both have to be done before a
    // picture shows the full overview. The answer is false when 15 seconds pass first.
    bool loaded(const LocalTools& tools)
    {
        return tools.waitFor([&] { return !view->model().loading() && !view->chart()->model().loading(); }, 15'000);
    }
};

// The programme kit's pieces side by side.
QWidget* kit(QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(18);
    auto* header = new QHBoxLayout;
    header->setSpacing(14);
    header->addWidget(new UlvarLogo(30, box));
    header->addWidget(new UlvarLogo(64, box));
    header->addWidget(new RPSymbolButton(QStringLiteral("questionmark.circle"), 15, false, QStringLiteral("Info"), box));
    header->addStretch(1);
    auto* progress = new RPStakeProgress(true, box);
    // 6420.75 of 10000 is a little over 64 percent of the limit.
    const Json summary = Json::parse(R"({"totalStaked":6420.75,"stakeLimit":10000})");
    progress->setProgress(ReleasePoolTexts::progress(&summary));
    header->addWidget(progress);
    auto* bare = new RPStakeProgress(false, box);
    // This summary has a total but no stakeLimit, so the progress has no limit to measure against.
    const Json over = Json::parse(R"({"totalStaked":1234.99})");
    bare->setProgress(ReleasePoolTexts::progress(&over));
    header->addWidget(bare);
    header->addWidget(new RPPillButton(QStringLiteral("My Stakes"), QStringLiteral("wallet.pass"), true, box));
    header->addWidget(new RPPillButton(QStringLiteral("P2P"), QStringLiteral("repeat"), false, box));
    column->addLayout(header);

    auto* cards = new QHBoxLayout;
    cards->setSpacing(18);
    auto* card = new RPCard(18, false, box);
    card->stack()->addWidget(new RPErrorRow(QStringLiteral("Failed to load phases."), card));
    auto* link = new RPLinkButton(QStringLiteral("View transaction"), card);
    card->stack()->addWidget(link);
    auto* pills = new QWidget(card);
    // Labels of very different lengths show how the flow layout places pills of uneven width.
    auto* flowLayout = new FlowLayout(6, pills);
    for (const char* text : {"Category A 25%", "Category B 12%", "Category C 0%", "A long category name 100%", "D 1%"})
        flowLayout->addWidget(new RPPill(QString::fromUtf8(text), Theme::Pool::green(), QColor(45, 212, 123, 36), QColor(45, 212, 123, 82), pills));
    card->stack()->addWidget(pills);
    cards->addWidget(card, 1, Qt::AlignTop);
    auto* totals = new RPCard(18, false, box);
    // The fixed width leaves the rest of the row to the other card: in a window 1440 wide, 1440
    // less 64 of margins, 18 of spacing and 380 is 978.
    totals->setFixedWidth(380);
    // The first value is the tone's key, the second the row's label; the last key stands for a
    // tone outside the usual three.
    const char* tones[][2] = {{"green-bg", "Total Ulvar Staked"}, {"blue-bg", "Total Ulvar Sold"},
                              {"orange-bg", "Sold USD Value"}, {"purple-bg", "An unknown tone"}};
    for (const auto& tone : tones) {
        auto* row = new TotalRow(tone[0], tone[1], totals);
        row->setValue(QStringLiteral("1,234.56 Ulvar"));
        totals->stack()->addWidget(row);
    }
    cards->addWidget(totals, 0, Qt::AlignTop);
    column->addLayout(cards);
    column->addStretch(1);
    return box;
}

} // namespace

bool renderReleasePool(AppModel& model, const QString& folder, const LocalTools& tools)
{
    AppReleasePoolHost host(model.parts());
    Motion::setAnimated(false);
    bool ok = true;
    auto save = [&](QWidget& window, const char* name) {
        tools.settle(250);
        ok &= tools.save(window, folder + "/" + name + ".png");
    };

    {
        auto window = windowOf(1440, 420);
        window->layout()->addWidget(kit(window.get()));
        window->show();
        save(*window, "releasepool-kit");
    }
    {
        // With preloaded set the page starts no load, so the picture shows the models in their
        // initial state and needs no wait.
        Overview page(host, true);
        save(*page.window, "releasepool-overview-loading");
    }
    {
        Overview page(host);
        page.loaded(tools);
        save(*page.window, "releasepool-overview");
        page.view->model().setShowInfo(true);
        save(*page.window, "releasepool-info");
        // The info sheet is closed before a history sheet is opened, because the next step looks
        // at whatever content is on top.
        page.view->model().setShowInfo(false);

        // A history sheet opened from its total row, once its page has loaded.
        auto open = [&](ViewAllKind kind) -> ViewAllSheet* {
            page.view->model().setViewAll(kind);
            auto* sheet = qobject_cast<ViewAllSheet*>(ModalHost::of(page.view)->topContent());
            if (sheet) tools.waitFor([&] { return !sheet->model().loading(); }, 15'000);
            return sheet;
        };
        ViewAllSheet* sheet = open(ViewAllKind::staked);
        // Without the sheet the steps below would have nothing to work on, so the run ends here.
        if (!sheet) return false;
        save(*page.window, "releasepool-history-staked");
        // The same sheet turns its page, so its pointer stays in use until the sheet is closed
        // below.
        sheet->model().next();
        tools.waitFor([&] { return !sheet->model().loading(); }, 15'000);
        save(*page.window, "releasepool-history-page2");
        page.view->model().setViewAll(std::nullopt);

        // The sold sheet reads this route and the staked sheet ulvar_stakeHistory, so each fault
        // has to name the route of the sheet opened next. The answer is a success with an empty
        // list, unlike the failure that follows.
        tools.control("faults", makerFault("ulvar_listRelease", 200, R"({"status":"success","data":{"data":[],"meta":{"total":0,"last_page":1}}})"));
        if (!open(ViewAllKind::sold)) return false;
        save(*page.window, "releasepool-history-empty");
        page.view->model().setViewAll(std::nullopt);

        tools.control("faults", makerFault("ulvar_stakeHistory", 500, R"({"status":"error","message":"The history is not available right now."})"));
        if (!open(ViewAllKind::staked)) return false;
        save(*page.window, "releasepool-history-error");
        page.view->model().setViewAll(std::nullopt);
    }
    {
        // Both faults must be in place before the page is built, as its constructor starts the
        // load. The chart's route is left alone.
        tools.control("faults", makerFault("ulvar_listphase", 500, R"({"status":"error","message":"Phases are not available right now."})"));
        tools.control("faults", makerFault("ulvar_getSummary", 503, ""));
        Overview page(host);
        page.loaded(tools);
        save(*page.window, "releasepool-overview-errors");
    }
    {
        // The chart on its own: the pointer over a date past the middle, then a range without data.
        auto window = windowOf(900, 420);
        auto* chart = new SoldChartView(new SoldChartModel(host, std::nullopt), window.get());
        window->layout()->addWidget(chart);
        window->show();
        // The chart stands without an overview here, so its load is started by hand.
        chart->model().load();
        tools.waitFor([&] { return !chart->model().loading(); }, 15'000);
        tools.settle(100);
        // The plot's size is read after the window has been shown and given time to lay itself
        // out.
        const QRectF plot = chart->canvas()->plotRect();
        // The position is measured from the plot's left edge: on a plot 800 wide the pointer lands
        // at 560.
        chart->model().hoverAt(plot.width() * 0.7, plot.width());
        save(*window, "releasepool-chart-hover");
        // Changing the range makes the chart load again, so the empty answer has to be waiting
        // before setRange is called.
        tools.control("faults", makerFault("ulvar_chartData", 200, R"({"status":"success","data":{"date":[],"RAYDIUM":[]}})"));
        chart->model().setRange(QStringLiteral("7D"));
        tools.waitFor([&] { return !chart->model().loading(); }, 15'000);
        save(*window, "releasepool-chart-empty");
    }
    {
        auto window = windowOf(380, 420);
        auto* card = new RPCard(18, true, window.get());
        auto* pie = new PoolPieView(card);
        // A single exchange takes the whole pie. The summary is passed by pointer and stays alive
        // through the save below.
        const Json summary = Json::parse(R"({"resultByChain":{"RAYDIUM":{"totalTokenSold":"1234.567"}}})");
        pie->setSummary(&summary);
        card->stack()->addWidget(pie);
        window->layout()->addWidget(card);
        window->show();
        save(*window, "releasepool-pie-single");
    }
    return ok;
}

} // namespace kovra::shots
