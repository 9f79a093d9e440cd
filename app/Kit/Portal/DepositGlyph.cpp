/*
 * Draws round letter marks for tokens and networks, and the rounded box behind cards. One static
 * paint routine draws each disc: the single mark calls it for its whole area, the stacked mark
 * calls it twice, for the token and then for the network above a ring. The marks settle letters
 * and colours at construction, while a card's colours can be changed later.
 */
#include "Kit/Portal/DepositGlyph.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include "Kit/Theme.hpp"

namespace kovra {

namespace {

QString letterFrom(const std::string& text)
{
    const QString all = QString::fromStdString(text);
    if (all.isEmpty()) return QStringLiteral("?");
    // One user-perceived character, not half of a surrogate pair.
    return all.left(all.at(0).isHighSurrogate() && all.size() > 1 ? 2 : 1);
}

} // namespace

DepositGlyph::DepositGlyph(const QString& color, const QString& letter, double size, QWidget* parent)
    : QWidget(parent), colour_(Theme::Portal::color(color)), letter_(letter), size_(size)
{
    setFixedSize(sizeHint());
}

QSize DepositGlyph::sizeHint() const
{
    return {Theme::ipx(size_), Theme::ipx(size_)};
}

void DepositGlyph::paint(QPainter& painter, const QRectF& slot, const QColor& colour, const QString& letter)
{
    const double size = slot.width();
    // Leaves a rim free around the disc: a slot 24 wide gets a disc of 22, with 1 on each side.
    const double disc = size * 22 / 24;
    const QRectF box(slot.center().x() - disc / 2, slot.center().y() - disc / 2, disc, disc);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(box);
    QRadialGradient shine(QPointF(slot.left() + size * 0.3, slot.top() + size * 0.25), size * 0.8);
    shine.setColorAt(0, Theme::white(0.25));
    shine.setColorAt(1, Qt::transparent);
    painter.setBrush(shine);
    painter.drawEllipse(box);
    // The slot is in pixels and already carries the zoom, so the zoom is divided out for
    // Theme::font: a 48-pixel slot at zoom 2 asks for a 10-point letter.
    QFont font = Theme::font(size * 10 / 24 / Theme::zoom(), Theme::Weight::bold);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(slot, Qt::AlignCenter, letter);
    painter.restore();
}

void DepositGlyph::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, QRectF(0, 0, Theme::px(size_), Theme::px(size_)), colour_, letter_);
}

StackedGlyphs::StackedGlyphs(const VantriNewPosition::Asset& asset, bool big, const QColor& ring, QWidget* parent)
    : QWidget(parent)
    , tokenColour_(Theme::Portal::color(QString::fromStdString(asset.tokenColor)))
    , networkColour_(Theme::Portal::color(QString::fromStdString(asset.network.color)))
    , ring_(ring)
    , token_(letterFrom(asset.symbol))
    , network_(letterFrom(asset.network.shortName))
    , big_(big)
{
    setFixedSize(sizeHint());
}

QString StackedGlyphs::letterOf(const std::string& text)
{
    return letterFrom(text);
}

QSize StackedGlyphs::sizeHint() const
{
    // The network disc's ring reaches 4 points below the frame; the widget keeps room for it.
    return big_ ? QSize(Theme::ipx(34), Theme::ipx(26 + 4)) : QSize(Theme::ipx(28), Theme::ipx(20 + 4));
}

void StackedGlyphs::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // These point sizes repeat those in sizeHint, so change both together.
    const double frameW = Theme::px(big_ ? 34 : 28), frameH = Theme::px(big_ ? 26 : 20);
    const double token = Theme::px(big_ ? 26 : 20), net = Theme::px(big_ ? 14 : 12), ring = Theme::px(2);
    DepositGlyph::paint(painter, QRectF(0, 0, token, token), tokenColour_, token_);
    // Shifted down by the ring's width. In the big form the slot's top is 26 − 14 + 2 = 14 and its
    // bottom 28; the ring then ends at 30, the 26 + 4 of sizeHint.
    const QRectF slot(frameW - net, frameH - net + ring, net, net);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ring_);
    // The ring is a larger filled disc, so it must come after the token's disc, which it cuts
    // into, and before the network's, which covers its middle.
    painter.drawEllipse(slot.adjusted(-ring, -ring, ring, ring));
    DepositGlyph::paint(painter, slot, networkColour_, network_);
}

DepositCard::DepositCard(double radius, const QColor& fill, const QColor& outline, QWidget* parent)
    : QWidget(parent), radius_(radius), fill_(fill), outline_(outline)
{
    setAttribute(Qt::WA_StyledBackground, false);
}

DepositCard::DepositCard(double radius, QWidget* parent) : DepositCard(radius, Theme::Portal::surface(), Theme::Portal::line(), parent) {}

void DepositCard::setColours(const QColor& fill, const QColor& outline)
{
    fill_ = fill;
    outline_ = outline;
    update();
}

void DepositCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintBox(painter);
}

// Leaves its pen, brush and render hint set on the painter, so a card that paints more afterwards
// has to choose its own.
void DepositCard::paintBox(QPainter& painter) const
{
    painter.setRenderHint(QPainter::Antialiasing);
    // A 1-pixel pen straddles its path, so the half-pixel inset keeps the whole outline inside the
    // widget: at width 100 the path runs from 0.5 to 99.5.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(outline_, 1));
    painter.setBrush(fill_);
    painter.drawRoundedRect(box, Theme::px(radius_), Theme::px(radius_));
}

} // namespace kovra
