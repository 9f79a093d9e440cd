/*
 * Draws the mark as one stroked path with three discs over it, in design units that the painter
 * scales to the target square. The widget centres the largest square that fits and hands it to the
 * static paint method, which other painters can use as well.
 */
#include "Kit/Portal/VantriLogo.hpp"

#include <QPainter>
#include <QPainterPath>

#include "Kit/Theme.hpp"

namespace kovra {

namespace {

constexpr double designSide = 576;

// The path is built once, in three pieces that meet end to end; the round caps of the pen close
// the joints.
const QPainterPath& strokePath()
{
    static const QPainterPath path = [] {
        QPainterPath p;
        p.moveTo(122, 126);
        p.cubicTo(48, 210, 38, 382, 130, 492);
        p.moveTo(130, 492);
        p.lineTo(458, 164);
        p.moveTo(458, 164);
        p.cubicTo(552, 257, 552, 381, 466, 486);
        return p;
    }();
    return path;
}

} // namespace

VantriLogo::VantriLogo(double size, QWidget* parent) : QWidget(parent), size_(size)
{
    setFixedSize(Theme::ipx(size), Theme::ipx(size));
    // Clicks go through to the widget behind.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void VantriLogo::paint(QPainter& painter, const QRectF& square)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(square.topLeft());
    // The pen scales too: a square of 144 gives a factor of 0.25, so the stroke of 24 comes out 6
    // wide.
    const double s = square.width() / designSide;
    painter.scale(s, s);
    QPen pen(Theme::textPrimary(), 24, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(strokePath());
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::orange());
    struct Disc {
        double x, y, r;
    };
    // Drawn after the stroke, so the discs cover its middle and its two ends.
    for (const Disc& disc : {Disc{288, 288, 97}, Disc{122, 126, 31}, Disc{466, 486, 31}})
        painter.drawEllipse(QRectF(disc.x - disc.r, disc.y - disc.r, 2 * disc.r, 2 * disc.r));
    painter.restore();
}

void VantriLogo::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const double side = std::min(width(), height());
    paint(painter, QRectF((width() - side) / 2, (height() - side) / 2, side, side));
}

} // namespace kovra
