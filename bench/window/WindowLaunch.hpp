#pragma once
// One start of a windowed program on the benchmarks' private desktop (PrivateDesktop.hpp),
// watched until its window has settled (PaintWatch.hpp), then ended.
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace kovra::bench {

struct WindowLaunch {
    double firstPaint = 0;  // seconds from the start to the first complete paint
    double residentMiB = 0; // its resident memory once the window has settled
    int width = 0, height = 0;
};

// Starts `argv` with the desktop's environment and `environment` (NAME=value lines that add to
// it or replace its lines). Throws Unavailable.
WindowLaunch launchWindow(const std::vector<std::string>& argv, const std::vector<std::string>& environment = {});

// What a program costs while nothing happens: its share of one core and how often its threads were
// switched out (woken, or preempted), per second.
struct IdleUse {
    double coreShare = 0; // 0.01 = 1 % of a core
    double wakeupsPerSecond = 0;
};

// Starts `argv` as launchWindow does, waits until its window has settled, gives it the keyboard
// focus (the window is then active, as when someone looks at it), runs `reach(pid)` (input that
// leads to the screen to measure) and waits `settle`; then measures it over `span`.
IdleUse measureIdle(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                    const std::function<void(int pid)>& reach, std::chrono::milliseconds settle,
                    std::chrono::milliseconds span);

// Starts `argv` as launchWindow does, waits until its window has settled, gives it the keyboard
// focus (the window is then active, as when someone looks at it), runs `use(pid)` and ends it.
// Throws Unavailable, also when the program ended meanwhile.
void withWindow(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                const std::function<void(int pid)>& use);

// A running program's resident memory. Throws Unavailable.
double residentMiB(int pid);

// Runs a program of the desktop (xdotool, say) to its end; throws Unavailable when it fails.
void runOnDesktop(const std::vector<std::string>& argv, const std::vector<std::string>& environment = {});

} // namespace kovra::bench
