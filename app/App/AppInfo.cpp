/*
 * Turns KOVRA_VERSION, which the build must define, into a string for callers.
 */
#include "App/AppInfo.hpp"

namespace kovra::AppInfo {

std::string version()
{
    return KOVRA_VERSION;
}

} // namespace kovra::AppInfo
