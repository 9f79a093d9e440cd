#pragma once
// One start of a windowed program on the benchmarks' private desktop (PrivateDesktop.hpp),
// watched until its window has settled (PaintWatch.hpp), then ended.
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

} // namespace kovra::bench
