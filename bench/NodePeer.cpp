#include "NodePeer.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <memory>
#include <thread>

extern char** environ;

namespace kovra::bench {

namespace {

const char* const script = KOVRA_BENCH_DIR "/reference.mjs";

} // namespace

NodePeer& NodePeer::shared()
{
    static NodePeer peer;
    if (!peer.failure_.empty()) throw Unavailable(peer.failure_);
    return peer;
}

NodePeer::NodePeer()
{
    // A peer that dies must fail its rows, not end this process on a write to its pipe.
    ::signal(SIGPIPE, SIG_IGN);
    int input[2], output[2];
    if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0) {
        failure_ = "no pipe for node";
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    const char* argv[] = {"node", script, nullptr};
    const int spawned = ::posix_spawnp(&pid_, "node", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    ::close(output[1]);
    to_ = ::fdopen(input[1], "w");
    from_ = ::fdopen(output[0], "r");
    if (spawned != 0) {
        pid_ = 0;
        failure_ = spawned == ENOENT ? "node is not installed (run scripts/setup)" : "node could not be started";
        return;
    }
    // "ready <what runs>" or "error <why>".
    const std::string hello = readLine();
    if (hello.starts_with("ready ")) note("node references: " + hello.substr(6));
    else failure_ = hello.starts_with("error ") ? hello.substr(6) : "node did not start the reference script";
}

NodePeer::~NodePeer()
{
    if (to_) std::fclose(to_); // the end of its input ends the peer
    if (pid_ > 0) {
        for (int i = 0; i < 100 && ::waitpid(pid_, nullptr, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (::kill(pid_, 0) == 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    if (from_) std::fclose(from_);
}

std::string NodePeer::readLine()
{
    std::string line;
    char chunk[512];
    while (std::fgets(chunk, sizeof chunk, from_)) {
        line += chunk;
        if (!line.empty() && line.back() == '\n') {
            line.pop_back();
            return line;
        }
    }
    return line.empty() ? "error the node peer ended" : line;
}

double NodePeer::run(const std::string& task, std::size_t count, const std::vector<std::string>& arguments)
{
    if (!failure_.empty()) throw Unavailable(failure_);
    std::string command = task + " " + std::to_string(count);
    for (const std::string& argument : arguments) command += " " + argument;
    if (std::fprintf(to_, "%s\n", command.c_str()) < 0 || std::fflush(to_) != 0) {
        failure_ = "the node peer ended";
        throw Unavailable(failure_);
    }
    const std::string answer = readLine();
    if (answer.starts_with("error ")) throw Unavailable(answer.substr(6));
    long long nanoseconds = 0;
    const char* digits = answer.c_str() + 3;
    if (!answer.starts_with("ok ") || std::from_chars(digits, answer.c_str() + answer.size(), nanoseconds).ec != std::errc())
        throw Unavailable("the node peer answered \"" + answer + "\"");
    return static_cast<double>(nanoseconds) / 1e9;
}

Side inNode(std::string task, std::function<std::vector<std::string>()> arguments)
{
    return [task = std::move(task), arguments = std::move(arguments)](std::size_t count) {
        return NodePeer::shared().run(task, count, arguments ? arguments() : std::vector<std::string>{});
    };
}

} // namespace kovra::bench
