#pragma once
// The one place where the folders the earlier macOS application used are mapped to their
// Linux (XDG) counterparts. File names inside them never change.
#include <filesystem>

namespace kovra::PlatformPaths {

enum class UserFolder {
    applicationSupport, // ~/Library/Application Support  → $XDG_CONFIG_HOME (~/.config)
    logs,               // ~/Library/Logs                 → $XDG_STATE_HOME (~/.local/state)
};

// The current user's home folder: $HOME, else the password database's entry.
std::filesystem::path home();

// The Linux place of a macOS per-user folder; an XDG variable is honoured only when it
// holds an absolute path, as the XDG base-directory rules say.
std::filesystem::path userFolder(UserFolder folder);

} // namespace kovra::PlatformPaths
