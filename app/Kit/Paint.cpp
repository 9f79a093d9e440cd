#include "Kit/Paint.hpp"

#include <cmath>

#include <QPainter>

#include "Kit/Theme.hpp"

namespace kovra::Paint {

QPainterPath rounded(const QRectF& rect, double radius)
{
    QPainterPath path;
    double r = std::min({radius, rect.width() / 2, rect.height() / 2});
    path.addRoundedRect(rect, r, r);
    return path;
}

QPainterPath capsule(const QRectF& rect)
{
    return rounded(rect, std::min(rect.width(), rect.height()) / 2);
}

void fillStroke(QPainter& painter, const QPainterPath& path, const QColor& fill, const QColor& stroke)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.fillPath(path, fill);
    if (stroke.alpha() > 0) {
        painter.setPen(QPen(stroke, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
    }
    painter.restore();
}

void fillStrokeRounded(QPainter& painter, const QRectF& rect, double radius, const QColor& fill, const QColor& stroke)
{
    auto inner = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    fillStroke(painter, rounded(inner, radius), fill, stroke);
}

void glass(QPainter& painter, const QRectF& rect, double radius, bool elevated)
{
    auto inner = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    auto path = rounded(inner, radius);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Without a live blur behind it, the dark layer of an elevated surface is a deep tint.
    if (elevated) painter.fillPath(path, QColor(14, 15, 22, static_cast<int>(0.35 * 255)));
    painter.fillPath(path, Theme::surface());
    painter.setPen(QPen(Theme::border(), 1));
    painter.drawPath(path);
    painter.restore();
}

void shadow(QPainter& painter, const QRectF& rect, double radius, double blur, double dy, double opacity)
{
    if (opacity <= 0 || blur <= 0) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Concentric layers whose opacities add up to a Gaussian-like fall-off.
    const int steps = std::max(4, static_cast<int>(blur / 2));
    auto base = rect.translated(0, dy);
    for (int i = steps; i >= 1; --i) {
        double spread = blur * i / steps;
        double t = 1.0 - static_cast<double>(i) / (steps + 1);
        double alpha = opacity * t * t * 2.2 / steps;
        painter.setBrush(Theme::black(std::min(alpha, 1.0)));
        painter.drawPath(rounded(base.adjusted(-spread / 2, -spread / 2, spread / 2, spread / 2), radius + spread / 2));
    }
    painter.restore();
}

} // namespace kovra::Paint
