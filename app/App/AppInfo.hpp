#pragma once
#include <string>

namespace kovra::AppInfo {

// The application's version as the bundle settings give it, or "dev" when they carry none.
std::string version();

} // namespace kovra::AppInfo
