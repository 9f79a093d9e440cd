#pragma once
// A shared library opened the first time one of its functions is asked for, not with the program,
// so the first window does not wait for libraries only later work needs. Opened with RTLD_LOCAL:
// its symbols (and its own dependencies') are reached only through function(). A library that
// cannot be opened is tried once: why (dlerror's text) is kept and logged in one line.

#include <dlfcn.h>

#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace kovra {

class LazyLibrary {
public:
    // `soname` is the library's versioned file name, e.g. "libcurl.so.4".
    explicit LazyLibrary(const char* soname) : soname_(soname) {}
    LazyLibrary(const LazyLibrary&) = delete;
    LazyLibrary& operator=(const LazyLibrary&) = delete;

    // The function of that name, or null when the library or the name cannot be found.
    template <typename Function>
    Function function(const char* name) const
    {
        void* opened = handle();
        return opened ? reinterpret_cast<Function>(::dlsym(opened, name)) : nullptr;
    }

    // Whether the library opens (it is opened now, the first time).
    bool isLoaded() const { return handle() != nullptr; }
    // Why it does not open, as dlerror told (it is opened now, the first time); empty when it opens.
    std::string failure() const;

private:
    void* handle() const
    {
        std::call_once(opened_, [this] { open(); });
        return handle_;
    }
    void open() const;

    const char* soname_;
    mutable std::once_flag opened_;
    mutable void* handle_ = nullptr;
    mutable std::string failure_;
};

} // namespace kovra

// Defines the C function `name` (declared by the library's own header) as a forwarder to the same
// function of `library` (a LazyLibrary expression), returning `failed` when it cannot be found.
// The name is written in parentheses so that a function-like macro of the same name (GLib has
// some) does not expand. The forwarder is hidden: only this program's own calls reach it. Were it
// exported, a library loaded with the program that also defines or calls the name (a test linking
// libssl, say) would have its calls, even its own internal ones during its start-up, sent here.
#define KOVRA_LAZY_HIDDEN __attribute__((visibility("hidden")))
#define KOVRA_LAZY_FORWARD(library, Result, name, failed, parameters, arguments)           \
    extern "C" KOVRA_LAZY_HIDDEN Result(name) parameters                                    \
    {                                                                                       \
        static const auto real = (library).function<decltype(&name)>(#name);               \
        if (!real) return failed;                                                           \
        return real arguments;                                                              \
    }
