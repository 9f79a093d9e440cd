/*
 * Keeps the whole text in full_ and shows as much of it as the width allows. Every new text or
 * size runs fit, which always shortens from full_, so a widened label gets its letters back.
 */
#include "Kit/ElidedLabel.hpp"

#include <QFontMetrics>

#include "Kit/PageKit.hpp"

namespace kovra {

ElidedLabel::ElidedLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setFont(font);
    setLabelColour(this, colour);
    // It takes the room it is given and never asks a row to grow past its window.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Comes after setFont, because fit measures with the label's font.
    setFullText(text);
}

void ElidedLabel::setFullText(const QString& text)
{
    full_ = text;
    fit();
    updateGeometry();
}

QSize ElidedLabel::sizeHint() const
{
    const QFontMetrics metrics(font());
    // Measures the whole text, not the shortened one, so the wish for room survives shortening.
    return {metrics.horizontalAdvance(full_) + 1, metrics.height()};
}

QSize ElidedLabel::minimumSizeHint() const
{
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(QStringLiteral("M…")), metrics.height()};
}

void ElidedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    fit();
}

void ElidedLabel::fit()
{
    const QString shown = QFontMetrics(font()).elidedText(full_, Qt::ElideRight, contentsRect().width());
    // Skips setText when nothing changed, avoiding needless layout work during resizes.
    if (shown != text()) setText(shown);
    setToolTip(shown == full_ ? QString() : full_);
}

} // namespace kovra
