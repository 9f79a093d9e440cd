/*
 * Starts helper programs by fork and exec, tied to this process's lifetime, and ends them by pid.
 * The pid from spawn is the only handle, and stop must get it to reap the child.
 */
#include "ChildProcess.hpp"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Base/Error.hpp"

namespace kovra::standin::ChildProcess {

pid_t spawn(const std::vector<std::string>& argv, int output)
{
    // Built before the fork, since allocating memory in the child is not async-signal-safe.
    std::vector<const char*> raw;
    for (const auto& argument : argv) raw.push_back(argument.c_str());
    raw.push_back(nullptr);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) throw Error("cannot start " + argv.at(0));
    if (pid == 0) {
        // Only async-signal-safe calls from here to exec.
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died before prctl took effect, no death signal would ever come, so the
        // child leaves by itself.
        if (::getppid() != parent) ::_exit(127);
        // A blocked-signal mask survives both fork and exec, so it is cleared for the new program.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            ::dup2(null, 0);
            ::dup2(output >= 0 ? output : null, 1);
            ::dup2(null, 2);
        }
        ::execv(raw[0], const_cast<char* const*>(raw.data()));
        ::_exit(127);
    }
    return pid;
}

void stop(pid_t pid) noexcept
{
    // kill would take 0 or a negative pid as a process group or as many processes.
    if (pid <= 0) return;
    // A throwaway chain: nothing to save, and a graceful stop only takes longer.
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

} // namespace kovra::standin::ChildProcess
