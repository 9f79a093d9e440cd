#include "Base/ProcessHardening.hpp"

#include <sys/prctl.h>
#include <sys/resource.h>

#include <mutex>

#include <openssl/crypto.h>

namespace kovra::ProcessHardening {
namespace {

// The largest power of two within the lock limit, between the minimum and the maximum.
std::size_t secureHeapSize()
{
    rlimit lock {};
    std::size_t allowed = maximumSecureHeapBytes;
    if (::getrlimit(RLIMIT_MEMLOCK, &lock) == 0 && lock.rlim_cur != RLIM_INFINITY && lock.rlim_cur < allowed)
        allowed = static_cast<std::size_t>(lock.rlim_cur);
    std::size_t size = minimumSecureHeapBytes;
    while (size * 2 <= allowed && size * 2 <= maximumSecureHeapBytes) size *= 2;
    return size;
}

bool notDumpable()
{
    return ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0;
}

bool noCoreFiles()
{
    const rlimit none {0, 0};
    return ::setrlimit(RLIMIT_CORE, &none) == 0;
}

// Set up once; a caller on another thread meanwhile waits, so no block is asked of the heap while it
// is being made. Only the heap's part of the outcome is filled in.
const Outcome& secureHeap()
{
    static std::once_flag once;
    static Outcome heap;
    std::call_once(once, [] {
        // 1: locked and out of dumps; 2: the arena exists but the lock (or the advice) was refused.
        const std::size_t size = secureHeapSize();
        const int made = CRYPTO_secure_malloc_init(size, 16);
        heap.secureHeap = made != 0;
        heap.secureHeapLocked = made == 1;
        heap.secureHeapBytes = made != 0 ? size : 0;
    });
    return heap;
}

} // namespace

Outcome apply()
{
    static std::once_flag once;
    static bool dumpsOff = false;
    static bool coresOff = false;
    std::call_once(once, [] {
        dumpsOff = notDumpable();
        coresOff = noCoreFiles();
    });
    Outcome outcome = secureHeap();
    outcome.notDumpable = dumpsOff;
    outcome.noCoreFiles = coresOff;
    return outcome;
}

void makeSecureHeap()
{
    secureHeap();
}

void keepOutOfDumps()
{
    notDumpable();
    noCoreFiles();
}

} // namespace kovra::ProcessHardening
