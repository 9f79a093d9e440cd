/*
 * Resolves per-user folders from environment variables, falling back to a path under the home
 * folder, which itself falls back to the password database and finally to the root.
 */
#include "Storage/PlatformPaths.hpp"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace kovra::PlatformPaths {

namespace {

std::filesystem::path xdgFolder(const char* variable, const char* fallbackUnderHome)
{
    // An unset, empty or relative value is passed over: XDG_CONFIG_HOME=conf gives .config under
    // home.
    if (const char* value = std::getenv(variable); value && value[0] == '/') return value;
    return home() / fallbackUnderHome;
}

} // namespace

std::filesystem::path home()
{
    if (const char* value = std::getenv("HOME"); value && value[0] != '\0') return value;
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) return entry->pw_dir;
    return "/";
}

std::filesystem::path userFolder(UserFolder folder)
{
    switch (folder) {
    case UserFolder::applicationSupport: return xdgFolder("XDG_CONFIG_HOME", ".config");
    case UserFolder::logs: return xdgFolder("XDG_STATE_HOME", ".local/state");
    }
    return home();
}

} // namespace kovra::PlatformPaths
