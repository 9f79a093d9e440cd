#include "WindowLaunch.hpp"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <thread>

#include <unistd.h>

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

} // namespace

// VmRSS of /proc/PID/status, which stays readable when the program forbids dumps and tracing.
double residentMiB(int pid)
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

namespace {

// The desktop's environment with `environment`'s lines added or in place of its own.
std::vector<std::string> environmentWith(const std::vector<std::string>& environment)
{
    std::vector<std::string> lines = PrivateDesktop::shared().environment();
    for (const std::string& line : environment) {
        const std::string name = line.substr(0, line.find('=') + 1);
        std::erase_if(lines, [&](const std::string& present) { return present.starts_with(name); });
        lines.push_back(line);
    }
    return lines;
}

struct Use {
    double cpuSeconds = 0;
    std::map<std::string, long long> switches; // by thread id
};

// The CPU time of every thread so far (utime and stime of /proc/PID/stat), and the context switches
// of each thread alive now (its own counts in /proc/PID/task/TID/status).
Use use(pid_t pid)
{
    const std::filesystem::path process = "/proc/" + std::to_string(pid);
    std::ifstream stat(process / "stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t name = text.rfind(')');
    if (name == std::string::npos) throw Unavailable("cannot read the program's CPU time");
    std::istringstream fields(text.substr(name + 1));
    std::string field;
    unsigned long long ticks = 0;
    // After the name: the state is the 3rd field, utime and stime the 14th and 15th.
    for (int index = 3; index <= 15 && fields >> field; ++index)
        if (index >= 14) ticks += std::stoull(field);
    Use use;
    use.cpuSeconds = static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator(process / "task", error)) {
        std::ifstream status(task.path() / "status");
        std::string line;
        while (std::getline(status, line)) {
            if (!line.starts_with("voluntary_ctxt_switches:") && !line.starts_with("nonvoluntary_ctxt_switches:")) continue;
            use.switches[task.path().filename().string()] += std::stoll(line.substr(line.find(':') + 1));
        }
    }
    return use;
}

} // namespace

void runOnDesktop(const std::vector<std::string>& argv, const std::vector<std::string>& environment)
{
    ChildProcess program({.argv = argv, .environment = environmentWith(environment)});
    if (program.finish(std::chrono::seconds(20)) != 0) throw Unavailable(argv.front() + " failed");
}

void withWindow(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                const std::function<void(int pid)>& use)
{
    std::vector<std::string> lines = environmentWith(environment);
    lines.push_back("QT_QPA_PLATFORM=xcb");
    PaintWatch& paints = watch();
    paints.reset();
    ChildProcess program({.argv = argv, .environment = lines});
    paints.waitUntilSettled(quiet, timeout, [&] { return program.running(); });
    // No window manager on the desktop: the program's window gets the focus from us.
    runOnDesktop({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(program.pid()), "windowfocus"}, environment);
    use(program.pid());
    if (!program.running()) throw Unavailable("the program ended while it was watched");
    program.stop(std::chrono::seconds(5));
}

IdleUse measureIdle(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                    const std::function<void(int pid)>& reach, std::chrono::milliseconds settle,
                    std::chrono::milliseconds span)
{
    IdleUse idle;
    withWindow(argv, environment, [&](int pid) {
        reach(pid);
        std::this_thread::sleep_for(settle);
        const Use before = use(pid);
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(span);
        const Use after = use(pid);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Threads that came or went meanwhile (pool workers) are left out: their counts cannot be paired.
        long long switches = 0;
        for (const auto& [thread, count] : after.switches)
            if (auto earlier = before.switches.find(thread); earlier != before.switches.end()) switches += count - earlier->second;
        idle = {.coreShare = (after.cpuSeconds - before.cpuSeconds) / seconds,
                .wakeupsPerSecond = static_cast<double>(switches) / seconds};
    });
    return idle;
}

WindowLaunch launchWindow(const std::vector<std::string>& argv, const std::vector<std::string>& environment)
{
    std::vector<std::string> lines = environmentWith(environment);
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
