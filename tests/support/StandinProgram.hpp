#pragma once
// kovra-standin as a child of a test: its ready line, its output, and its end by a signal; and
// whether a process it started is gone.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Encoding/Json.hpp"
#include "TestSupport.hpp"

namespace kovra::test {

using namespace std::chrono_literals;

// A process that is gone: no /proc entry, or a zombie nobody reaped yet.
bool gone(pid_t pid)
{
    std::string stat = test::readFile("/proc/" + std::to_string(pid) + "/stat");
    if (stat.empty()) return true;
    auto close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && (stat[close + 2] == 'Z' || stat[close + 2] == 'X');
}

bool becomesGone(pid_t pid, std::chrono::milliseconds limit = 30'000ms)
{
    for (auto waited = 0ms; waited < limit; waited += 20ms) {
        if (gone(pid)) return true;
        std::this_thread::sleep_for(20ms);
    }
    return gone(pid);
}

class Standin {
public:
    explicit Standin(std::vector<std::string> arguments = {})
    {
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        errorFile_ = dir_ / "stderr";
        std::vector<std::string> argv{KOVRA_STANDIN_PROGRAM};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        std::vector<char*> raw;
        for (auto& argument : argv) raw.push_back(argument.data());
        raw.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            // Only async-signal-safe calls from here to exec.
            ::dup2(out[1], 1);
            int err = ::open(errorFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(err, 2);
            ::execv(raw[0], raw.data());
            ::_exit(127);
        }
        ::close(out[1]);
        out_ = out[0];
    }
    ~Standin()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(out_);
    }

    // The first line of standard output, within the limit; empty when the program ended first.
    std::string line(std::chrono::milliseconds limit = 60'000ms)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (true) {
            if (auto end = stdout_.find('\n'); end != std::string::npos) return stdout_.substr(0, end);
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return {};
            pollfd wait{out_, POLLIN, 0};
            if (::poll(&wait, 1, static_cast<int>(left.count())) <= 0) return {};
            char buffer[4096];
            ssize_t got = ::read(out_, buffer, sizeof buffer);
            if (got <= 0) return {};
            stdout_.append(buffer, static_cast<std::size_t>(got));
        }
    }
    Json ready()
    {
        std::string text = line();
        return text.empty() ? Json() : Json::parse(text);
    }

    // Sends the signal and gives the exit status (-1 when the program did not end in time).
    int end(int signal)
    {
        ::kill(pid_, signal);
        for (int i = 0; i < 500; ++i) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(20ms);
        }
        return -1;
    }
    std::string output() const { return stdout_ + test::readFile(errorFile_); }
    pid_t pid() const { return pid_; }

private:
    test::TempDir dir_;
    std::filesystem::path errorFile_;
    pid_t pid_ = -1;
    int out_ = -1;
    std::string stdout_;
};

// One kovra-standin for a whole test program, whose settings become the program's bundle settings
// (read once, before any test): register it with ::testing::AddGlobalTestEnvironment.
class StandinEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        standin = std::make_unique<Standin>();
        ready = standin->ready();
        ASSERT_TRUE(ready.isObject()) << standin->output();
        // In the environment, not only chosen in the process: the tools these tests run read them
        // too. Set before any test starts a thread.
        ::setenv("KOVRA_BUNDLE_SETTINGS", ready.find("settings")->string()->c_str(), 1);
        ::unsetenv("KOVRA_VANTRI_API_BASE_URL");
    }
    void TearDown() override
    {
        if (standin) standin->end(SIGTERM);
        standin.reset();
    }
    // The RPC address of a seeded chain; "" for another.
    static std::string chainURL(uint64_t id)
    {
        for (const Json& chain : *ready.find("chains")->array())
            if (chain.find("chainId")->exactUInt64() == id) return *chain.find("rpc")->string();
        return {};
    }
    static inline std::unique_ptr<Standin> standin;
    static inline Json ready;
};

} // namespace kovra::test
