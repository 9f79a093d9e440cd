#include "Base/LazyLibrary.hpp"

#include "Base/DiagnosticLog.hpp"

namespace kovra {

void LazyLibrary::open() const
{
    handle_ = ::dlopen(soname_, RTLD_NOW | RTLD_LOCAL);
    if (handle_) return;
    // dlerror's text belongs to this thread and lasts until its next dl call: taken at once.
    const char* reason = ::dlerror();
    failure_ = reason ? reason : std::string(soname_) + ": cannot be opened";
    DiagnosticLog::info("library unavailable: " + failure_);
}

std::string LazyLibrary::failure() const
{
    handle();
    return failure_;
}

} // namespace kovra
