/*
 * Fills a path with one translucent colour; the widget form asks its shape function for that path
 * at each paint and lets the mouse through.
 */
#include "Kit/Portal/DarkBlur.hpp"

#include <QPainter>

namespace kovra {

QColor DarkBlur::material()
{
    return QColor(26, 28, 36, 191);
}

void DarkBlur::paint(QPainter& painter, const QPainterPath& shape, double opacity)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Multiplied, so the caller's opacity still counts: 0.5 with 0.4 paints at 0.2.
    painter.setOpacity(painter.opacity() * opacity);
    painter.fillPath(shape, material());
    painter.restore();
}

DarkBlur::DarkBlur(double opacity, Shape shape, QWidget* parent)
    : QWidget(parent), opacity_(opacity), shape_(std::move(shape))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void DarkBlur::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QPainterPath path;
    if (shape_) path = shape_(QRectF(rect()));
    else path.addRect(QRectF(rect()));
    paint(painter, path, opacity_);
}

} // namespace kovra
