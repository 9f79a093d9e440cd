#include "App/AppInfo.hpp"

#include "Base/BundleSettings.hpp"

namespace kovra::AppInfo {

std::string version()
{
    return BundleSettings::string("version").value_or("dev");
}

} // namespace kovra::AppInfo
