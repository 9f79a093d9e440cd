#include "WindowLaunch.hpp"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>

#include "BenchRow.hpp"
#include "ChildProcess.hpp"
#include "PaintWatch.hpp"
#include "PrivateDesktop.hpp"

namespace kovra::bench {

namespace {

// Longer than any pause between a placeholder frame and the screen that replaces it, shorter
// than a text cursor's blink period plus the first blink (which is a small change anyway).
constexpr std::chrono::milliseconds quiet{1000};
constexpr std::chrono::seconds timeout{20};

PaintWatch& watch()
{
    static PaintWatch shared(PrivateDesktop::shared().display());
    return shared;
}

// VmRSS of /proc/PID/status, which stays readable when the program forbids dumps and tracing.
double residentMiB(pid_t pid)
{
    std::unique_ptr<std::FILE, decltype(&std::fclose)> status(
        std::fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r"), &std::fclose);
    char line[256];
    while (status && std::fgets(line, sizeof line, status.get())) {
        if (std::strncmp(line, "VmRSS:", 6) != 0) continue;
        const char* digits = line + 6;
        while (*digits == ' ' || *digits == '\t') ++digits;
        long kibibytes = 0;
        if (std::from_chars(digits, line + std::strlen(line), kibibytes).ec == std::errc()) return kibibytes / 1024.0;
    }
    throw Unavailable("cannot read the program's memory");
}

} // namespace

WindowLaunch launchWindow(const std::vector<std::string>& argv, const std::vector<std::string>& environment)
{
    PrivateDesktop& desktop = PrivateDesktop::shared();
    std::vector<std::string> lines = desktop.environment();
    for (const std::string& line : environment) {
        const std::string name = line.substr(0, line.find('=') + 1);
        std::erase_if(lines, [&](const std::string& present) { return present.starts_with(name); });
        lines.push_back(line);
    }
    lines.push_back("QT_QPA_PLATFORM=xcb");

    PaintWatch& paints = watch();
    paints.reset();
    const auto start = PaintWatch::Clock::now();
    ChildProcess program({.argv = argv, .environment = lines});
    const PaintWatch::Settled settled = paints.waitUntilSettled(quiet, timeout, [&] { return program.running(); });
    WindowLaunch launch;
    launch.firstPaint = std::chrono::duration<double>(settled.complete - start).count();
    launch.residentMiB = residentMiB(program.pid());
    launch.width = settled.width;
    launch.height = settled.height;
    program.stop(std::chrono::seconds(5));
    return launch;
}

} // namespace kovra::bench
