/*
 * Two small widgets driven by endless animations: one fades a line of text, the other turns an
 * arrow. Each animation step stores its value in a field and asks for a repaint, and painting only
 * reads that field. Nothing here starts the animations directly; a MotionGate made for each widget
 * and its animation controls that.
 */
#include "Kit/Portal/PulsingText.hpp"

#include <QEasingCurve>
#include <QPainter>
#include <QVariantAnimation>

#include "Kit/Motion.hpp"
#include "Kit/MotionGate.hpp"
#include "Kit/Theme.hpp"

namespace kovra {

namespace {

const QString arrow = QStringLiteral("↻");

} // namespace

PulsingText::PulsingText(const QString& text, QWidget* parent)
    : QWidget(parent), text_(text), animation_(new QVariantAnimation(this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFont(Theme::font(14));
    setAccessibleName(text);
    // Ease in and out to full opacity and back: one cycle of 1.4 s.
    animation_->setStartValue(0.7);
    animation_->setKeyValueAt(0.5, 1.0);
    animation_->setEndValue(0.7);
    animation_->setDuration(1400);
    // The easing bends the whole cycle, not each half: at 350 ms of 1400 the eased progress is
    // about 0.15, so the opacity is about 0.79.
    animation_->setEasingCurve(QEasingCurve::InOutSine);
    animation_->setLoopCount(-1);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        opacity_ = value.toDouble();
        update();
    });
    new MotionGate(*this, *animation_);
}

bool PulsingText::pulsing() const
{
    return animation_->state() == QAbstractAnimation::Running;
}

QSize PulsingText::sizeHint() const
{
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text_) + 2, metrics.height()};
}

void PulsingText::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setOpacity(opacity_);
    painter.setPen(Theme::Portal::text3());
    painter.drawText(rect(), Qt::AlignCenter, text_);
}

void PulsingText::showEvent(QShowEvent*)
{
    if (Motion::animated()) return;
    // With motion off no animation step raises the opacity from its initial 0.7, so it is set to
    // full here.
    opacity_ = 1;
    update();
}

SpinningArrow::SpinningArrow(bool spinning, const QFont& font, const QColor& colour, QWidget* parent)
    : QWidget(parent), colour_(colour), animation_(new QVariantAnimation(this))
{
    setFont(font);
    animation_->setStartValue(0.0);
    animation_->setEndValue(360.0);
    animation_->setDuration(800);
    animation_->setLoopCount(-1);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        angle_ = value.toDouble();
        update();
    });
    (new MotionGate(*this, *animation_))->setWanted(spinning);
    // Has to follow setFont, because sizeHint measures the arrow in the widget's font.
    setFixedSize(sizeHint());
}

bool SpinningArrow::turning() const
{
    return animation_->state() == QAbstractAnimation::Running;
}

QSize SpinningArrow::sizeHint() const
{
    const QFontMetrics metrics(font());
    // A square as wide as the larger measure keeps the arrow's centre in place and gives it equal
    // room both ways as it turns.
    const int side = std::max(metrics.horizontalAdvance(arrow), metrics.height());
    return {side, side};
}

void SpinningArrow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.translate(width() / 2.0, height() / 2.0);
    painter.rotate(angle_);
    // Together with the first translate this makes the centre the pivot; without the pair the
    // arrow would swing around the top left corner.
    painter.translate(-width() / 2.0, -height() / 2.0);
    painter.setPen(colour_);
    painter.drawText(rect(), Qt::AlignCenter, arrow);
}

} // namespace kovra
