#pragma once
// The QApplication the widget rows draw with: offscreen unless the caller chose a platform,
// created once for the whole program.
#include <cstdlib>

#include <QApplication>

namespace kovra::bench {

inline void offscreenApp()
{
    if (qApp) return;
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "kovra_bench";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

} // namespace kovra::bench
