/*
 * Builds a looping animation whose ticks reach the callback through a connection that ends with
 * the owner.
 */
#include "Kit/Turning.hpp"

#include <QVariantAnimation>

namespace kovra {

QVariantAnimation* turning(QObject* owner, std::function<void(double)> turned)
{
    auto* turn = new QVariantAnimation(owner);
    turn->setStartValue(0.0);
    turn->setEndValue(360.0);
    turn->setDuration(900);
    // Loops until stopped; 360 meets 0, so the wrap is invisible.
    turn->setLoopCount(-1);
    QObject::connect(turn, &QVariantAnimation::valueChanged, owner,
                     [turned = std::move(turned)](const QVariant& angle) { turned(angle.toDouble()); });
    return turn;
}

} // namespace kovra
