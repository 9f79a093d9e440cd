#include <csignal>
#include <string>
#include <vector>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QMainWindow>
#include <QSocketNotifier>

#include "App/Log.hpp"
#include "App/SingleInstance.hpp"

namespace {

int signalPipe[2] = {-1, -1};

void onTerminationSignal(int)
{
    char byte = 1;
    [[maybe_unused]] auto ignored = ::write(signalPipe[0], &byte, 1);
}

// SIGINT and SIGTERM end the run loop normally, so a run started from a terminal closes as
// cleanly as one whose window was closed.
void quitOnTerminationSignals(QApplication& app)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) return;
    auto* notifier = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] {
        char byte;
        [[maybe_unused]] auto ignored = ::read(signalPipe[1], &byte, 1);
        QApplication::quit();
    });
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> arguments(argv, argv + argc);
    // One process per data folder: a second start hands its arguments over and leaves at once.
    if (!kovra::SingleInstance::acquire()) {
        kovra::SingleInstance::forward(arguments);
        return 0;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName("Kovra");
    QApplication::setOrganizationDomain("vantri.com");
    quitOnTerminationSignals(app);

    kovra::Log::info("launched");

    QMainWindow window;
    window.setWindowTitle("Kovra");
    window.resize(1200, 800);
    window.show();
    kovra::SingleInstance::listen(&app, [&window](const std::vector<std::string>&) {
        window.show();
        window.raise();
        window.activateWindow();
    });

    return QApplication::exec();
}
