#include "Base/LazyLibrary.hpp"

#include <cstdio>
#include <utility>

namespace kovra {
namespace {

std::mutex logMutex;

LazyLibrary::FailureLog& failureLog()
{
    static LazyLibrary::FailureLog log = [](std::string_view line) {
        std::fprintf(stderr, "kovra: %.*s\n", static_cast<int>(line.size()), line.data());
    };
    return log;
}

} // namespace

void LazyLibrary::open() const
{
    handle_ = ::dlopen(soname_, RTLD_NOW | RTLD_LOCAL);
    if (handle_) return;
    // dlerror's text belongs to this thread and lasts until its next dl call: taken at once.
    const char* reason = ::dlerror();
    failure_ = reason ? reason : std::string(soname_) + ": cannot be opened";
    std::lock_guard lock(logMutex);
    if (failureLog()) failureLog()("library unavailable: " + failure_);
}

std::string LazyLibrary::failure() const
{
    handle();
    return failure_;
}

LazyLibrary::FailureLog LazyLibrary::setFailureLog(FailureLog log)
{
    std::lock_guard lock(logMutex);
    return std::exchange(failureLog(), std::move(log));
}

} // namespace kovra
