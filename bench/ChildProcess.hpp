#pragma once
// A program the benchmarks start beside themselves (a node, the reference script's node, a display
// server, a bus, the application itself): started with posix_spawn, so the start costs the same
// for every program timed from it, and stopped (SIGTERM, then SIGKILL) and reaped when the object
// goes.
#include <sys/types.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace kovra::bench {

class ChildProcess {
public:
    struct Options {
        std::vector<std::string> argv{};      // argv[0] is looked up on PATH when it has no slash
        std::vector<std::string> environment{}; // NAME=value lines; empty: this process's
        int input = -1;                       // its standard input; -1: /dev/null
        int output = -1;                      // its standard output; -1: /dev/null
        int error = -1;                       // its standard error; -1: /dev/null
    };

    // Throws Unavailable when the program cannot be started (not installed, say).
    explicit ChildProcess(const Options& options);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    // Still running (an ended program is reaped here).
    bool running();
    // Asks it to end (SIGTERM) and waits; kills it when it has not ended within `grace`.
    void stop(std::chrono::milliseconds grace);
    // Waits for it to end by itself and gives its exit status; stops it after `limit` (-1 then).
    int finish(std::chrono::milliseconds limit);

private:
    pid_t pid_ = 0;
    int status_ = -1;
};

// A pipe whose ends close on exec; a child gets one as a standard stream. Throws Unavailable.
struct Pipe {
    int read = -1, write = -1;
    Pipe();
    ~Pipe();
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    void closeRead();
    void closeWrite();
    // Hands the end over to the caller, who closes it.
    int releaseRead() { return std::exchange(read, -1); }
    int releaseWrite() { return std::exchange(write, -1); }
};

// One line (without its end) read from `fd` within `timeout`; empty when none came.
std::string readLine(int fd, std::chrono::milliseconds timeout);

} // namespace kovra::bench
