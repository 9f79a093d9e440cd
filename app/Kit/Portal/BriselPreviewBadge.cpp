/*
 * Draws a short constant text inside a tinted capsule, at a size that layouts can neither stretch
 * nor squeeze. sizeHint() and paintEvent() both take their font from badgeFont(), so the measured
 * box fits the text that is drawn.
 */
#include "Kit/Portal/BriselPreviewBadge.hpp"

#include <cmath>

#include <QFontMetricsF>
#include <QPainter>

#include "Kit/Paint.hpp"
#include "Kit/Theme.hpp"

namespace kovra {

namespace {

QFont badgeFont()
{
    QFont font = Theme::font(9.5, Theme::Weight::semibold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, Theme::px(0.6));
    return font;
}

} // namespace

const QString BriselPreviewBadge::text = QStringLiteral("PREVIEW DATA");

BriselPreviewBadge::BriselPreviewBadge(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("preview data"));
}

QSize BriselPreviewBadge::sizeHint() const
{
    QFontMetricsF metrics(badgeFont());
    // Text metrics are fractional, so both sides are rounded up. The added 14 and 6 leave 7 at
    // each end and 3 above and below, before scaling.
    return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text) + Theme::px(14))),
            static_cast<int>(std::ceil(metrics.height() + Theme::px(6)))};
}

void BriselPreviewBadge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards keeps a thin outline from being cut at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    Paint::fillStroke(painter, Paint::capsule(box), Theme::scaled(Theme::orange(), 0.08),
                      Theme::scaled(Theme::orange(), 0.28));
    painter.setFont(badgeFont());
    painter.setPen(Theme::orange());
    painter.drawText(rect(), Qt::AlignCenter, text);
}

} // namespace kovra
