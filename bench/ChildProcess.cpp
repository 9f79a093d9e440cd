/*
 * Starts a program with its standard streams redirected, then follows it by polling until it has
 * been reaped. `running` collects the exit status, and both `finish` and `stop` go through it; a
 * `pid_` of 0 means there is no child left to wait for or signal. The pipe and the line reader let
 * a caller talk to such a program within a time limit.
 */
#include "ChildProcess.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "BenchRow.hpp"

extern char** environ;

namespace kovra::bench {

ChildProcess::ChildProcess(const Options& options)
{
    // The arrays hold pointers into the strings of `options`, which outlive the spawn call, and
    // each ends with the null pointer that exec expects.
    std::vector<char*> argv, environment;
    for (const std::string& argument : options.argv) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    for (const std::string& line : options.environment) environment.push_back(const_cast<char*>(line.c_str()));
    environment.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (auto [from, to] : {std::pair{options.input, STDIN_FILENO}, std::pair{options.output, STDOUT_FILENO}}) {
        // The duplicate made by dup2 does not inherit close-on-exec, so a `Pipe` end stays open in
        // the child as its standard stream only.
        if (from >= 0) posix_spawn_file_actions_adddup2(&actions, from, to);
        else posix_spawn_file_actions_addopen(&actions, to, "/dev/null", O_RDWR, 0);
    }
    if (options.error >= 0) posix_spawn_file_actions_adddup2(&actions, options.error, STDERR_FILENO);
    else posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_RDWR, 0);
    // posix_spawnp returns the error number itself instead of setting errno.
    const int failed = ::posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(),
                                      options.environment.empty() ? environ : environment.data());
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        pid_ = 0;
        throw Unavailable(options.argv[0] + (failed == ENOENT ? " is not installed (run scripts/setup bench)"
                                                              : std::string(" could not start: ") + std::strerror(failed)));
    }
}

ChildProcess::~ChildProcess()
{
    stop(std::chrono::seconds(2));
}

bool ChildProcess::running()
{
    if (pid_ <= 0) return false;
    int status = 0;
    // 0 means the child is still running. Any other answer ends the tracking: a reaped pid may be
    // given to another process, so it must not be signalled again.
    if (::waitpid(pid_, &status, WNOHANG) == 0) return true;
    // A child ended by a signal has no exit status and is reported as -1.
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    pid_ = 0;
    return false;
}

int ChildProcess::finish(std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (!running()) return status_;
    // With no grace, SIGKILL follows SIGTERM almost at once.
    stop(std::chrono::milliseconds(0));
    return -1;
}

void ChildProcess::stop(std::chrono::milliseconds grace)
{
    if (!running()) return;
    ::kill(pid_, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + grace;
    while (running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (!running()) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = 0;
    status_ = -1;
}

Pipe::Pipe()
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) throw Unavailable("no pipe");
    read = ends[0];
    write = ends[1];
}

Pipe::~Pipe()
{
    closeRead();
    closeWrite();
}

void Pipe::closeRead()
{
    if (read >= 0) ::close(read);
    // The -1 makes a second close do nothing, also when the destructor runs later.
    read = -1;
}

void Pipe::closeWrite()
{
    if (write >= 0) ::close(write);
    write = -1;
}

// Reads byte by byte so that nothing after the newline is taken from `fd`. The timeout covers the
// whole line; on timeout, end of file or error the part already read is dropped. A blank line also
// comes back empty.
std::string readLine(int fd, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string line;
    char byte = 0;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd ready{fd, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) return {};
        if (::read(fd, &byte, 1) != 1) return {};
        if (byte == '\n') return line;
        line += byte;
    }
}

} // namespace kovra::bench
