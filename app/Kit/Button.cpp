/*
 * Draws the application's push buttons in three kinds, and a separate arrow button for going back.
 * Setters store a property and ask for a repaint, plus a new layout where the size may change;
 * painting turns the kind and the enabled and pressed states into a Look and takes its colours and
 * opacity from there. Text, clicks and the pressed state come from QAbstractButton. Measuring and
 * painting share labelFont(), so the reserved width fits the drawn label.
 */
#include "Kit/Button.hpp"

#include <QEvent>
#include <QKeyEvent>
#include <QPainter>

#include "Kit/Paint.hpp"
#include "Kit/Symbols.hpp"
#include "Kit/Theme.hpp"

namespace kovra {

Button::Button(const QString& text, Kind kind, QWidget* parent) : QAbstractButton(parent), kind_(kind)
{
    setText(text);
    setCursor(Qt::PointingHandCursor);
    // Tab reaches the button, but a mouse click leaves the focus where it was, for example in a
    // text field.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(kind == Kind::small ? QSizePolicy::Fixed : QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void Button::setKind(Kind kind)
{
    kind_ = kind;
    // The width policy depends on the kind, so it is set again here as in the constructor: a small
    // button keeps its natural width, the others stretch.
    setSizePolicy(kind == Kind::small ? QSizePolicy::Fixed : QSizePolicy::Expanding, QSizePolicy::Fixed);
    updateGeometry();
    update();
}

// These flags count only for the small kind; look() ignores them for the other two. They change
// colours and not the size, so a repaint is enough.
void Button::setSmallStyle(bool destructive, bool primary)
{
    destructive_ = destructive;
    smallPrimary_ = primary;
    update();
}

void Button::setSymbol(const QString& name)
{
    symbol_ = name;
    updateGeometry();
    update();
}

// Turns the symbol about its own centre. The space reserved for it stays the same, so no new
// layout is needed and the angle can change often.
void Button::setSymbolRotation(double degrees)
{
    symbolRotation_ = degrees;
    update();
}

Button::Look Button::primaryLook(bool enabled, bool pressed)
{
    // Disabled is decided first, so the pressed state plays no part in that look.
    if (!enabled)
        return {Theme::orange(), Theme::scaled(Theme::orange(), 0.16), Theme::scaled(Theme::orange(), 0.3), 1.0};
    return {Theme::ink(), Theme::scaled(Theme::orange(), pressed ? 0.85 : 1.0), QColor(Qt::transparent), 1.0};
}

Button::Look Button::secondaryLook(bool enabled, bool pressed)
{
    return {enabled ? Theme::textPrimary() : Theme::textSecondary(), Theme::scaled(Theme::surface(), pressed ? 2 : 1),
            Theme::border(), 1.0};
}

Button::Look Button::smallLook(bool destructive, bool primary, bool pressed)
{
    // Pressed shows in the fill (or the tinted one's border), never by fading the label.
    Look look;
    // The empty border in these four cases is only a placeholder; the lines after the chain set it
    // for each of them.
    if (!destructive && !primary) look = {Theme::textPrimary(), Theme::scaled(Theme::surface(), pressed ? 2 : 1), {}, 1};
    else if (!destructive && primary) look = {Theme::ink(), Theme::scaled(Theme::orange(), pressed ? 0.85 : 1), {}, 1};
    else if (destructive && !primary) look = {Theme::red(), Theme::scaled(Theme::red(), 0.12), {}, 1};
    else look = {Theme::ink(), Theme::scaled(Theme::red(), pressed ? 0.9 : 1), {}, 1};
    // A filled button has no visible border. The tinted red one keeps its 0.12 fill when pressed,
    // so its border has to carry the change.
    if (primary) look.border = QColor(Qt::transparent);
    else look.border = destructive && pressed ? Theme::scaled(Theme::red(), 0.4) : Theme::border();
    return look;
}

Button::Look Button::look() const
{
    bool pressed = isDown();
    switch (kind_) {
    case Kind::primary: return primaryLook(isEnabled(), pressed);
    case Kind::secondary: return secondaryLook(isEnabled(), pressed);
    case Kind::small: {
        Look look = smallLook(destructive_, smallPrimary_, pressed);
        // One that cannot act is dimmed, as the platform dims a disabled control.
        if (!isEnabled()) look.opacity = 0.5;
        return look;
    }
    }
    // Reached only if the kind holds a value outside the enumeration; every listed kind has
    // returned by now.
    return secondaryLook(isEnabled(), pressed);
}

QFont Button::labelFont() const
{
    switch (kind_) {
    case Kind::primary: return Theme::font(14, Theme::Weight::semibold);
    case Kind::secondary: return Theme::font(14, Theme::Weight::medium);
    case Kind::small: return Theme::font(12, Theme::Weight::semibold);
    }
    return Theme::font(14);
}

QSize Button::sizeHint() const
{
    QFontMetrics metrics(labelFont());
    int textWidth = metrics.horizontalAdvance(text());
    int iconWidth = symbol_.isEmpty() ? 0 : Theme::ipx(16 + 8);
    if (kind_ == Kind::small)
        return {textWidth + iconWidth + Theme::ipx(24), metrics.height() + Theme::ipx(14)};
    // At a scale of one, a label 100 wide with a symbol asks for 100 + 24 + 40 = 164, and the
    // height never falls below 44.
    return {textWidth + iconWidth + Theme::ipx(40), std::max(Theme::ipx(44), metrics.height() + Theme::ipx(16))};
}

QSize Button::minimumSizeHint() const
{
    // In a tight row the two larger kinds may shrink below the width of their label; a small
    // button never goes under its size hint.
    return kind_ == Kind::small ? sizeHint() : QSize(Theme::ipx(60), sizeHint().height());
}

void Button::keyPressEvent(QKeyEvent* event)
{
    // Return presses the focused button, as Space does.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        if (isEnabled()) click();
        // Accepting the key keeps it from travelling on to the parent widget, which might act on
        // it a second time.
        event->accept();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void Button::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange) update();
    QAbstractButton::changeEvent(event);
}

void Button::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    auto current = look();
    painter.setOpacity(current.opacity);
    double radius = kind_ == Kind::small ? Theme::px(9) : Theme::px(12);
    Paint::fillStrokeRounded(painter, rect(), radius, current.background, current.border);

    auto font = labelFont();
    painter.setFont(font);
    QFontMetricsF metrics(font);
    double iconSize = Theme::px(kind_ == Kind::small ? 13 : 16);
    double gap = symbol_.isEmpty() ? 0 : Theme::px(8);
    double textWidth = metrics.horizontalAdvance(text());
    // Symbol, gap and text are centred as one block: in a width of 200, a symbol of 16, a gap of 8
    // and a text of 96 make 120, so drawing starts at x = 40.
    double total = (symbol_.isEmpty() ? 0 : iconSize + gap) + textWidth;
    double x = (width() - total) / 2;
    if (!symbol_.isEmpty()) {
        auto icon = Symbols::pixmap(symbol_, current.foreground, iconSize, true, devicePixelRatioF());
        const QPointF centre(x + iconSize / 2, height() / 2.0);
        // The origin moves to the symbol's centre so that it turns in place; the restore undoes
        // the shift and the rotation before the text is drawn.
        painter.save();
        painter.translate(centre);
        painter.rotate(symbolRotation_);
        painter.drawPixmap(QPointF(-iconSize / 2, -iconSize / 2), icon);
        painter.restore();
        x += iconSize + gap;
    }
    painter.setPen(current.foreground);
    // The extra pixel leaves room for rounding, so the last letter is not cut off.
    painter.drawText(QRectF(x, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    if (hasFocus() && focusPolicy() != Qt::NoFocus) {
        // The focus ring comes last, with a transparent fill, so it covers the border and leaves
        // the label visible. The opacity is reset because the look may have lowered it.
        painter.setOpacity(1);
        Paint::fillStrokeRounded(painter, rect(), radius, Qt::transparent, Theme::scaled(Theme::orange(), 0.6));
    }
}

ArrowBackButton::ArrowBackButton(QWidget* parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    // The button shows only an arrow, so its purpose has to be given in words, here and in the
    // tooltip.
    setAccessibleName(QStringLiteral("Go back"));
    setToolTip(QStringLiteral("Go back"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize ArrowBackButton::sizeHint() const
{
    return {Theme::ipx(28), Theme::ipx(28)};
}

void ArrowBackButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // There is no fill that could change, so a press shows by fading the arrow itself.
    if (isDown()) painter.setOpacity(0.7);
    double side = Theme::px(20);
    auto icon = Symbols::pixmap(QStringLiteral("arrow.left"), Theme::textPrimary(), side, true, devicePixelRatioF());
    painter.drawPixmap(QPointF((width() - side) / 2, (height() - side) / 2), icon);
}

} // namespace kovra
