/*
 * Keeps a background update check registered with the user's session, either as a systemd service
 * and timer or as an autostart entry. A launch calls initialize, which reads a stored marker to
 * tell a first launch from a later one and hands over to setEnabled. That writes or removes the
 * files and, when a unit text changed, has reload pass the change to systemctl as a chain of
 * asynchronous steps. Paths, process facts and the systemctl call come in through Environment, so
 * the other steps share no state beyond the files themselves.
 */
#include "App/LaunchAtLogin.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>

#include "Storage/AtomicFile.hpp"
#include "Storage/ElectronStoreFile.hpp"
#include "Storage/LegacyStorage.hpp"
#include "Storage/PlatformPaths.hpp"

namespace kovra {
namespace {

// The cast matters where char is signed: the UTF-8 bytes of "é" (0xC3 0xA9) would be negative
// there and count as below 0x20.
bool hasControlCharacter(std::string_view text)
{
    for (char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return true;
    return false;
}

std::optional<std::string> readText(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    // An empty file sets the fail bit on the output stream, not on the input, so it gives an empty
    // string rather than no value.
    text << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return text.str();
}

// Writes only a changed text; gives whether it wrote.
bool writeWhenChanged(const std::filesystem::path& file, const std::string& text)
{
    // A missing or unreadable file gives no text and so counts as changed.
    auto current = readText(file);
    if (current && *current == text) return false;
    AtomicFile::write(file, text, 0644);
    return true;
}

// Names both the file on disk and the unit given to systemctl; the two must stay equal.
std::string timerName() { return std::string(LaunchAtLogin::label) + ".timer"; }

} // namespace

LaunchAtLogin::Environment LaunchAtLogin::Environment::current()
{
    Environment environment;
    environment.configFolder = PlatformPaths::userFolder(PlatformPaths::UserFolder::applicationSupport);
    environment.dataFolder = LegacyStorage::dataFolder();
    // Without an application object the executable stays unset, and setEnabled(true) then writes
    // nothing.
    if (auto* app = QCoreApplication::instance()) {
        QString path = QCoreApplication::applicationFilePath();
        if (!path.isEmpty()) environment.executable = path.toStdString();
        environment.backgroundRun = app->arguments().contains(QStringLiteral("--background-run"));
    }
    // The user manager listens on this socket for as long as it runs.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::error_code ignored;
    environment.userManagerRuns = runtime && *runtime
        && std::filesystem::exists(std::filesystem::path(runtime) / "systemd" / "private", ignored);
    // Returns before systemctl ends. The continuation runs on each way out, even when the program
    // is not found, so a chain of calls does not stall.
    environment.systemctl = [](const QStringList& arguments, std::function<void()> then) {
        QString program = QStandardPaths::findExecutable(QStringLiteral("systemctl"));
        if (program.isEmpty()) {
            if (then) then();
            return;
        }
        auto* process = new QProcess;
        process->setStandardOutputFile(QProcess::nullDevice());
        process->setStandardErrorFile(QProcess::nullDevice());
        QObject::connect(process, &QProcess::finished, process, [process, then](int, QProcess::ExitStatus) {
            process->deleteLater();
            if (then) then();
        });
        QObject::connect(process, &QProcess::errorOccurred, process, [process, then](QProcess::ProcessError error) {
            // Other errors, such as a crash, are still followed by finished. Acting on them here
            // as well would run the continuation twice.
            if (error != QProcess::FailedToStart) return;
            process->deleteLater();
            if (then) then();
        });
        process->start(program, arguments);
    };
    return environment;
}

bool LaunchAtLogin::isSupported()
{
    const char* custom = std::getenv("KOVRA_USER_DATA_DIR");
    return !custom || !*custom;
}

std::filesystem::path LaunchAtLogin::serviceFile(const Environment& environment)
{
    return environment.configFolder / "systemd" / "user" / (std::string(label) + ".service");
}

std::filesystem::path LaunchAtLogin::timerFile(const Environment& environment)
{
    return environment.configFolder / "systemd" / "user" / timerName();
}

std::filesystem::path LaunchAtLogin::autostartFile(const Environment& environment)
{
    return environment.configFolder / "autostart" / (std::string(label) + ".desktop");
}

// The service file does not count: without its timer nothing starts it at login.
bool LaunchAtLogin::agentFileExists(const Environment& environment)
{
    std::error_code ignored;
    return std::filesystem::exists(timerFile(environment), ignored)
        || std::filesystem::exists(autostartFile(environment), ignored);
}

// For /opt/a$b%c the path becomes "/opt/a$b%%c" and argv[0] becomes "/opt/a$$b%%c"; systemd turns
// both back into the real path.
std::optional<std::string> LaunchAtLogin::serviceUnit(std::string_view executable)
{
    if (executable.empty() || executable.front() != '/' || hasControlCharacter(executable)) return std::nullopt;
    // systemd takes the program's path as it stands (only "%" specifiers), but expands "$" in
    // the arguments, argv[0] included: "@" gives argv[0] separately, with "$" escaped as "$$".
    std::string path = "\"";
    std::string name = "\"";
    for (char c : executable) {
        if (c == '"' || c == '\'' || c == '\\') return std::nullopt;
        const char* escaped = c == '%' ? "%%" : nullptr; // specifier
        path += escaped ? escaped : std::string(1, c);
        name += escaped ? escaped : c == '$' ? "$$" : std::string(1, c);
    }
    path += '"';
    name += '"';
    return "[Unit]\n"
           "Description=Kovra background update check\n"
           "\n"
           "[Service]\n"
           "Type=exec\n"
           "ExecStart=@"
        + path + " " + name + " --background-run\n";
}

std::string LaunchAtLogin::timerUnit()
{
    // No Unit= line is needed because a timer starts the service of the same name, so both files
    // must keep the shared label. OnActiveSec=0 fires as soon as the timer starts; OnUnitActiveSec
    // then counts from the service's last start.
    return "[Unit]\n"
           "Description=Kovra background update check at login and every 300 seconds\n"
           "\n"
           "[Timer]\n"
           "OnActiveSec=0\n"
           "OnUnitActiveSec=300\n"
           "AccuracySec=1s\n"
           "\n"
           "[Install]\n"
           "WantedBy=timers.target\n";
}

std::optional<std::string> LaunchAtLogin::autostartEntry(std::string_view executable)
{
    if (executable.empty() || executable.front() != '/' || hasControlCharacter(executable)) return std::nullopt;
    // Quoted argument rules of the Exec key, then the escapes of a string value ("\\" for "\").
    std::string quoted = "\"";
    for (char c : executable) {
        // Two layers are undone in turn by the reader. A backslash is written as four: the string
        // value rules make them two, the quoting rules one. A "$" is written as \\$, read as \$
        // and then as "$".
        switch (c) {
        case '"': quoted += "\\\\\""; break;
        case '`': quoted += "\\\\`"; break;
        case '$': quoted += "\\\\$"; break;
        case '\\': quoted += "\\\\\\\\"; break;
        case '%': quoted += "%%"; break;
        default: quoted += c;
        }
    }
    quoted += '"';
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Kovra background update check\n"
           "Exec="
        + quoted
        + " --background-run\n"
          "NoDisplay=true\n"
          "X-GNOME-Autostart-enabled=true\n";
}

void LaunchAtLogin::initialize(const Environment& environment)
{
    if (!isSupported()) return;
    std::optional<ElectronStoreFile> marker;
    try {
        marker.emplace(environment.dataFolder / std::string(LegacyStorage::launchAtLoginFileName));
    } catch (const std::exception&) {
        return; // an unreadable marker is left as it is
    }
    auto initialized = marker->value("initialized");
    if (initialized && initialized->boolean() == true) {
        // Refreshes the files, for example after the program moved and its path changed. If the
        // user deleted them, the item stays off.
        if (agentFileExists(environment)) setEnabled(true, environment);
        return;
    }
    setEnabled(true, environment);
    try {
        // Stored after switching on, so a launch that ends in between tries again. If saving
        // fails, the next launch repeats the switch-on, which leaves equal files alone.
        marker->set("initialized", Json(true));
        marker->save();
    } catch (const std::exception&) {
    }
}

void LaunchAtLogin::setEnabled(bool enabled, const Environment& environment)
{
    if (!isSupported()) return;
    if (!enabled) {
        std::error_code ignored;
        // Must be asked before the removals below, which would make the answer false.
        bool existed = agentFileExists(environment);
        std::filesystem::remove(autostartFile(environment), ignored);
        // Stops here when neither file was there. If just the autostart entry existed, the service
        // file is still cleaned up.
        if (!std::filesystem::remove(timerFile(environment), ignored) && !existed) return;
        std::filesystem::remove(serviceFile(environment), ignored);
        if (environment.userManagerRuns) reload(false, environment);
        return;
    }
    if (!environment.executable) return;
    auto service = serviceUnit(*environment.executable);
    if (environment.userManagerRuns && service) {
        bool changed = writeWhenChanged(serviceFile(environment), *service);
        // The write stands left of the "||" on purpose: the other way round, a changed service
        // would skip writing the timer.
        changed = writeWhenChanged(timerFile(environment), timerUnit()) || changed;
        if (changed) reload(true, environment);
        return;
    }
    // No user manager, or a path the unit format cannot hold: the desktop's autostart.
    if (auto entry = autostartEntry(*environment.executable)) writeWhenChanged(autostartFile(environment), *entry);
}

void LaunchAtLogin::reload(bool enabled, const Environment& environment)
{
    // A background run may update the files but leaves the running units alone.
    if (environment.backgroundRun || !environment.systemctl) return;
    // Copied into the callbacks, because the caller's environment may be gone when the processes
    // end.
    auto systemctl = environment.systemctl;
    QString timer = QString::fromStdString(timerName());
    // Stops the old timer, makes the manager read the files again, then starts the new timer if
    // wanted. Exit codes are not looked at, so a failing "disable" on first use does not break the
    // chain.
    systemctl({QStringLiteral("--user"), QStringLiteral("disable"), QStringLiteral("--now"), timer},
              [systemctl, timer, enabled] {
                  systemctl({QStringLiteral("--user"), QStringLiteral("daemon-reload")}, [systemctl, timer, enabled] {
                      if (enabled)
                          systemctl({QStringLiteral("--user"), QStringLiteral("enable"), QStringLiteral("--now"), timer},
                                    {});
                  });
              });
}

} // namespace kovra
