/*
 * Paints a dark blurred backdrop and an outline behind a padded stack, and leaves the shadow to a
 * helper object. Callers fill the panel through stack().
 */
#include "Kit/Portal/GlassPanel.hpp"

#include <QPainter>

#include "Kit/Paint.hpp"
#include "Kit/Portal/CardShadow.hpp"
#include "Kit/Portal/DarkBlur.hpp"
#include "Kit/Theme.hpp"

namespace kovra {

GlassPanel::GlassPanel(double radius, double padding, double spacing, QWidget* parent)
    : QWidget(parent), radius_(radius), stack_(new QVBoxLayout(this))
{
    const int p = Theme::ipx(padding);
    stack_->setContentsMargins(p, p, p, p);
    stack_->setSpacing(Theme::ipx(spacing));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Gets the same radius as the panel, so the shadow's corners follow the panel's.
    shadow_ = new CardShadow(this, {radius, shadowBlur, shadowOffset, shadowOpacity});
}

QWidget* GlassPanel::shadow() const
{
    return shadow_->widget();
}

void GlassPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF inner = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath shape = Paint::rounded(inner, Theme::px(radius_));
    // The backdrop goes first and the line is stroked over it on the same path, so their edges
    // coincide.
    DarkBlur::paint(painter, shape, backdropOpacity);
    painter.setPen(QPen(Theme::Portal::line(), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
}

} // namespace kovra
