// The application as a whole, started on the benchmarks' private Xvfb with a throwaway home
// (window/): from the start of its process to the first complete paint of its first screen (the
// unlock screen over a stored wallet, the welcome screen without one), and its resident memory
// once the unlock screen has settled; beside a bare Qt Widgets window of the same size, started
// and watched the same way. scripts/bench builds the application (Release) with this program.
#include <filesystem>
#include <string>
#include <vector>

#include "BenchRow.hpp"

#if KOVRA_BENCH_WINDOW
#include "ChildProcess.hpp"
#include "window/PrivateDesktop.hpp"
#include "window/WindowLaunch.hpp"
#endif

using namespace kovra::bench;

namespace {

enum class Program { application, bareWindow };
enum class Screen { unlock, welcome };

#if KOVRA_BENCH_WINDOW

// The stored wallet lives in the desktop's default data folder and the keyring's default items;
// the welcome screen's runs get a configuration folder and keychain items of their own, with no
// wallet in either (the keyring's items are not per folder).
std::vector<std::string> environmentFor(Screen screen)
{
    if (screen == Screen::unlock) return {};
    return {"XDG_CONFIG_HOME=" + (PrivateDesktop::shared().home() / "welcome-config").string(),
            "KOVRA_KEYCHAIN_SERVICE=kovra-bench-welcome"};
}

void prepareStoredWallet()
{
    static const std::string failure = [] {
        PrivateDesktop& desktop = PrivateDesktop::shared();
        const std::filesystem::path folder = desktop.home() / ".config" / "kovra-desktop";
        ChildProcess prepare({.argv = {KOVRA_BENCH_WALLET, folder.string()}, .environment = desktop.environment()});
        return prepare.finish(std::chrono::seconds(60)) == 0 ? std::string() : "the stored wallet could not be prepared";
    }();
    require(failure.empty(), failure);
}

WindowLaunch launch(Program program, Screen screen)
{
    if (screen == Screen::unlock) prepareStoredWallet();
    const std::string path = program == Program::application ? KOVRA_BENCH_APP : KOVRA_BENCH_BARE_WINDOW;
    WindowLaunch launched = launchWindow({path}, environmentFor(screen));
    static bool noted = false;
    if (!noted && program == Program::application) {
        noted = true;
        note("window rows: Xvfb " + PrivateDesktop::shared().display() + ", application window "
             + std::to_string(launched.width) + "×" + std::to_string(launched.height)
             + "; complete paint: the first frame (read back through X DAMAGE) from which the window "
               "shows what it shows once settled (1 s without a change but small parts that keep moving, "
               "such as a blinking cursor or the turning logo)");
    }
    return launched;
}

Side firstPaint(Program program, Screen screen)
{
    return [program, screen](std::size_t count) {
        double seconds = 0;
        for (std::size_t i = 0; i < count; ++i) seconds += launch(program, screen).firstPaint;
        return seconds;
    };
}

Side idleMemory(Program program)
{
    return [program](std::size_t) { return launch(program, Screen::unlock).residentMiB; };
}

#else

Side unavailable()
{
    return [](std::size_t) -> double {
        throw Unavailable("built without libxcb-damage0-dev, libxcb-shm0-dev or the application "
                          "(scripts/bench installs the libraries and builds the application)");
    };
}

Side firstPaint(Program, Screen) { return unavailable(); }
Side idleMemory(Program) { return unavailable(); }

#endif

const Target paintTarget = Target::atMost(1.5).andOursAtMost(0.2, "< 200 ms");

const Rows rows{
    {.name = "first paint: unlock screen",
     .ours = firstPaint(Program::application, Screen::unlock),
     .reference = "bare Qt window",
     .theirs = firstPaint(Program::bareWindow, Screen::unlock),
     .target = paintTarget},
    {.name = "first paint: welcome screen",
     .ours = firstPaint(Program::application, Screen::welcome),
     .reference = "bare Qt window",
     .theirs = firstPaint(Program::bareWindow, Screen::welcome),
     .target = paintTarget},
    {.name = "idle memory at the unlock screen",
     .ours = idleMemory(Program::application),
     .reference = "bare Qt window",
     .theirs = idleMemory(Program::bareWindow),
     .target = Target::oursAtMost(64, "≤ 64 MiB"),
     .unit = "MiB"},
};

} // namespace
