/*
 * Small widgets that paint themselves: a symbol on a tinted tile, a good or bad mark, and an
 * on/off switch. Their sizes go through Theme, and the first two share the helpers for a faint
 * fill and a centred symbol. The switch never flips itself: a click only emits requested, and the
 * picture changes when its owner calls setOn.
 */
#include "Views/Settings/RewardsKit.hpp"

#include <QPainter>

#include "Kit/Paint.hpp"
#include "Kit/Symbols.hpp"
#include "Kit/Theme.hpp"

namespace kovra {
namespace {

QColor faint(QColor colour, double opacity)
{
    colour.setAlphaF(static_cast<float>(opacity));
    return colour;
}

// Centres the symbol: at a scale of 1, a size of 20 on a 40 wide tile starts at 10. The device
// pixel ratio is passed on so that the pixmap suits the screen's density.
void drawSymbol(QPainter& painter, const QWidget& on, const QString& symbol, const QColor& colour, double size, bool bold)
{
    const QPixmap pixmap = Symbols::pixmap(symbol, colour, size, bold, on.devicePixelRatioF());
    painter.drawPixmap(QPointF((on.width() - size) / 2, (on.height() - size) / 2), pixmap);
}

} // namespace

SymbolTile::SymbolTile(const QString& symbol, QWidget* parent) : QWidget(parent), symbol_(symbol)
{
    setFixedSize(Theme::ipx(40), Theme::ipx(40));
    // Mouse events pass through to whatever lies under the tile, so it does not block clicks
    // there.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SymbolTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(Paint::rounded(rect(), Theme::px(10)), faint(Theme::orange(), 0.12));
    drawSymbol(painter, *this, symbol_, Theme::orange(), Theme::px(20), false);
}

StatusMark::StatusMark(bool good, QWidget* parent) : QWidget(parent), good_(good)
{
    setFixedSize(Theme::ipx(52), Theme::ipx(52));
}

void StatusMark::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colour = good_ ? Theme::green() : Theme::red();
    painter.setPen(Qt::NoPen);
    painter.setBrush(faint(colour, 0.15));
    painter.drawEllipse(QRectF(rect()));
    drawSymbol(painter, *this, good_ ? QStringLiteral("checkmark") : QStringLiteral("xmark"), colour, Theme::px(24), true);
}

SwitchToggle::SwitchToggle(const QString& accessibleName, QWidget* parent) : QAbstractButton(parent)
{
    setAccessibleName(accessibleName);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Sends the wanted state and leaves on_ as it is, so an owner that refuses or fails the change
    // has nothing to turn back.
    connect(this, &QAbstractButton::clicked, this, [this] { emit requested(!on_); });
}

void SwitchToggle::setOn(bool on)
{
    if (on == on_) return;
    on_ = on;
    update();
}

QSize SwitchToggle::sizeHint() const { return {Theme::ipx(38), Theme::ipx(22)}; }

void SwitchToggle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(isEnabled() ? 1.0 : 0.45);
    const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = track.height() / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(on_ ? Theme::green() : Theme::white(0.16));
    painter.drawRoundedRect(track, radius, radius);
    const double inset = Theme::px(2);
    // At a scale of 1 the widget is 38 by 22, the track 37 by 21 and the knob 17 across. Its left
    // edge is then 2.5 when off and 37.5 - 2 - 17 = 18.5 when on.
    const double knob = track.height() - 2 * inset;
    const double x = on_ ? track.right() - inset - knob : track.left() + inset;
    painter.setBrush(Theme::textPrimary());
    painter.drawEllipse(QRectF(x, track.top() + inset, knob, knob));
}

} // namespace kovra
