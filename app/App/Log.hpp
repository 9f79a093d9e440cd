#pragma once
// The append-only log file: one line per event, "[2025-01-31T08:15:00Z] [native 2.3.0] message".
// There are no levels, and nothing reads the log back. Never pass a secret: SecretString does not
// convert to a string_view, so it cannot end up here by accident.
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "Base/Clock.hpp"

namespace kovra {

class Logger {
public:
    using VersionSource = std::function<std::string()>;

    // Creates the file's folder (a failure is ignored); the file itself on the first line.
    Logger(std::filesystem::path file, const Clock& clock, VersionSource version);

    // Appends one line. Every failure is swallowed: the line is then lost.
    void info(std::string_view message) noexcept;

    const std::filesystem::path& file() const noexcept { return file_; }

    static std::string line(std::string_view message, Clock::WallTime time, std::string_view version);

private:
    std::filesystem::path file_;
    const Clock& clock_;
    VersionSource version_;
    std::mutex mutex_; // callers on several threads must not interleave their lines
};

namespace Log {

// $XDG_STATE_HOME/kovra-desktop/native.log (by default ~/.local/state/…); independent of the
// data folder.
std::filesystem::path url();

// The file this process logs to: url() as it was on first use.
const std::filesystem::path& file();

// Logs to file() with the system clock and AppInfo::version().
void info(std::string_view message) noexcept;

} // namespace Log
} // namespace kovra
