// kovra_bare_window: the reference of the application's window rows. A bare Qt Widgets window of
// the application window's default size, shown as soon as the application object exists; its
// first paint is what the toolkit alone costs on the same display.
#include <csignal>

#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <QWidget>

#include "App/WindowPlacement.hpp"

namespace {

int signalPair[2] = {-1, -1};

void onTerminate(int)
{
    const char byte = 1;
    [[maybe_unused]] auto ignored = ::write(signalPair[0], &byte, 1);
}

// The bench ends each run with SIGTERM. The application then leaves its run loop and closes its
// window and connections before it exits; this window does the same. Killed outright, it would
// leave the display server, the bus and the accessibility registry to clean up after it while the
// next run starts, and that run would pay for it.
void quitOnTerminate(QApplication& application)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPair) != 0) return;
    auto* notifier = new QSocketNotifier(signalPair[1], QSocketNotifier::Read, &application);
    QObject::connect(notifier, &QSocketNotifier::activated, &application, [] {
        char byte;
        [[maybe_unused]] auto ignored = ::read(signalPair[1], &byte, 1);
        QApplication::quit();
    });
    struct sigaction action = {};
    action.sa_handler = onTerminate;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QWidget window;
    window.resize(kovra::WindowPlacement::defaultSize);
    window.show();
    quitOnTerminate(application);
    return QApplication::exec();
}
