#include "PrivateDesktop.hpp"

#include <unistd.h>

#include <cstdlib>

#include "BenchRow.hpp"

namespace kovra::bench {

namespace {

constexpr std::chrono::seconds startTimeout{10};

// The desktop's own programs end with this process however it ends (the display server, given
// SIGTERM, removes its socket and lock).
std::vector<std::string> endingWithUs(std::vector<std::string> argv)
{
    argv.insert(argv.begin(), {"setpriv", "--pdeathsig", "TERM"});
    return argv;
}

// The first line the program writes on its standard output.
std::string firstLine(ChildProcess::Options options, std::unique_ptr<ChildProcess>& started)
{
    Pipe output;
    options.output = output.write;
    started = std::make_unique<ChildProcess>(options);
    output.closeWrite();
    return readLine(output.read, startTimeout);
}

} // namespace

PrivateDesktop& PrivateDesktop::shared()
{
    static std::unique_ptr<PrivateDesktop> desktop;
    static std::string failure;
    if (!desktop && failure.empty()) {
        try {
            desktop.reset(new PrivateDesktop);
        } catch (const Unavailable& error) {
            failure = error.what();
        }
    }
    if (!desktop) throw Unavailable(failure);
    return *desktop;
}

PrivateDesktop::PrivateDesktop()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "kovra-bench-desktop-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw Unavailable("no temporary folder");
    scratch_ = pattern;
    try {
        start();
    } catch (...) {
        end();
        throw;
    }
}

void PrivateDesktop::start()
{
    home_ = scratch_ / "home";
    const std::filesystem::path runtime = scratch_ / "runtime";
    for (const char* folder : {".config", ".local/share", ".local/state", ".cache"})
        std::filesystem::create_directories(home_ / folder);
    std::filesystem::create_directory(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);

    const char* path = std::getenv("PATH");
    environment_ = {"PATH=" + std::string(path ? path : "/usr/bin:/bin"),
                    "HOME=" + home_.string(),
                    "XDG_CONFIG_HOME=" + (home_ / ".config").string(),
                    "XDG_DATA_HOME=" + (home_ / ".local/share").string(),
                    "XDG_STATE_HOME=" + (home_ / ".local/state").string(),
                    "XDG_CACHE_HOME=" + (home_ / ".cache").string(),
                    "XDG_RUNTIME_DIR=" + runtime.string(),
                    "LANG=C.UTF-8"};

    // Xvfb picks the first free display number and writes it on the descriptor it is given.
    const std::string number =
        firstLine({.argv = endingWithUs({"Xvfb", "-displayfd", "1", "-screen", "0", "1920x1200x24", "-nolisten", "tcp", "-noreset"})},
                  server_);
    if (number.empty()) throw Unavailable("Xvfb did not start");
    display_ = ":" + number;

    const std::string bus =
        firstLine({.argv = endingWithUs({"dbus-daemon", "--session", "--nofork", "--print-address=1"}), .environment = environment_},
                  bus_);
    if (bus.empty()) throw Unavailable("dbus-daemon did not start");
    environment_.push_back("DBUS_SESSION_BUS_ADDRESS=" + bus);
    environment_.push_back("DISPLAY=" + display_);

    // A throwaway keyring, unlocked with a password read from its standard input.
    Pipe password;
    const std::string text = "kovra-bench-keyring";
    if (::write(password.write, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        throw Unavailable("cannot hand the keyring its password");
    password.closeWrite();
    keyring_ = std::make_unique<ChildProcess>(ChildProcess::Options{
        .argv = endingWithUs({"gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"}),
        .environment = environment_,
        .input = password.read});
}

PrivateDesktop::~PrivateDesktop()
{
    end();
}

void PrivateDesktop::end()
{
    // The keyring and the bus first; the display server removes its socket and lock on SIGTERM.
    for (auto* process : {&keyring_, &bus_, &server_})
        process->reset();
    std::error_code ignored;
    std::filesystem::remove_all(scratch_, ignored);
}

} // namespace kovra::bench
