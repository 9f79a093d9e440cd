// The release pool's sold chart, offscreen: building the card and painting its first frame with
// six series of 1,500 points (the MAX range), and the repaint the pointer causes while it hovers.
#include <cmath>
#include <memory>
#include <string>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QVBoxLayout>

#include "BenchRow.hpp"
#include "OffscreenApp.hpp"

#include "Kit/Motion.hpp"
#include "Tesmo/TesmoClient.hpp"
#include "Views/ReleasePool/ReleasePoolHost.hpp"
#include "Views/ReleasePool/SoldChartModel.hpp"
#include "Views/ReleasePool/SoldChartView.hpp"

using namespace kovra;
using namespace kovra::bench;

namespace {

// Nothing is asked of it: the chart is shown an answer.
class IdleHost final : public ReleasePoolHost {
public:
    AuthSession::State state() const override { return AuthSession::State::unlocked; }
    void go(const QString&) override {}
    // No client exists here; the chart gets its data from show() in Chart::build.
    std::shared_ptr<TesmoClient> tesmo() const override { return nullptr; }
};

// Six exchanges, 1,500 dates.
TesmoClient::ChartSeries maxRange()
{
    constexpr int points = 1500;
    Json data = Json::emptyObject();
    JsonArray dates;
    for (int i = 0; i < points; ++i) dates.emplace_back("D" + std::to_string(i));
    data.set("date", Json(std::move(dates)));
    TesmoClient::ChartSeries answer;
    // The key order is date first, then the six exchanges; each key names an array of 1,500
    // entries in data.
    answer.keys.push_back("date");
    int k = 0;
    for (const char* dex : {"PANCAKESWAP", "RAYDIUM", "UNISWAP", "BITMART", "LBANK", "SWAPFEE"}) {
        JsonArray values;
        // Each series is a slower wave set 40 higher than the one before, with a small sawtooth on
        // top, so the lines neither coincide nor run smooth. At i = 0 the first starts at 1000 and
        // the sixth (k = 5) at 1200.
        for (int i = 0; i < points; ++i) values.emplace_back(1000 + 600 * std::sin(i / (17.0 + k)) + 40 * k + i % 13);
        data.set(dex, Json(std::move(values)));
        answer.keys.emplace_back(dex);
        ++k;
    }
    answer.data = std::move(data);
    return answer;
}

struct Chart {
    IdleHost host;
    std::unique_ptr<QWidget> window;
    // Owned by window as its Qt child, so it is valid only until the next build() replaces the
    // window.
    SoldChartView* view = nullptr;
    QImage frame{900, 420, QImage::Format_ARGB32_Premultiplied};

    Chart()
    {
        offscreenApp();
        Motion::setAnimated(false);
        build();
    }
    void build()
    {
        // On a repeated build this assignment destroys the previous window and its view, so that
        // teardown is part of the measured time.
        window = std::make_unique<QWidget>();
        auto* column = new QVBoxLayout(window.get());
        column->setContentsMargins(0, 0, 0, 0);
        auto* model = new SoldChartModel(host, std::nullopt);
        model->show(answer());
        view = new SoldChartView(model, window.get());
        column->addWidget(view);
        window->resize(900, 420);
        window->show();
        // Handles the pending show, resize and layout events, so the view has its final size
        // before it is rendered.
        QApplication::processEvents();
        QPainter painter(&frame);
        window->render(&painter);
    }
    // Moves the pointer's date along and draws the frame again.
    void hover()
    {
        const double width = view->canvas()->plotRect().width();
        // 37 shares no factor with 1500, so the pointer visits all 1,500 dates before one repeats:
        // 0, 37, 74 and on to 1480, then 17.
        step_ = (step_ + 37) % 1500;
        // Dividing by 1499 puts step 0 on the left edge and step 1499 on the right edge.
        view->model().hoverAt(width * step_ / 1499.0, width);
        QPainter painter(&frame);
        window->render(&painter);
    }
    static const TesmoClient::ChartSeries& answer()
    {
        static const TesmoClient::ChartSeries shared = maxRange();
        return shared;
    }

private:
    int step_ = 0;
};

const Rows rows{
    {.name = "sold chart build and frame, 6 × 1,500 points", .ours = repeat([] { widgetFixture<Chart>().build(); })},
    {.name = "sold chart hover frame, 6 × 1,500 points", .ours = repeat([] { widgetFixture<Chart>().hover(); })},
};

} // namespace
