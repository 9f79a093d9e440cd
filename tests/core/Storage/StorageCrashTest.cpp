#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

#include "Storage/AppStore.hpp"
#include "Storage/LegacyStorage.hpp"
#include "Storage/MemorySecretStore.hpp"
#include "StorageSupport.hpp"
#include "TestSupport.hpp"

using namespace kovra;
using kovra::test::TempDir;
using kovra::test::text;

namespace {

// A value big enough that its write takes several system calls' worth of time.
std::string valueOf(int counter)
{
    return "{\"counter\":" + std::to_string(counter) + ",\"padding\":\"" + std::string(20000, 'p') + "\"}";
}

} // namespace

// A process killed at any moment of a save leaves the old file or the new one, never a torn one.
// The child acknowledges each completed save through a pipe; the parent kills it after a random
// number of them plus a random spin, so the kill lands at varying points of the next save.
TEST(StorageCrash, AKilledWriterLeavesAFileThatParsesWithTheOldOrTheNewValue)
{
    TempDir dir;
    MemorySecretStore keychain;
    keychain.write(LegacyStorage::safeStorageService, LegacyStorage::safeStorageAccount, asBytes("peanuts"));
    std::mt19937 random(20240611);
    int last = -1;
    for (int round = 0; round < 25; ++round) {
        int acks[2];
        ASSERT_EQ(::pipe(acks), 0);
        const int start = last + 1;
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(acks[0]);
            try {
                auto store = AppStore::open(dir.path(), keychain);
                for (int counter = start;; ++counter) {
                    store->setJSON("settings.value", asBytes(valueOf(counter)));
                    if (::write(acks[1], &counter, sizeof counter) != sizeof counter) ::_exit(3);
                }
            } catch (...) {
                ::_exit(2);
            }
        }
        ::close(acks[1]);
        // Never leave the writer running, whatever fails below.
        struct Reaper {
            pid_t pid;
            ~Reaper()
            {
                if (pid > 0 && ::kill(pid, SIGKILL) == 0) ::waitpid(pid, nullptr, 0);
            }
        } reaper{child};
        const int wanted = 1 + static_cast<int>(random() % 8);
        int acknowledged = last;
        for (int i = 0; i < wanted; ++i) ASSERT_EQ(::read(acks[0], &acknowledged, sizeof acknowledged), (ssize_t)sizeof acknowledged);
        const auto spin = std::chrono::microseconds(random() % 3000);
        for (auto until = std::chrono::steady_clock::now() + spin; std::chrono::steady_clock::now() < until;) {
        }
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        reaper.pid = 0;
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself: " << status;
        // Saves acknowledged after the ones read are also complete.
        int more = 0;
        while (::read(acks[0], &more, sizeof more) == (ssize_t)sizeof more) acknowledged = more;
        ::close(acks[0]);

        auto store = AppStore::open(dir.path(), keychain);
        auto value = store->object("settings.value");
        ASSERT_TRUE(value) << "round " << round;
        int counter = static_cast<int>(*value->find("counter")->exactInt64());
        EXPECT_TRUE(counter == acknowledged || counter == acknowledged + 1)
            << "round " << round << ": " << counter << " after " << acknowledged;
        last = counter;
    }
}
