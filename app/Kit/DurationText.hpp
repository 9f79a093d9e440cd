#pragma once
// The text of a wait that counts down (a lockout after wrong passwords), shared by the unlock
// screen and the reveal pages. QtCore only.
#include <QString>

namespace kovra::DurationText {

// Whole seconds rounded up: "59s", "1m 40s", "60m 0s".
QString countdown(double seconds);

} // namespace kovra::DurationText
