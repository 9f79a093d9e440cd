#include "Views/Positions/PositionChart.hpp"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QPainter>

#include "Kit/Paint.hpp"
#include "Kit/Theme.hpp"
#include "Views/Portal/Portal.hpp"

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
    // Every label keeps its natural width.
    const QFontMetricsF metrics(Theme::font(9));
    double widest = 0;
    for (const auto& bar : bars_) widest = std::max(widest, metrics.horizontalAdvance(bar.label));
    const double spacing = Theme::px(4);
    const auto n = static_cast<double>(bars_.size());
    return {static_cast<int>(std::ceil(n * widest + std::max(0.0, n - 1) * spacing)), Theme::ipx(chartHeight)};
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
    for (std::size_t i = 0; i < bars_.size(); ++i) {
        const double x = static_cast<double>(i) * (column + spacing);
        const double barHeight = std::clamp(bars_[i].fraction, 0.0, 1.0) * area;
        if (barHeight > 0) {
            const QRectF bar(x, area - barHeight, column, barHeight);
            Paint::fillStrokeRounded(painter, bar, std::min(Theme::px(3), column / 2), Portal::orange(), Qt::transparent);
        }
        // Labels wider than their column are centred on it and may reach into the neighbours' gap.
        const double labelWidth = metrics.horizontalAdvance(bars_[i].label);
        painter.setPen(Theme::textSecondary());
        painter.drawText(QPointF(x + (column - labelWidth) / 2, height() - metrics.descent()), bars_[i].label);
    }
}

} // namespace kovra
