#include "Kit/Motion.hpp"

namespace kovra::Motion {

namespace {

// Main thread only, like every widget that reads it.
bool on = true;

} // namespace

void setAnimated(bool animated)
{
    on = animated;
}

bool animated()
{
    return on;
}

} // namespace kovra::Motion
