/*
 * Paints a chart that the model has already worked out, adding only the step from values to
 * pixels. setChart() stores the chart and asks for a repaint; paintEvent() takes its rectangle
 * from plot(), turns values into heights through the chart's fraction() and places points by their
 * index. The grid is drawn first so that the line lies over it. plot() and paintEvent() have to
 * measure with the same axisFont(), or the labels would not fit the room kept for them.
 */
#include "Views/Positions/PositionChart.hpp"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include "Kit/ChartGeometry.hpp"
#include "Kit/Theme.hpp"

namespace kovra {
namespace {

QFont axisFont() { return Theme::font(10); }

QColor axisInk()
{
    QColor colour(0xF0, 0xF2, 0xF8);
    colour.setAlphaF(0.45);
    return colour;
}

} // namespace

PositionChart::PositionChart(QWidget* parent) : QWidget(parent)
{
    setFixedHeight(Theme::ipx(chartHeight));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void PositionChart::setChart(PositionDetailModel::Chart chart)
{
    chart_ = std::move(chart);
    updateGeometry();
    update();
}

QSize PositionChart::sizeHint() const { return {Theme::ipx(600), Theme::ipx(chartHeight)}; }

// The labels thin out rather than push the page wider.
QSize PositionChart::minimumSizeHint() const { return {Theme::ipx(160), Theme::ipx(chartHeight)}; }

// Counts the columns that one label and its gap take up, rounded up: a width of 50 over columns of
// 30 with spacing 8 gives 58 / 38 = 1.53, so 2. The negated tests also send NaN to 1. The result
// must not be 0, or the label loop in paintEvent() would never advance.
int PositionChart::labelStride(double labelWidth, double column, double spacing)
{
    if (!(column > 0) || !(labelWidth + spacing > column + spacing)) return 1;
    return static_cast<int>(std::ceil((labelWidth + spacing) / (column + spacing)));
}

QRectF PositionChart::plot() const
{
    const QFontMetricsF metrics(axisFont());
    double widest = 0;
    for (const QString& label : chart_.tickLabels) widest = std::max(widest, metrics.horizontalAdvance(label));
    const double left = widest + Theme::px(10);
    // Room for half a time label past the last point, and for half a value label over the top line.
    const double right = Theme::px(24);
    const double top = metrics.height() / 2;
    const double bottom = height() - metrics.height() - Theme::px(8);
    // The lower bounds keep the plot at least one pixel wide and high, so a tiny widget does not
    // yield an inverted rectangle.
    return QRectF(QPointF(left, top), QPointF(std::max(left + 1, width() - right), std::max(top + 1, bottom)));
}

void PositionChart::paintEvent(QPaintEvent*)
{
    const auto& points = chart_.points;
    if (points.empty()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont font = axisFont();
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    const QRectF area = plot();
    // Qt's y grows downwards, so the height is subtracted: fraction 0 lies on the bottom edge and
    // 1 on the top.
    auto yOf = [&](double value) { return area.bottom() - chart_.fraction(value) * area.height(); };
    // Only the index counts, not the time, so uneven gaps between snapshots do not show.
    auto xOf = [&](std::size_t i) { return area.left() + ChartGeometry::indexX(i, area.width(), points.size()); };

    // The value axis: a faint line and the value at the left of each tick.
    QColor grid(Qt::white);
    grid.setAlphaF(0.05);
    for (std::size_t i = 0; i < chart_.ticks.size(); ++i) {
        const double y = yOf(chart_.ticks[i]);
        painter.setPen(QPen(grid, 1));
        painter.drawLine(QPointF(area.left(), y), QPointF(width(), y));
        if (i >= static_cast<std::size_t>(chart_.tickLabels.size())) continue;
        const QString& label = chart_.tickLabels[static_cast<qsizetype>(i)];
        painter.setPen(axisInk());
        // Right-aligns the label to end just left of the plot; half the ascent moves the baseline
        // down so the digits sit centred on the line.
        painter.drawText(QPointF(area.left() - Theme::px(8) - metrics.horizontalAdvance(label), y + metrics.ascent() / 2 - 1), label);
    }

    // The value: a smooth line through each run of points that read; a lone point is a dot.
    painter.setPen(QPen(Theme::Portal::orange(), Theme::px(2), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    std::vector<QPointF> run;
    // Draws the collected run and empties it. The brush is reset after a dot because a later path
    // would otherwise be filled as an area.
    auto flush = [&] {
        if (run.size() == 1) {
            painter.setBrush(Theme::Portal::orange());
            painter.drawEllipse(run.front(), Theme::px(2), Theme::px(2));
            painter.setBrush(Qt::NoBrush);
        } else if (run.size() > 1) {
            QPainterPath path;
            for (const auto& step : ChartGeometry::catmullRom(run)) {
                if (step.kind == ChartGeometry::PathStep::Kind::move) path.moveTo(step.to);
                else if (step.kind == ChartGeometry::PathStep::Kind::line) path.lineTo(step.to);
                else path.cubicTo(step.c1, step.c2, step.to);
            }
            painter.drawPath(path);
        }
        run.clear();
    };
    for (std::size_t i = 0; i < points.size(); ++i) {
        // A value that is not finite ends the run, leaving a gap: 5, 6, NaN, 7 becomes a curve
        // through two points and then a dot.
        if (std::isfinite(points[i].value)) run.emplace_back(xOf(i), yOf(points[i].value));
        else flush();
    }
    // The last run has no gap after it to end it, so it is drawn here.
    flush();

    // The times under the plot, at up to eight marks, thinned where they would touch.
    const auto marks = ChartGeometry::xLabelIndexes(points.size());
    double widest = 0;
    for (std::size_t i : marks) widest = std::max(widest, metrics.horizontalAdvance(points[i].label));
    const double apart = marks.size() > 1 ? xOf(marks[1]) - xOf(marks[0]) : area.width();
    // The gap is taken off the distance because labelStride() adds it back. With marks 40 apart, a
    // gap of 8 and a widest label of 50, that is 58 / 40, so every second mark gets its time.
    const auto stride = static_cast<std::size_t>(labelStride(widest, apart - Theme::px(8), Theme::px(8)));
    painter.setPen(axisInk());
    for (std::size_t m = 0; m < marks.size(); m += stride) {
        const QString& label = points[marks[m]].label;
        const double labelWidth = metrics.horizontalAdvance(label);
        // Keeps the first and last times inside the widget. std::clamp needs an upper bound no
        // lower than 0, hence the inner max() for a label wider than the widget.
        const double left = std::clamp(xOf(marks[m]) - labelWidth / 2, 0.0, std::max(0.0, width() - labelWidth));
        painter.drawText(QPointF(left, height() - metrics.descent()), label);
    }
}

} // namespace kovra
