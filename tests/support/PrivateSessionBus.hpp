#pragma once
// A D-Bus session bus of the test program's own: a dbus-daemon started for it and ended with the
// object. Without Qt, so it can live until the program ends (a connection libsecret made to it
// must not see it go earlier) and core tests use it too.
#include <cerrno>
#include <csignal>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace kovra::test {

class PrivateSessionBus {
public:
    PrivateSessionBus()
    {
        int pipe[2];
        if (::pipe(pipe) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            // The read end may itself be descriptor 3: closed before the write end takes its place.
            ::close(pipe[0]);
            if (pipe[1] != 3) {
                ::dup2(pipe[1], 3);
                ::close(pipe[1]);
            }
            ::execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--print-address=3", nullptr);
            ::_exit(127);
        }
        ::close(pipe[1]);
        char buffer[512];
        std::string line;
        while (line.find('\n') == std::string::npos) {
            ssize_t got = ::read(pipe[0], buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            line.append(buffer, static_cast<std::size_t>(got));
        }
        ::close(pipe[0]);
        address_ = line.substr(0, line.find('\n'));
    }
    ~PrivateSessionBus()
    {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    // Empty when the daemon could not be started.
    const std::string& address() const { return address_; }

private:
    pid_t pid_ = -1;
    std::string address_;
};

} // namespace kovra::test
