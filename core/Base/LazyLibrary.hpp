#pragma once
// A shared library opened the first time one of its functions is asked for, not with the program,
// so the first window does not wait for libraries only later work needs. Opened with RTLD_LOCAL:
// its symbols (and its own dependencies') are reached only through function().

#include <dlfcn.h>

#include <atomic>

namespace kovra {

class LazyLibrary {
public:
    // `soname` is the library's versioned file name, e.g. "libcurl.so.4".
    explicit LazyLibrary(const char* soname) : soname_(soname) {}

    // The function of that name, or null when the library or the name cannot be found.
    template <typename Function>
    Function function(const char* name) const
    {
        void* opened = handle();
        return opened ? reinterpret_cast<Function>(::dlsym(opened, name)) : nullptr;
    }

private:
    void* handle() const
    {
        void* opened = handle_.load(std::memory_order_acquire);
        if (opened) return opened;
        opened = ::dlopen(soname_, RTLD_NOW | RTLD_LOCAL);
        // dlopen of the same library twice returns the same handle; keeping either is right.
        handle_.store(opened, std::memory_order_release);
        return opened;
    }

    const char* soname_;
    mutable std::atomic<void*> handle_{nullptr};
};

} // namespace kovra

// Defines the C function `name` (declared by the library's own header) as a forwarder to the same
// function of `library` (a LazyLibrary expression), returning `failed` when it cannot be found.
// The name is written in parentheses so that a function-like macro of the same name (GLib has
// some) does not expand.
#define KOVRA_LAZY_FORWARD(library, Result, name, failed, parameters, arguments)           \
    extern "C" Result(name) parameters                                                      \
    {                                                                                       \
        static const auto real = (library).function<decltype(&name)>(#name);               \
        if (!real) return failed;                                                           \
        return real arguments;                                                              \
    }
