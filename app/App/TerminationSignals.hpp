#pragma once
// SIGINT and SIGTERM end the run loop normally, so a run stopped from a terminal or by whatever
// started it closes its windows and connections as cleanly as one quit from the menu. Header-only:
// the bench's bare window ends the same way without linking the application.
#include <csignal>

#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>

namespace kovra {

namespace terminationSignals {

inline int sockets[2] = {-1, -1};

// How long a quit asked for by a signal may take before the process ends without it.
constexpr unsigned quitSeconds = 5;

inline void onSignal(int signal)
{
    char byte = 1;
    [[maybe_unused]] auto ignored = ::write(sockets[0], &byte, 1);
    // The process ends even if the quit cannot run: a second signal ends it at once, and the alarm
    // (whose default action ends the process) soon after the first.
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    alarm(quitSeconds);
}

} // namespace terminationSignals

inline void quitOnTerminationSignals(QCoreApplication& app)
{
    using namespace terminationSignals;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) return;
    auto* notifier = new QSocketNotifier(sockets[1], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] {
        char byte;
        [[maybe_unused]] auto ignored = ::read(sockets[1], &byte, 1);
        QCoreApplication::quit();
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

} // namespace kovra
