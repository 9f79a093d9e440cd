// The application as a whole, started on the benchmarks' private Xvfb with a throwaway home
// (window/): from the start of its process to the first complete paint of its first screen (the
// unlock screen over a stored wallet, the welcome screen without one), and its resident memory
// once the unlock screen has settled; beside a bare Qt Widgets window of the same size, started
// and watched the same way. And what it costs while nothing happens (its share of a core and its
// wake-ups over 30 s) on the unlock screen and each main page, with its window active; the main
// pages over the local stand-in's seed wallet, so they hold what people see (balances, a portfolio
// with positions and the maturity card). And what its memory
// grows by over many moves between the main pages, past a first lap of them.
// scripts/bench builds the application (Release) with this program.
#include <chrono>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "BenchRow.hpp"

#if KOVRA_BENCH_WINDOW
#include <memory>

#include "ChildProcess.hpp"
#include "Seed.hpp"
#include "window/PrivateDesktop.hpp"
#include "window/WindowLaunch.hpp"
#endif

using namespace kovra::bench;

namespace {

enum class Program { application, bareWindow };
enum class Screen { unlock, welcome };
enum class IdleScreen { unlock, walletHome, portfolio, swap, releasePool, settings, support };

// The link that opens each screen past the unlock screen.
const std::map<IdleScreen, std::string> screenLinks = {
    {IdleScreen::walletHome, "kovra://wallet"},        {IdleScreen::portfolio, "kovra://vantri"},
    {IdleScreen::swap, "kovra://swap"},                {IdleScreen::releasePool, "kovra://release-pool"},
    {IdleScreen::settings, "kovra://settings"},        {IdleScreen::support, "kovra://vantri-support"},
};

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

// The application built beside this program, or another build of it named by KOVRA_BENCH_APP (one
// from before a change, to compare).
std::string application()
{
    const char* other = std::getenv("KOVRA_BENCH_APP");
    return other && *other ? other : KOVRA_BENCH_APP;
}

WindowLaunch launch(Program program, Screen screen)
{
    if (screen == Screen::unlock) prepareStoredWallet();
    const std::string path = program == Program::application ? application() : KOVRA_BENCH_BARE_WINDOW;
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

// The wake-ups of each idle measure, for the wake-ups row of its screen: the two rows of a screen
// share their launches.
std::map<IdleScreen, std::deque<double>>& wakeupsMeasured()
{
    static std::map<IdleScreen, std::deque<double>> measured;
    return measured;
}

// The local stand-in of the maker's services and its chains, started once for the run (it ends with
// the program), and the stand-in seed's wallet prepared in a data folder and keychain items of its
// own: the environment the application runs in beside them.
const std::vector<std::string>& seedWallet()
{
    static std::unique_ptr<ChildProcess> standin;
    static const std::vector<std::string> environment = [] {
        PrivateDesktop& desktop = PrivateDesktop::shared();
        const std::filesystem::path folder = desktop.home() / "standin";
        Pipe ready;
        standin = std::make_unique<ChildProcess>(ChildProcess::Options{
            .argv = {KOVRA_BENCH_STANDIN, "--dir", folder.string(), "--quiet"}, .output = ready.write});
        ready.closeWrite();
        const std::string line = readLine(ready.read, std::chrono::seconds(120));
        if (line.find("\"ready\":true") == std::string::npos) throw Unavailable("the local stand-in did not start");
        std::vector<std::string> lines = {"KOVRA_BUNDLE_SETTINGS=" + (folder / "bundle.json").string(),
                                          "KOVRA_USER_DATA_DIR=" + (desktop.home() / "seed-data").string(),
                                          "KOVRA_KEYCHAIN_SERVICE=kovra-bench-seed", "LANG=en_US.UTF-8"};
        std::vector<std::string> prepare = desktop.environment();
        prepare.insert(prepare.end(), lines.begin(), lines.end());
        ChildProcess seed({.argv = {KOVRA_BENCH_SEED_WALLET, "--data", (desktop.home() / "seed-data").string()},
                           .environment = prepare});
        if (seed.finish(std::chrono::seconds(120)) != 0) throw Unavailable("the stand-in's seed wallet could not be prepared");
        return lines;
    }();
    return environment;
}

// Types the seed wallet's password into the unlock screen of the window that has the focus, and
// waits for the landing page.
void unlockSeedWallet()
{
    runOnDesktop({"xdotool", "type", "--delay", "20", std::string(kovra::standin::Seed::load(KOVRA_STANDIN_SEED).demoWallet.password.reveal())});
    runOnDesktop({"xdotool", "key", "Return"});
    std::this_thread::sleep_for(std::chrono::seconds(6));
}

// Opens a page of the running application by its link, which a second start hands to it.
void openLink(const std::string& link)
{
    runOnDesktop({application(), link}, seedWallet());
}

IdleUse idleUse(IdleScreen screen)
{
    using namespace std::chrono_literals;
    const bool seeded = screen != IdleScreen::unlock;
    if (!seeded) prepareStoredWallet();
    const std::vector<std::string> environment = seeded ? seedWallet() : std::vector<std::string>{};
    // Unlocks, then opens the screen, which then loads its data from the stand-in.
    auto reach = [screen](int) {
        if (screen == IdleScreen::unlock) return;
        unlockSeedWallet();
        openLink(screenLinks.at(screen));
    };
    const IdleUse use = measureIdle({application()}, environment, reach, screen == IdleScreen::unlock ? 3s : 15s, 30s);
    wakeupsMeasured()[screen].push_back(use.wakeupsPerSecond);
    return use;
}

Side idleCore(IdleScreen screen)
{
    return [screen](std::size_t) { return 100 * idleUse(screen).coreShare; };
}

Side idleWakeups(IdleScreen screen)
{
    return [screen](std::size_t) {
        std::deque<double>& measured = wakeupsMeasured()[screen];
        if (measured.empty()) idleUse(screen);
        const double wakeups = measured.front();
        measured.pop_front();
        return wakeups;
    };
}

// What the application holds more after `navigations` moves between the main pages than after a
// first lap of them (which fills its caches and starts its services): a page left must give back
// what it took. Each page gets a moment to load from the stand-in before the next is opened.
Side navigationGrowth(int navigations)
{
    return [navigations](std::size_t) {
        static const std::vector<std::string> pages = [] {
            std::vector<std::string> links;
            for (const auto& [screen, link] : screenLinks) links.push_back(link);
            return links;
        }();
        auto visit = [](int index) {
            openLink(pages[static_cast<std::size_t>(index) % pages.size()]);
            std::this_thread::sleep_for(std::chrono::milliseconds(800));
        };
        double grown = 0;
        withWindow({application()}, seedWallet(), [&](int pid) {
            unlockSeedWallet();
            for (std::size_t i = 0; i < pages.size(); ++i) visit(static_cast<int>(i));
            std::this_thread::sleep_for(std::chrono::seconds(3));
            const double before = residentMiB(pid);
            for (int i = 0; i < navigations; ++i) visit(i);
            // Back on the page the first figure was read on: pages differ in what they hold.
            visit(static_cast<int>(pages.size()) - 1);
            std::this_thread::sleep_for(std::chrono::seconds(3));
            grown = residentMiB(pid) - before;
        });
        return grown;
    };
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
Side idleCore(IdleScreen) { return unavailable(); }
Side idleWakeups(IdleScreen) { return unavailable(); }
Side navigationGrowth(int) { return unavailable(); }

#endif

const Target paintTarget = Target::atMost(1.5).andOursAtMost(0.2, "< 200 ms");
// One launch a round, and a launch beside a busy machine's other work varies widely: nine rounds
// let a few slow ones move the median.
constexpr int paintRounds = 21;
const Target idleTarget = Target::oursAtMost(0.5, "≤ 0.5 %");

const Rows rows{
    {.name = "first paint: unlock screen",
     .ours = firstPaint(Program::application, Screen::unlock),
     .reference = "bare Qt window",
     .theirs = firstPaint(Program::bareWindow, Screen::unlock),
     .target = paintTarget,
     .minRounds = paintRounds},
    {.name = "first paint: welcome screen",
     .ours = firstPaint(Program::application, Screen::welcome),
     .reference = "bare Qt window",
     .theirs = firstPaint(Program::bareWindow, Screen::welcome),
     .target = paintTarget,
     .minRounds = paintRounds},
    {.name = "idle memory at the unlock screen",
     .ours = idleMemory(Program::application),
     .reference = "bare Qt window",
     .theirs = idleMemory(Program::bareWindow),
     .target = Target::oursAtMost(64, "≤ 64 MiB"),
     .unit = "MiB"},
    {.name = "idle CPU 30 s: unlock screen",
     .ours = idleCore(IdleScreen::unlock),
     .target = idleTarget,
     .unit = "% core"},
    {.name = "idle wake-ups 30 s: unlock screen", .ours = idleWakeups(IdleScreen::unlock), .unit = "/s"},
    {.name = "idle CPU 30 s: wallet home",
     .ours = idleCore(IdleScreen::walletHome),
     .target = idleTarget,
     .unit = "% core"},
    {.name = "idle wake-ups 30 s: wallet home", .ours = idleWakeups(IdleScreen::walletHome), .unit = "/s"},
    {.name = "idle CPU 30 s: portfolio page",
     .ours = idleCore(IdleScreen::portfolio),
     .target = idleTarget,
     .unit = "% core"},
    {.name = "idle wake-ups 30 s: portfolio page", .ours = idleWakeups(IdleScreen::portfolio), .unit = "/s"},
    {.name = "idle CPU 30 s: swap page", .ours = idleCore(IdleScreen::swap), .target = idleTarget, .unit = "% core"},
    {.name = "idle wake-ups 30 s: swap page", .ours = idleWakeups(IdleScreen::swap), .unit = "/s"},
    {.name = "idle CPU 30 s: release pool", .ours = idleCore(IdleScreen::releasePool), .target = idleTarget, .unit = "% core"},
    {.name = "idle wake-ups 30 s: release pool", .ours = idleWakeups(IdleScreen::releasePool), .unit = "/s"},
    {.name = "idle CPU 30 s: settings", .ours = idleCore(IdleScreen::settings), .target = idleTarget, .unit = "% core"},
    {.name = "idle wake-ups 30 s: settings", .ours = idleWakeups(IdleScreen::settings), .unit = "/s"},
    {.name = "idle CPU 30 s: support", .ours = idleCore(IdleScreen::support), .target = idleTarget, .unit = "% core"},
    {.name = "idle wake-ups 30 s: support", .ours = idleWakeups(IdleScreen::support), .unit = "/s"},
    {.name = "memory after 100 navigations, past a first lap of the main pages",
     .ours = navigationGrowth(100),
     .target = Target::oursAtMost(1, "≤ 1 MiB more"),
     .unit = "MiB",
     .maxRounds = 3},
};

} // namespace
