/*
 * Moves the zoom by one step and clamps it: in(2.95) gives 3.0.
 */
#include "App/Zoom.hpp"

#include <algorithm>

namespace kovra::Zoom {

double in(double zoom)
{
    return std::min(largest, zoom + step);
}

double out(double zoom)
{
    return std::max(smallest, zoom - step);
}

} // namespace kovra::Zoom
