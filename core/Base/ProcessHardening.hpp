#pragma once
// Keeps secrets out of crash dumps and swap. The process is made not dumpable (no core file, and
// no other process of the user may read its memory) with a core-file limit of 0, and the buffers
// of SecretBytes and SecretString live in OpenSSL's secure heap: memory excluded from dumps
// (MADV_DONTDUMP) and locked against swapping when RLIMIT_MEMLOCK allows. The secure heap is made by
// the first secret buffer (or by apply(), whichever comes first); it is libcrypto's, which is loaded
// on first use, so a program that wants its first frame soon keeps itself out of dumps first thing
// (keepOutOfDumps) and leaves the heap to its first secret. Where the heap cannot be made, secrets
// live on the ordinary heap, wiped when freed.
#include <cstddef>

namespace kovra::ProcessHardening {

// The most the secure heap takes; less when the lock limit is smaller (never below the minimum,
// which is then left unlocked but still out of dumps).
inline constexpr std::size_t maximumSecureHeapBytes = std::size_t{1} << 20;
inline constexpr std::size_t minimumSecureHeapBytes = std::size_t{64} << 10;

struct Outcome {
    bool notDumpable = false;
    bool noCoreFiles = false;
    bool secureHeap = false;       // secrets are allocated in it and excluded from dumps
    bool secureHeapLocked = false; // and locked in memory
    std::size_t secureHeapBytes = 0;
};

// Idempotent: a second call changes nothing and reports the same (waiting while another thread's
// first call runs).
Outcome apply();

// Only the part that needs no library: not dumpable, no core files. Any thread, any number of times;
// apply() does it too.
void keepOutOfDumps();

// Only the secure heap, made once (the secret buffers' allocator asks for it before every block).
void makeSecureHeap();

} // namespace kovra::ProcessHardening
