#pragma once
// An anvil node for the benchmarks: started from the test peers on a free loopback port and killed
// when the object goes; url() is empty when anvil is not installed or did not start.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

extern char** environ;

namespace kovra::bench {

inline const std::string anvilPath =
    KOVRA_BENCH_DIR "/../tests/peers/node_modules/@foundry-rs/anvil-linux-amd64/bin/anvil";

class Anvil {
public:
    Anvil()
    {
        if (!std::filesystem::exists(anvilPath)) return;
        int out[2];
        if (pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        const char* argv[] = {anvilPath.c_str(), "--host", "127.0.0.1", "--port", "0", nullptr};
        int spawned = posix_spawn(&pid_, anvilPath.c_str(), &actions, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        if (spawned != 0) {
            pid_ = 0;
            close(out[0]);
            return;
        }
        // The port is in the line "Listening on 127.0.0.1:PORT".
        FILE* output = fdopen(out[0], "r");
        char line[512];
        while (fgets(line, sizeof line, output)) {
            std::string text(line);
            auto at = text.find("Listening on 127.0.0.1:");
            if (at == std::string::npos) continue;
            std::string port = text.substr(at + 23);
            while (!port.empty() && (port.back() == '\n' || port.back() == '\r')) port.pop_back();
            url_ = "http://127.0.0.1:" + port;
            break;
        }
        // anvil logs every request: keep reading, or it stalls on a full pipe.
        drain_ = std::thread([output] {
            char rest[512];
            while (fgets(rest, sizeof rest, output)) {
            }
            fclose(output);
        });
    }
    ~Anvil()
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (drain_.joinable()) drain_.join();
    }
    const std::string& url() const { return url_; }

private:
    pid_t pid_ = 0;
    std::thread drain_;
    std::string url_;
};

} // namespace kovra::bench
