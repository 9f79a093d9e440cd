// The hardening changes the whole process, so each case runs in a child of its own.
#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <openssl/crypto.h>
#include <openssl/err.h>

#include "Base/Bytes.hpp"
#include "Base/ProcessHardening.hpp"

using namespace kovra;

namespace {

// Runs the checks in a forked child; its exit code is the number of the first failed check.
int inChild(const std::function<int()>& checks)
{
    pid_t child = ::fork();
    if (child == 0) ::_exit(checks());
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// The "VmFlags" of the mapping that holds the address, from /proc/self/smaps.
std::string flagsOfMapping(const void* address)
{
    const auto where = reinterpret_cast<uintptr_t>(address);
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        const auto dash = line.find('-');
        const auto space = line.find(' ');
        if (dash != std::string::npos && space != std::string::npos && dash < space && line.find(':') > space) {
            const uintptr_t start = std::stoull(line.substr(0, dash), nullptr, 16);
            const uintptr_t end = std::stoull(line.substr(dash + 1, space - dash - 1), nullptr, 16);
            inside = start <= where && where < end;
        } else if (inside && line.rfind("VmFlags:", 0) == 0) {
            return line;
        }
    }
    return {};
}

bool hasFlag(const std::string& flags, const char* flag)
{
    std::istringstream words(flags);
    std::string word;
    while (words >> word)
        if (word == flag) return true;
    return false;
}

} // namespace

TEST(ProcessHardening, TheProcessIsNotDumpableAndWritesNoCoreFile)
{
    EXPECT_EQ(inChild([] {
                  if (::prctl(PR_GET_DUMPABLE) != 1) return 1; // as every process starts
                  auto outcome = ProcessHardening::apply();
                  if (!outcome.notDumpable || !outcome.noCoreFiles) return 2;
                  if (::prctl(PR_GET_DUMPABLE) != 0) return 3;
                  rlimit core {};
                  if (::getrlimit(RLIMIT_CORE, &core) != 0 || core.rlim_cur != 0 || core.rlim_max != 0) return 4;
                  auto again = ProcessHardening::apply();
                  if (again.secureHeapBytes != outcome.secureHeapBytes) return 5;
                  return 0;
              }),
              0);
}

// The part a program does first thing, before libcrypto is loaded: out of dumps at once, the secure
// heap left to the first secret, which lies in it; apply() then reports both as done.
TEST(ProcessHardening, TheFirstSecretMakesTheSecureHeap)
{
    EXPECT_EQ(inChild([] {
                  ProcessHardening::keepOutOfDumps();
                  if (::prctl(PR_GET_DUMPABLE) != 0) return 1;
                  rlimit core {};
                  if (::getrlimit(RLIMIT_CORE, &core) != 0 || core.rlim_cur != 0 || core.rlim_max != 0) return 2;
                  if (CRYPTO_secure_malloc_initialized()) return 3;
                  SecretBytes first(32, 1);
                  if (!CRYPTO_secure_malloc_initialized() || !CRYPTO_secure_allocated(first.data())) return 4;
                  auto outcome = ProcessHardening::apply();
                  if (!outcome.notDumpable || !outcome.noCoreFiles || !outcome.secureHeap) return 5;
                  if (outcome.secureHeapBytes < ProcessHardening::minimumSecureHeapBytes) return 6;
                  return 0;
              }),
              0);
}

// Secrets made on several threads at once, the first of them making the heap: every block lies in
// it, and every one is whole.
TEST(ProcessHardening, SecretsMadeTogetherOnThreadsShareOneHeap)
{
    EXPECT_EQ(inChild([] {
                  constexpr int threads = 8;
                  std::vector<std::thread> makers;
                  std::atomic<int> outside {0};
                  std::atomic<bool> go {false};
                  for (int index = 0; index < threads; ++index)
                      makers.emplace_back([&, index] {
                          while (!go.load()) std::this_thread::yield();
                          for (int round = 0; round < 200; ++round) {
                              SecretBytes secret(48, static_cast<uint8_t>(index));
                              if (!CRYPTO_secure_allocated(secret.data())) ++outside;
                              for (uint8_t byte : secret)
                                  if (byte != static_cast<uint8_t>(index)) ++outside;
                          }
                      });
                  go = true;
                  for (auto& maker : makers) maker.join();
                  return outside.load() == 0 ? 0 : 1;
              }),
              0);
}

// A secret's buffer lies in memory the kernel leaves out of a core dump ("dd"), locked against
// swapping ("lo") when the lock limit allows it.
TEST(ProcessHardening, SecretsLiveInMemoryLeftOutOfDumps)
{
    EXPECT_EQ(inChild([] {
                  auto outcome = ProcessHardening::apply();
                  if (!outcome.secureHeap || outcome.secureHeapBytes < ProcessHardening::minimumSecureHeapBytes) return 2;
                  SecretBytes key(32, 7);
                  SecretString phrase(std::string(200, 'w'));
                  if (!CRYPTO_secure_allocated(key.data()) || !CRYPTO_secure_allocated(phrase.reveal().data())) return 3;
                  const std::string flags = flagsOfMapping(key.data());
                  if (!hasFlag(flags, "dd")) return 4;
                  if (outcome.secureHeapLocked != hasFlag(flags, "lo")) return 5;
                  return 0;
              }),
              0);
}

// The secure heap holds 1 MiB at most; a larger secret (the JSON text of a long transaction
// history) or one that finds the heap full comes from the ordinary heap instead of failing.
TEST(ProcessHardening, SecretsBeyondTheSecureHeapStillAllocate)
{
    EXPECT_EQ(inChild([] {
                  auto outcome = ProcessHardening::apply();
                  if (!outcome.secureHeap) return 1;
                  try {
                      SecretBytes history(std::size_t{8} << 20, 'h');
                      if (CRYPTO_secure_allocated(history.data())) return 2;
                      std::vector<SecretBytes> many;
                      for (std::size_t used = 0; used < 2 * outcome.secureHeapBytes; used += 4096) many.emplace_back(4096, 1);
                      if (!CRYPTO_secure_allocated(many.front().data()) || CRYPTO_secure_allocated(many.back().data())) return 3;
                      SecretString phrase(std::string(std::size_t{2} << 20, 'w'));
                      if (phrase.reveal().size() != std::size_t{2} << 20) return 4;
                  } catch (const std::bad_alloc&) {
                      return 5;
                  }
                  if (ERR_peek_error() != 0) return 6;
                  return 0;
              }),
              0);
}

TEST(ProcessHardening, TheSecureHeapFitsTheLockLimit)
{
    struct Case {
        rlim_t limit;
        std::size_t bytes;
        bool locked;
    };
    const Case cases[] = {
        {std::size_t{8} << 20, ProcessHardening::maximumSecureHeapBytes, true},
        {std::size_t{300} << 10, std::size_t{256} << 10, true},
        // Below the minimum: a heap of the minimum, out of dumps but not locked.
        {std::size_t{16} << 10, ProcessHardening::minimumSecureHeapBytes, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limit);
        EXPECT_EQ(inChild([&] {
                      const rlimit lock {c.limit, c.limit};
                      if (::setrlimit(RLIMIT_MEMLOCK, &lock) != 0) return ::geteuid() == 0 ? 1 : 0; // cannot tell
                      // Only an unprivileged process is held to the lock limit.
                      if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
                          return 2;
                      auto outcome = ProcessHardening::apply();
                      if (outcome.secureHeapBytes != c.bytes) return 3;
                      if (outcome.secureHeapLocked != c.locked) return 4;
                      return 0;
                  }),
                  0);
    }
}
