#pragma once
// The programs the stand-in runs beside itself (the local chains' nodes). Each belongs to this
// process: it runs in its own process group (a Ctrl+C in the terminal reaches the stand-in, which
// ends it), is killed by the kernel when this process dies however it dies, and is stopped by pid.
#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

namespace kovra::standin::ChildProcess {

// Starts argv[0] (a path) with standard input and error on /dev/null and standard
// output on `output` (/dev/null when -1). Throws Error when it cannot be started.
pid_t spawn(const std::vector<std::string>& argv, int output = -1);

// Kills the program by pid and reaps it.
void stop(pid_t pid) noexcept;

} // namespace kovra::standin::ChildProcess
