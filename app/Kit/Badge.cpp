/*
 * Paints a text centred on a capsule, both from one colour, with the capsule at a fraction of that
 * colour's opacity. The size follows from the text and the font, so a new text also asks the
 * layout to measure again, while a new colour only repaints.
 */
#include "Kit/Badge.hpp"

#include <QPainter>

#include "Kit/Paint.hpp"
#include "Kit/Theme.hpp"

namespace kovra {

namespace {

QFont badgeFont()
{
    return Theme::font(11, Theme::Weight::semibold);
}

} // namespace

Badge::Badge(const QString& text, const QColor& color, QWidget* parent) : Badge(text, color, defaultFill, parent) {}

Badge::Badge(const QString& text, const QColor& color, double fill, QWidget* parent)
    : QWidget(parent), text_(text), color_(color), fill_(fill)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text);
}

void Badge::setText(const QString& text)
{
    if (text == text_) return;
    text_ = text;
    // The text is painted rather than held in a label, so the accessible name has to follow it.
    setAccessibleName(text);
    updateGeometry();
    update();
}

void Badge::setColor(const QColor& color)
{
    if (color == color_) return;
    color_ = color;
    update();
}

QSize Badge::sizeHint() const
{
    const QFontMetrics metrics(badgeFont());
    return {metrics.horizontalAdvance(text_) + 2 * Theme::ipx(8), metrics.height() + 2 * Theme::ipx(3)};
}

void Badge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = color_;
    // Multiplies the colour's own alpha instead of replacing it: a colour at 0.5 with the default
    // 0.15 fills at 0.075.
    fill.setAlphaF(static_cast<float>(color_.alphaF() * fill_));
    painter.fillPath(Paint::capsule(QRectF(rect())), fill);
    painter.setFont(badgeFont());
    painter.setPen(color_);
    painter.drawText(rect(), Qt::AlignCenter, text_);
}

} // namespace kovra
