#pragma once
// The login item: a per-user systemd timer that starts "kovra --background-run" at login and
// every 300 seconds (one update check, then quit), or an XDG autostart entry (login only) where no
// user service manager runs. Switched on by the first launch, brought up to date at every later
// launch while its file exists; there is no user setting. Every failure is silent.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <QStringList>

namespace kovra {

class LaunchAtLogin {
public:
    static constexpr std::string_view label = "com.vantri.kovra-desktop.login";

    // Where and how it works; current() describes this process and user.
    struct Environment {
        std::filesystem::path configFolder; // $XDG_CONFIG_HOME: holds systemd/user and autostart
        std::filesystem::path dataFolder;
        std::optional<std::string> executable;
        bool backgroundRun = false;  // this process was started with "--background-run"
        bool userManagerRuns = true; // a systemd user manager serves this user
        // Runs systemctl with exactly these arguments (never through a shell), then `then`.
        std::function<void(const QStringList& arguments, std::function<void()> then)> systemctl;

        static Environment current();
    };

    // False with a custom data folder (KOVRA_USER_DATA_DIR set and not empty).
    static bool isSupported();

    static void initialize(const Environment& environment);
    static void setEnabled(bool enabled, const Environment& environment);
    // The switch the launch consults: the timer unit or the autostart entry exists.
    static bool agentFileExists(const Environment& environment);

    static std::filesystem::path serviceFile(const Environment& environment);
    static std::filesystem::path timerFile(const Environment& environment);
    static std::filesystem::path autostartFile(const Environment& environment);

    // The unit texts; none when the path cannot be written safely into a unit file (not absolute,
    // a control character such as a line break, or a quotation mark, apostrophe or backslash,
    // which systemd refuses in an executable name).
    static std::optional<std::string> serviceUnit(std::string_view executable);
    static std::string timerUnit();
    // The autostart entry; none for a path that is not absolute or holds a control character.
    static std::optional<std::string> autostartEntry(std::string_view executable);

private:
    static void reload(bool enabled, const Environment& environment);
};

} // namespace kovra
