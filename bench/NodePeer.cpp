/*
 * Sends benchmark tasks to one node process over a pair of pipes and turns its replies into
 * seconds. The first call to shared() starts the process and reads its greeting; after that run()
 * writes one line and blocks for one line back, so requests and replies pair up by order alone. A
 * failed start or write stays in failure_, and later calls throw Unavailable at once.
 */
#include "NodePeer.hpp"

#include <signal.h>
#include <unistd.h>

#include <charconv>
#include <chrono>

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
    try {
        Pipe input, output;
        // Its errors stay on our standard error, where a failing reference script is seen.
        process_ = std::make_unique<ChildProcess>(ChildProcess::Options{
            .argv = {"node", script}, .input = input.read, .output = output.write, .error = STDERR_FILENO});
        to_ = ::fdopen(input.releaseWrite(), "w");
        from_ = ::fdopen(output.releaseRead(), "r");
    } catch (const Unavailable& error) {
        // Stored, not thrown: a throwing constructor would leave the static in shared() unbuilt,
        // and the next call would try to start node again.
        failure_ = error.what();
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
    if (process_) process_->finish(std::chrono::seconds(2));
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
    // With nothing read, this made-up error line sends both callers down their usual failure path;
    // a last line without its newline is returned as it stands.
    return line.empty() ? "error the node peer ended" : line;
}

double NodePeer::run(const std::string& task, std::size_t count, const std::vector<std::string>& arguments)
{
    if (!failure_.empty()) throw Unavailable(failure_);
    std::string command = task + " " + std::to_string(count);
    for (const std::string& argument : arguments) command += " " + argument;
    // A stream on a pipe is fully buffered: without the flush the command could stay here while
    // readLine() waits for its answer.
    if (std::fprintf(to_, "%s\n", command.c_str()) < 0 || std::fflush(to_) != 0) {
        failure_ = "the node peer ended";
        throw Unavailable(failure_);
    }
    const std::string answer = readLine();
    if (answer.starts_with("error ")) throw Unavailable(answer.substr(6));
    long long nanoseconds = 0;
    const char* digits = answer.c_str() + 3;
    // For example, "ok 2500000" is read as 2500000 ns and returned as 0.0025 s.
    if (!answer.starts_with("ok ") || std::from_chars(digits, answer.c_str() + answer.size(), nanoseconds).ec != std::errc())
        throw Unavailable("the node peer answered \"" + answer + "\"");
    return static_cast<double>(nanoseconds) / 1e9;
}

Side inNode(std::string task, std::function<std::vector<std::string>()> arguments)
{
    return [task = std::move(task), arguments = std::move(arguments)](std::size_t count) {
        // The arguments are asked for again each round, and only once shared() has returned
        // without throwing.
        return NodePeer::shared().run(task, count, arguments ? arguments() : std::vector<std::string>{});
    };
}

} // namespace kovra::bench
