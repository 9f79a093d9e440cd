#pragma once
// Steps of the content zoom behind the View menu. The steps are plain binary additions, never
// rounded, so values such as 1.2000000000000002 occur; only the two bounds are exact.
namespace kovra::Zoom {

inline constexpr double initial = 1.0;
inline constexpr double step = 0.1;
inline constexpr double smallest = 0.3;
inline constexpr double largest = 3.0;

double in(double zoom);
double out(double zoom);

} // namespace kovra::Zoom
