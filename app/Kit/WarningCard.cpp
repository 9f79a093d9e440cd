/*
 * Stacks an optional title and a wrapping message in a column over a tinted rounded card. The
 * labels are child widgets, so they draw on top of what paintEvent() fills.
 */
#include "Kit/WarningCard.hpp"

#include <QPainter>
#include <QVBoxLayout>

#include "Kit/PageKit.hpp"
#include "Kit/Paint.hpp"
#include "Kit/Theme.hpp"

namespace kovra {

WarningCard::WarningCard(const std::optional<QString>& title, const QString& message, const QColor& tint,
                         QWidget* parent)
    : QWidget(parent), tint_(tint)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(this);
    const int padding = Theme::ipx(14);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(Theme::ipx(4));
    // Without a title no label is made, and the message starts right at the padding; an empty
    // title still makes one.
    if (title) column->addWidget(makeLabel(*title, Theme::font(13, Theme::Weight::semibold), Theme::textPrimary(), this));
    message_ = makeLabel(message, Theme::font(12), Theme::textSecondary(), this);
    message_->setWordWrap(true);
    column->addWidget(message_);
}

void WarningCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = tint_;
    fill.setAlphaF(0.10);
    QColor stroke = tint_;
    stroke.setAlphaF(0.30);
    // The half-pixel inset keeps the outer half of the outline from being clipped at the widget's
    // edge.
    Paint::fillStrokeRounded(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), Theme::px(12), fill, stroke);
}

} // namespace kovra
