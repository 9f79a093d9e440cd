/*
 * Turns time into an angle and the angle into an arc. The animation feeds turnTo(), which stores
 * the angle, announces it and asks the owner to repaint; the spinner's paintEvent() then reads it
 * back and draws through the static paint(). The gate decides when the animation runs, so callers
 * only state whether the turn is wanted.
 */
#include "Kit/Spinner.hpp"

#include <QPainter>
#include <QVariantAnimation>

#include "Kit/MotionGate.hpp"
#include "Kit/Theme.hpp"

namespace kovra {

// The animation and its gate both belong to the owner, the animation first, as MotionGate asks.
SpinnerTurn::SpinnerTurn(QWidget& owner) : QObject(&owner), owner_(owner), animation_(new QVariantAnimation(&owner))
{
    animation_->setStartValue(0.0);
    animation_->setEndValue(360.0);
    animation_->setDuration(900);
    // -1 repeats without end. At 360 degrees in 900 ms, a quarter turn takes 225 ms.
    animation_->setLoopCount(-1);
    connect(animation_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { turnTo(value.toDouble()); });
    gate_ = new MotionGate(owner, *animation_);
}

void SpinnerTurn::setWanted(bool wanted)
{
    gate_->setWanted(wanted);
    // The reset comes after the gate has been told, so that 0 is the last angle set.
    if (!wanted) turnTo(0);
}

void SpinnerTurn::turnTo(double angle)
{
    // An unchanged angle causes neither a signal nor a repaint, so repeated calls of
    // setWanted(false) cost nothing more.
    if (angle == angle_) return;
    // Stored before the signal, so a listener that calls angle() gets the new value.
    angle_ = angle;
    emit turned(angle);
    owner_.update();
}

bool SpinnerTurn::turning() const
{
    // Asks the animation itself, so a turn that is wanted but held back by the gate counts as not
    // turning.
    return animation_->state() == QAbstractAnimation::Running;
}

Spinner::Spinner(const QColor& colour, double side, Look look, QWidget* parent)
    : QWidget(parent), colour_(colour), side_(side), look_(look), turn_(new SpinnerTurn(*this))
{
    // Clicks pass through to the widget underneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(QStringLiteral("Working"));
    setFixedSize(sizeHint());
}

void Spinner::setColour(const QColor& colour)
{
    if (colour == colour_) return;
    colour_ = colour;
    update();
}

QSize Spinner::sizeHint() const
{
    const int side = Theme::ipx(side_);
    return {side, side};
}

void Spinner::paint(QPainter& painter, const QRectF& box, double angle, const QColor& colour, Look look)
{
    // The painter belongs to the caller, whose pen, brush and hints are put back at the end.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    // Qt's angles run counter-clockwise from three o'clock in 1/16 degree; the spinner's run
    // clockwise from twelve.
    const auto qtAngle = [](double clockwise) { return static_cast<int>(std::lround((90.0 - clockwise) * 16)); };
    // All measures below are for a 14-point square: a box of 28 gives scale 2, and so an Arc
    // radius of 12 and stroke of 3.2.
    const double scale = std::min(box.width(), box.height()) / 14.0;
    if (look == Look::Arc) {
        // A 12-point circle in the 14-point square: the track, then the first 27 % of the turn.
        const double stroke = 1.6 * scale;
        const double radius = 6 * scale;
        const QRectF circle(box.center().x() - radius, box.center().y() - radius, 2 * radius, 2 * radius);
        painter.setPen(QPen(Theme::white(0.18), stroke, Qt::SolidLine, Qt::FlatCap));
        painter.drawEllipse(circle);
        painter.setPen(QPen(colour, stroke, Qt::SolidLine, Qt::RoundCap));
        // Angle 0 starts at 90 × 16 = 1440, twelve o'clock, and angle 90 at 0, three o'clock. The
        // span of 97.2 degrees rounds to 1555 sixteenths, and its minus sign makes it run
        // clockwise.
        painter.drawArc(circle, qtAngle(angle), -static_cast<int>(std::lround(0.27 * 360 * 16)));
    } else {
        const double stroke = 2 * scale;
        // Half the stroke lies outside the path, so the inset keeps the line within the box: at 14
        // points the circle is 12 across.
        const QRectF circle = box.adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
        painter.setPen(QPen(colour, stroke, Qt::SolidLine, Qt::RoundCap));
        painter.drawArc(circle, qtAngle(angle), -270 * 16);
    }
    painter.restore();
}

void Spinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, QRectF(rect()), turn_->angle(), colour_, look_);
}

} // namespace kovra
