/*
 * Turns a programme summary into a pie with leader-line labels, above a legend that is built once
 * and does not depend on the data. setSummary cuts the summary into slices, chooses what is
 * visible and hands the slices to the canvas, which keeps them until the next call. Each paint
 * works out the geometry anew from the kept slices and the current size, so a resize needs no
 * extra call. Slices and legend dots ask the same SoldChartModel function for their colour, which
 * keeps the two matched.
 */
#include "Views/ReleasePool/PoolPieView.hpp"

#include <cmath>
#include <numbers>

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "Kit/ChartGeometry.hpp"
#include "Kit/FlowLayout.hpp"
#include "Kit/PageKit.hpp"
#include "Kit/Theme.hpp"
#include "Views/ReleasePool/SoldChartModel.hpp"

namespace kovra {

namespace {

// Degrees in one radian, about 57.3: the wedge angles are radians, while QPainterPath::arcTo takes
// degrees.
constexpr double degrees = 180 / std::numbers::pi;

// A legend entry: the exchange's dot and name.
class LegendItem : public QWidget {
public:
    LegendItem(std::string_view dex, QWidget* parent) : QWidget(parent)
    {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(Theme::ipx(6));
        auto* dot = new QWidget(this);
        dot->setFixedSize(Theme::ipx(8), Theme::ipx(8));
        colour_ = SoldChartModel::colour(std::string(dex));
        // The dot is a plain QWidget without a paintEvent of its own; this item draws it from the
        // event filter below.
        dot->installEventFilter(this);
        dot_ = dot;
        row->addWidget(dot, 0, Qt::AlignVCenter);
        row->addWidget(makeLabel(QString::fromStdString(TesmoData::dexLabel(dex)), Theme::font(12), Theme::textSecondary(), this),
                       0, Qt::AlignVCenter);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Returning true ends the dot's paint event here. Everything else takes the normal way
        // through the base class.
        if (watched == dot_ && event->type() == QEvent::Paint) {
            QPainter painter(dot_);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(colour_);
            painter.drawEllipse(dot_->rect());
            return true;
        }
        return QWidget::eventFilter(watched, event);
    }

private:
    QWidget* dot_;
    QColor colour_;
};

} // namespace

PoolPieCanvas::PoolPieCanvas(QWidget* parent) : QWidget(parent)
{
    setFixedHeight(Theme::ipx(230));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void PoolPieCanvas::setSlices(std::vector<ReleasePoolTexts::PieSlice> slices)
{
    slices_ = std::move(slices);
    update();
}

void PoolPieCanvas::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont font = Theme::font(11, Theme::Weight::semibold);
    const QFontMetricsF metrics(font);
    // Each label is measured once, for the radius and for its place.
    std::vector<double> values, widths;
    double widest = 0;
    for (const auto& slice : slices_) {
        values.push_back(slice.value);
        widths.push_back(metrics.horizontalAdvance(slice.label));
        widest = std::max(widest, widths.back());
    }
    // The wedges are read by slice index below, so the layout must hold one per slice, in the same
    // order as `values`.
    const ChartGeometry::PieLayout layout = ChartGeometry::pie(values, QSizeF(width(), height()), widest, metrics.height());
    const QRectF circle(layout.centre.x() - layout.radius, layout.centre.y() - layout.radius, 2 * layout.radius,
                        2 * layout.radius);
    QColor edge(0x08, 0x09, 0x0E);
    edge.setAlphaF(0.6);
    for (std::size_t i = 0; i < slices_.size(); ++i) {
        const auto& wedge = layout.wedges[i];
        // The path starts at the centre, arcTo adds the line out to the arc's start, and closing
        // leads back to the centre. A wedge from 0 to pi/2 becomes start 0 and sweep -90, a
        // clockwise quarter.
        QPainterPath path(layout.centre);
        // Qt's angles run counter-clockwise on screen; ours clockwise.
        path.arcTo(circle, -wedge.start * degrees, -(wedge.end - wedge.start) * degrees);
        path.closeSubpath();
        QColor fill = SoldChartModel::colour(slices_[i].dex);
        fill.setAlphaF(0.95);
        painter.fillPath(path, fill);
        painter.strokePath(path, QPen(edge, Theme::px(1.5)));
    }
    painter.setFont(font);
    // Labels get a pass of their own after all wedges are filled; in a single loop a later wedge
    // could cover an earlier leader line.
    for (std::size_t i = 0; i < slices_.size(); ++i) {
        const auto& wedge = layout.wedges[i];
        if (!wedge.labelled) continue;
        const QColor colour = SoldChartModel::colour(slices_[i].dex);
        painter.setPen(QPen(colour, Theme::px(1.25)));
        const QPointF leader[] = {wedge.p1, wedge.p2, wedge.p3};
        painter.drawPolyline(leader, 3);
        // The anchor is the text's left edge for a leading label and its right edge otherwise:
        // with the anchor at x = 100 and a text 40 wide, the text starts at 100 or at 60.
        const double left = wedge.labelLeading ? wedge.anchor.x() : wedge.anchor.x() - widths[i];
        painter.setPen(QColor(0xE8, 0xEA, 0xF0));
        // The box is centred on the anchor's height, and the one extra unit of width leaves room
        // for rounding, so the last letter is not cut.
        painter.drawText(QRectF(left, wedge.anchor.y() - metrics.height() / 2, widths[i] + 1, metrics.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, slices_[i].label);
    }
}

PoolPieView::PoolPieView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("poolPie"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, Theme::ipx(8));
    column->setSpacing(Theme::ipx(12));
    column->addWidget(makeLabel(QStringLiteral("Pool Analytics"), Theme::font(15, Theme::Weight::semibold),
                                Theme::textPrimary(), this));
    empty_ = makeLabel(QStringLiteral("No sales data yet."), Theme::font(13), Theme::textSecondary(), this);
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setMinimumHeight(Theme::ipx(120));
    column->addWidget(empty_);
    canvas_ = new PoolPieCanvas(this);
    column->addWidget(canvas_);
    placeholder_ = new Skeleton(230, std::nullopt, this);
    column->addWidget(placeholder_);
    auto* legend = new QWidget(this);
    auto* flowLayout = new FlowLayout(12, legend);
    for (std::string_view dex : TesmoData::pieOrder) flowLayout->addWidget(new LegendItem(dex, legend));
    column->addWidget(legend);
    // Comes last because setSummary uses the empty text, the canvas and the placeholder, which
    // must all exist by then.
    setSummary(nullptr);
}

// A null summary shows the placeholder, a summary without slices the empty text, and one with
// slices the pie. Only one of them is visible as long as pieSlices yields nothing for null.
void PoolPieView::setSummary(const Json* summary)
{
    auto slices = ReleasePoolTexts::pieSlices(summary);
    placeholder_->setVisible(!summary);
    empty_->setVisible(summary && slices.empty());
    canvas_->setVisible(!slices.empty());
    // The slices are moved away here, so the checks for emptiness have to stay above this line.
    canvas_->setSlices(std::move(slices));
}

} // namespace kovra
