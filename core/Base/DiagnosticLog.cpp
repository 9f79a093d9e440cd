#include "Base/DiagnosticLog.hpp"

#include <cstdio>
#include <mutex>
#include <utility>

namespace kovra::DiagnosticLog {
namespace {

std::mutex sinkMutex;

Sink& currentSink()
{
    static Sink sink = [](std::string_view line) {
        std::fprintf(stderr, "kovra: %.*s\n", static_cast<int>(line.size()), line.data());
    };
    return sink;
}

} // namespace

Sink setSink(Sink sink)
{
    std::lock_guard lock(sinkMutex);
    return std::exchange(currentSink(), std::move(sink));
}

void info(std::string_view line) noexcept
{
    try {
        std::lock_guard lock(sinkMutex);
        if (currentSink()) currentSink()(line);
    } catch (...) {
        // A line that cannot be written is lost; the caller's work goes on.
    }
}

} // namespace kovra::DiagnosticLog
