// kovra_bare_window: the reference of the application's window rows. A bare Qt Widgets window of
// the application window's default size, shown as soon as the application object exists; its
// first paint is what the toolkit alone costs on the same display.
#include <QApplication>
#include <QWidget>

#include "App/TerminationSignals.hpp"
#include "Shell/WindowPlacement.hpp"

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QWidget window;
    window.resize(kovra::WindowPlacement::defaultSize);
    window.show();
    // The bench ends each run with SIGTERM, and the application then leaves its run loop and closes
    // its window and connections before it exits; this window does the same. Killed outright, it
    // would leave the display server, the bus and the accessibility registry to clean up after it
    // while the next run starts, and that run would pay for it.
    kovra::quitOnTerminationSignals(application);
    return QApplication::exec();
}
