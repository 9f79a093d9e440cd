#include "App/AppInfo.hpp"

namespace kovra::AppInfo {

std::string version()
{
    // The bundle settings file (config/bundle.json) is not read yet; until it is, every build
    // reports itself as a development build.
    return "dev";
}

} // namespace kovra::AppInfo
