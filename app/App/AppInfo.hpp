#pragma once
#include <string>

namespace kovra::AppInfo {

// The version of the running program, compiled in: an update replaces only the executable, so the
// bundle settings beside it may name an older release.
std::string version();

} // namespace kovra::AppInfo
