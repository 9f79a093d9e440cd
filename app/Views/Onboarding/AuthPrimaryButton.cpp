/*
 * Paints a capsule button with a shadow and a centred row of spinner, title and arrow. look()
 * turns enabled, hovering and pressed into colours and unzoomed measures without touching the
 * widget, capsule() turns the lift into geometry, and paintEvent draws from both. setContent
 * chooses the parts of the row and tells the spinner's turn whether it is wanted; the paint then
 * reads its angle.
 */
#include "Views/Onboarding/AuthPrimaryButton.hpp"

#include <QEnterEvent>
#include <QPainter>

#include "Kit/Paint.hpp"
#include "Kit/Spinner.hpp"
#include "Kit/Symbols.hpp"
#include "Kit/Theme.hpp"

namespace kovra {

AuthPrimaryButton::AuthPrimaryButton(QWidget* parent) : QAbstractButton(parent), spinning_(new SpinnerTurn(*this))
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
    spinning_->setWanted(false);
}

void AuthPrimaryButton::setContent(const QString& title, bool spinner, bool arrow)
{
    setText(title);
    spinner_ = spinner;
    arrow_ = arrow;
    spinning_->setWanted(spinner);
    update();
}

AuthPrimaryButton::Look AuthPrimaryButton::look(bool enabled, bool hovering, bool pressed)
{
    // A disabled button does not react to the pointer at all.
    bool lifted = hovering && enabled;
    Look look;
    look.brightness = lifted ? 0.04 : 0;
    look.shadowOpacity = lifted ? 0.4 : 0.3;
    look.shadowRadius = lifted ? 14 : 10;
    look.shadowDown = lifted ? 6 : 4;
    look.opacity = enabled && pressed ? 0.9 : 1;
    // Pressed under the pointer, the button drops back to its resting place but keeps the wider
    // hover shadow.
    look.lift = lifted && !pressed ? 1 : 0;
    look.fill = enabled ? Theme::orange() : Theme::scaled(Theme::orange(), 0.16);
    look.ink = enabled ? Theme::ink() : Theme::orange();
    // Has to follow the assignment above, which gives a disabled button 0.3; at 0 the paint skips
    // the shadow.
    if (!enabled) look.shadowOpacity = 0;
    return look;
}

QSize AuthPrimaryButton::sizeHint() const
{
    QFontMetrics metrics(Theme::font(15.5, Theme::Weight::semibold));
    // The 80 points hold more than padding: spinner, arrow and two gaps take 14 + 15 + 16 = 45 of
    // them. In height, 8 points beyond the capsule leave room for the lift and part of the shadow.
    return {metrics.horizontalAdvance(text()) + Theme::ipx(80), Theme::ipx(52) + Theme::ipx(8)};
}

void AuthPrimaryButton::enterEvent(QEnterEvent*)
{
    hovering_ = true;
    update();
}

void AuthPrimaryButton::leaveEvent(QEvent*)
{
    hovering_ = false;
    update();
}

QRectF AuthPrimaryButton::capsule(const Look& look) const
{
    // At rest the capsule spans 2 to 54 points of the hinted 60; lifted, it spans 1 to 53 and so
    // stays inside the widget.
    return {0, Theme::px(2) - Theme::px(look.lift), static_cast<double>(width()), Theme::px(52)};
}

void AuthPrimaryButton::resizeEvent(QResizeEvent*)
{
    // The resting shadow's picture and the arrow are drawn on a worker while the window is still
    // being laid out.
    const Look l = look(true, false, false);
    const QRectF shape = capsule(l);
    Paint::prepareShadow(shape, shape.height() / 2, Theme::px(l.shadowRadius), Theme::px(l.shadowDown), l.shadowOpacity,
                         devicePixelRatioF());
    // The arrow's ink differs when disabled, so the present state is asked for; the shadow above
    // needs only the enabled look, as a disabled button draws none.
    if (arrow_)
        Symbols::prepare(QStringLiteral("arrow.right"), look(isEnabled(), false, false).ink, Theme::px(15), true,
                         devicePixelRatioF());
}

void AuthPrimaryButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    Look l = look(isEnabled(), hovering_, isDown());
    painter.setOpacity(l.opacity);
    // The local variable hides the method of the same name, hence the explicit this.
    const QRectF capsule = this->capsule(l);
    if (l.shadowOpacity > 0)
        Paint::shadow(painter, capsule, capsule.height() / 2, Theme::px(l.shadowRadius), Theme::px(l.shadowDown),
                      l.shadowOpacity);
    QColor fill = l.fill;
    // A brightness of 0.04 becomes lighter(104), where 100 would leave the colour unchanged.
    if (l.brightness > 0) fill = fill.lighter(static_cast<int>(100 + l.brightness * 100));
    painter.setPen(isEnabled() ? Qt::NoPen : QPen(Theme::scaled(Theme::orange(), 0.3), 1));
    painter.setBrush(fill);
    painter.drawPath(Paint::capsule(capsule));

    QColor ink = l.ink;
    QFont font = Theme::font(15.5, Theme::Weight::semibold);
    painter.setFont(font);
    QFontMetricsF metrics(font);
    double gap = Theme::px(8);
    double spinnerSide = Theme::px(14);
    double arrowSide = Theme::px(15);
    // Each optional part brings one gap. At zoom 1, a title 100 wide with the arrow makes 123, so
    // in a button 323 wide the row starts at x = 100.
    double total = metrics.horizontalAdvance(text()) + (spinner_ ? spinnerSide + gap : 0) + (arrow_ ? arrowSide + gap : 0);
    double x = (width() - total) / 2;
    double cy = capsule.center().y();
    if (spinner_) {
        Spinner::paint(painter, QRectF(x, cy - spinnerSide / 2, spinnerSide, spinnerSide), spinning_->angle(), ink);
        x += spinnerSide + gap;
    }
    painter.setPen(ink);
    double textWidth = metrics.horizontalAdvance(text());
    // The extra unit of width keeps rounding from cutting the title's last letter.
    painter.drawText(QRectF(x, capsule.top(), textWidth + 1, capsule.height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    x += textWidth + gap;
    if (arrow_)
        painter.drawPixmap(QPointF(x, cy - arrowSide / 2),
                           Symbols::pixmap(QStringLiteral("arrow.right"), ink, arrowSide, true, devicePixelRatioF()));
}

} // namespace kovra
