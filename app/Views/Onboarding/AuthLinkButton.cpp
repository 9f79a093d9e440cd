/*
 * Draws a line of text that acts as a button: the enter and leave handlers record the hover and
 * ask for a repaint, and the paint picks its colour from that. Clicks and the pressed state come
 * from QAbstractButton.
 */
#include "Views/Onboarding/AuthLinkButton.hpp"

#include <QEnterEvent>
#include <QPainter>

#include "Kit/Theme.hpp"

namespace kovra {

AuthLinkButton::AuthLinkButton(const QString& text, QWidget* parent) : QAbstractButton(parent)
{
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize AuthLinkButton::sizeHint() const
{
    QFontMetrics metrics(Theme::font(13, Theme::Weight::semibold));
    // Must measure with the font paintEvent sets: under the fixed size policy a layout gives the
    // link just this size, 2 points around the text.
    return {metrics.horizontalAdvance(text()) + Theme::ipx(4), metrics.height() + Theme::ipx(4)};
}

void AuthLinkButton::enterEvent(QEnterEvent*)
{
    hovering_ = true;
    update();
}

void AuthLinkButton::leaveEvent(QEvent*)
{
    hovering_ = false;
    update();
}

void AuthLinkButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setOpacity(isDown() ? 0.7 : 1);
    painter.setFont(Theme::font(13, Theme::Weight::semibold));
    painter.setPen(hovering_ ? Theme::textPrimary() : Theme::textSecondary());
    painter.drawText(rect(), Qt::AlignCenter, text());
}

} // namespace kovra
