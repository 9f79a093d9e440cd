/*
 * Gives its content a padded vertical stack and paints a faint rounded box behind it; callers add
 * their widgets through stack(), and both padding and spacing are converted to pixels once, at
 * construction.
 */
#include "Kit/Portal/GlassCard.hpp"

#include <QPainter>

#include "Kit/Paint.hpp"
#include "Kit/Theme.hpp"

namespace kovra {

GlassCard::GlassCard(double padding, double spacing, QWidget* parent) : QWidget(parent), stack_(new QVBoxLayout(this))
{
    const int p = Theme::ipx(padding);
    stack_->setContentsMargins(p, p, p, p);
    stack_->setSpacing(Theme::ipx(spacing));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void GlassCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    Paint::fillStrokeRounded(painter, QRectF(rect()), Theme::px(16), Theme::white(0.028), Theme::white(0.1));
}

} // namespace kovra
