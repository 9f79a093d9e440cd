/*
 * Measures the text in its full font, then derives the drawn font and the cut from the widget's
 * current width. The measurement is cached until the text or font changes; the fitted font is
 * worked out anew for each paint, so a resize needs no extra handling.
 */
#include "Kit/Portal/FitLabel.hpp"

#include <cmath>

#include <QFontMetricsF>
#include <QPainter>

namespace kovra {

FitLabel::FitLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent)
    : QWidget(parent), text_(text), font_(font), colour_(colour)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAccessibleName(text);
}

void FitLabel::setText(const QString& text)
{
    if (text == text_) return;
    text_ = text;
    measured_ = false;
    setAccessibleName(text);
    updateGeometry();
    update();
}

void FitLabel::setColour(const QColor& colour)
{
    colour_ = colour;
    update();
}

void FitLabel::setFont(const QFont& font)
{
    font_ = font;
    measured_ = false;
    updateGeometry();
    update();
}

QSizeF FitLabel::natural() const
{
    if (!measured_) {
        const QFontMetricsF metrics(font_);
        natural_ = QSizeF(metrics.horizontalAdvance(text_), metrics.height());
        measured_ = true;
    }
    return natural_;
}

QFont FitLabel::fittedFont() const
{
    const double natural = this->natural().width();
    if (natural <= width() || natural <= 0) return font_;
    // With 20-pixel text 200 wide, a width of 150 gives 0.75 and size 15; a width of 100 would
    // give 0.5, but is held at 0.6 and size 12, and shownText cuts the rest.
    const double scale = std::max(minimumScale, width() / natural);
    QFont fitted = font_;
    // pixelSize() is −1 for a font set in points, so the size is read and written back in the
    // font's own unit.
    const int base = font_.pixelSize() > 0 ? font_.pixelSize() : static_cast<int>(std::lround(font_.pointSizeF()));
    // Rounded down, so the shrunk text really fits.
    const int size = std::max(1, static_cast<int>(std::floor(base * scale)));
    if (font_.pixelSize() > 0) fitted.setPixelSize(size);
    else fitted.setPointSizeF(size);
    return fitted;
}

QString FitLabel::shownText() const
{
    return QFontMetricsF(fittedFont()).elidedText(text_, Qt::ElideRight, width());
}

QSize FitLabel::sizeHint() const
{
    const QSizeF natural = this->natural();
    return {static_cast<int>(std::ceil(natural.width())), static_cast<int>(std::ceil(natural.height()))};
}

QSize FitLabel::minimumSizeHint() const
{
    // A minimum width of 0 lets a layout squeeze the label below its natural width, which is what
    // makes it shrink.
    return {0, sizeHint().height()};
}

void FitLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QFont font = fittedFont();
    painter.setFont(font);
    painter.setPen(colour_);
    const QFontMetricsF metrics(font);
    // Drawing at a point places the baseline, hence half the spare height plus the ascent to
    // centre the line.
    painter.drawText(QPointF(0, (height() - metrics.height()) / 2 + metrics.ascent()), shownText());
}

} // namespace kovra
