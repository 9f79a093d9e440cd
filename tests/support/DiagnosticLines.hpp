#pragma once
// The lines the core sends to the application's log, kept while this lives.
#include <mutex>
#include <string>
#include <vector>

#include "Base/DiagnosticLog.hpp"

namespace kovra::test {

class DiagnosticLines {
public:
    DiagnosticLines()
        : previous_(DiagnosticLog::setSink([this](std::string_view line) {
              std::lock_guard lock(mutex_);
              lines_.emplace_back(line);
          }))
    {
    }
    ~DiagnosticLines() { DiagnosticLog::setSink(std::move(previous_)); }
    DiagnosticLines(const DiagnosticLines&) = delete;
    DiagnosticLines& operator=(const DiagnosticLines&) = delete;

    // The lines so far, and none after.
    std::vector<std::string> take()
    {
        std::lock_guard lock(mutex_);
        return std::exchange(lines_, {});
    }

private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
    DiagnosticLog::Sink previous_;
};

} // namespace kovra::test
