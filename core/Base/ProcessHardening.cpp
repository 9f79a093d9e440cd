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

Outcome harden()
{
    Outcome outcome;
    outcome.notDumpable = ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0;
    const rlimit none {0, 0};
    outcome.noCoreFiles = ::setrlimit(RLIMIT_CORE, &none) == 0;
    // 1: locked and out of dumps; 2: the arena exists but the lock (or the advice) was refused.
    const std::size_t size = secureHeapSize();
    const int heap = CRYPTO_secure_malloc_init(size, 16);
    outcome.secureHeap = heap != 0;
    outcome.secureHeapLocked = heap == 1;
    outcome.secureHeapBytes = heap != 0 ? size : 0;
    return outcome;
}

} // namespace

Outcome apply()
{
    static std::once_flag once;
    static Outcome outcome;
    std::call_once(once, [] { outcome = harden(); });
    return outcome;
}

} // namespace kovra::ProcessHardening
