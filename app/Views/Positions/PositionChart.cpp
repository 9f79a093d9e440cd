#include "Views/Positions/PositionChart.hpp"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QPainter>

#include "Kit/Paint.hpp"
#include "Kit/Theme.hpp"

namespace kovra {

PositionChart::PositionChart(QWidget* parent) : QWidget(parent)
{
    setFixedHeight(Theme::ipx(chartHeight));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void PositionChart::setBars(std::vector<PositionDetailModel::Bar> bars)
{
    bars_ = std::move(bars);
    updateGeometry();
    update();
}

QSize PositionChart::sizeHint() const { return {Theme::ipx(600), Theme::ipx(chartHeight)}; }

QSize PositionChart::minimumSizeHint() const
{
    // A few points per column; the labels thin out rather than push the page wider.
    return {static_cast<int>(std::ceil(static_cast<double>(bars_.size()) * Theme::px(6))), Theme::ipx(chartHeight)};
}

int PositionChart::labelStride(double labelWidth, double column, double spacing)
{
    if (!(column > 0) || !(labelWidth + spacing > column + spacing)) return 1;
    return static_cast<int>(std::ceil((labelWidth + spacing) / (column + spacing)));
}

void PositionChart::paintEvent(QPaintEvent*)
{
    if (bars_.empty()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont font = Theme::font(9);
    const QFontMetricsF metrics(font);
    const double spacing = Theme::px(4);
    const double gap = Theme::px(6);
    const auto n = static_cast<double>(bars_.size());
    const double column = std::max(1.0, (width() - (n - 1) * spacing) / n);
    const double labelHeight = metrics.height();
    const double area = std::max(0.0, height() - labelHeight - gap);
    painter.setFont(font);
    double widest = 0;
    for (const auto& bar : bars_) widest = std::max(widest, metrics.horizontalAdvance(bar.label));
    const auto stride = static_cast<std::size_t>(labelStride(widest, column, spacing));
    for (std::size_t i = 0; i < bars_.size(); ++i) {
        const double x = static_cast<double>(i) * (column + spacing);
        const double barHeight = std::clamp(bars_[i].fraction, 0.0, 1.0) * area;
        if (barHeight > 0) {
            const QRectF bar(x, area - barHeight, column, barHeight);
            Paint::fillStrokeRounded(painter, bar, std::min(Theme::px(3), column / 2), Theme::Portal::orange(), Qt::transparent);
        }
        if (i % stride != 0) continue;
        // A label wider than its column is centred on it and reaches over the unlabelled neighbours.
        const double labelWidth = metrics.horizontalAdvance(bars_[i].label);
        painter.setPen(Theme::textSecondary());
        const double left = std::clamp(x + (column - labelWidth) / 2, 0.0, std::max(0.0, width() - labelWidth));
        painter.drawText(QPointF(left, height() - metrics.descent()), bars_[i].label);
    }
}

} // namespace kovra
