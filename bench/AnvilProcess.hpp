#pragma once
// An anvil node for the benchmarks: started from the test peers on a free loopback port and killed
// when the object goes; url() is empty when anvil is not installed or did not start.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "BenchRow.hpp"
#include "ChildProcess.hpp"

namespace kovra::bench {

inline const std::string anvilPath =
    KOVRA_BENCH_DIR "/../tests/peers/node_modules/@foundry-rs/anvil-linux-amd64/bin/anvil";

class Anvil {
public:
    Anvil()
    {
        if (!std::filesystem::exists(anvilPath)) return;
        FILE* output = nullptr;
        try {
            Pipe out;
            process_ = std::make_unique<ChildProcess>(ChildProcess::Options{
                .argv = {anvilPath, "--host", "127.0.0.1", "--port", "0"}, .output = out.write, .error = STDERR_FILENO});
            output = fdopen(out.releaseRead(), "r");
        } catch (const Unavailable&) {
            process_.reset();
            return;
        }
        if (!output) return;
        // The port is in the line "Listening on 127.0.0.1:PORT".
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
        if (process_) process_->stop(std::chrono::milliseconds(0)); // killed at once, as nothing is left to save
        process_.reset();
        if (drain_.joinable()) drain_.join();
    }
    const std::string& url() const { return url_; }

private:
    std::unique_ptr<ChildProcess> process_;
    std::thread drain_;
    std::string url_;
};

} // namespace kovra::bench
