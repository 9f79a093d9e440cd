#include "Kit/DurationText.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace kovra::DurationText {

QString countdown(double seconds)
{
    // Only a damaged rate-limit record holds more; it reads as the largest whole count.
    constexpr double limit = 9.0e15;
    double up = std::ceil(std::isnan(seconds) ? 0 : std::min(std::max(seconds, 0.0), limit));
    auto t = static_cast<int64_t>(up);
    if (t < 60) return QString::number(t) + QStringLiteral("s");
    return QString::number(t / 60) + QStringLiteral("m ") + QString::number(t % 60) + QStringLiteral("s");
}

} // namespace kovra::DurationText
