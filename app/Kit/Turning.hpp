#pragma once
// The turn of a refresh symbol or a spinner: 0 to 360 degrees in 0.9 s, again and again once
// started. Each angle goes to `turned`; the animation belongs to `owner` and waits for start().
#include <functional>

class QObject;
class QVariantAnimation;

namespace kovra {

QVariantAnimation* turning(QObject* owner, std::function<void(double)> turned);

} // namespace kovra
