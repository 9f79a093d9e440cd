#pragma once
// Helpers of the onboarding tests: a session over a temporary data folder and a given keychain
// with a manual clock, published through an AuthHost over a shell state of its own, and
// waiting for work handed to the thread pool.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include <QTest>

#include "Base/Clock.hpp"
#include "Session/AuthSession.hpp"
#include "Settings/BundleFile.hpp"
#include "Settings/BundleSettings.hpp"
#include "Storage/MemorySecretStore.hpp"
#include "StorageSupport.hpp"
#include "TestSupport.hpp"
#include "Views/Onboarding/AuthHost.hpp"

namespace kovra::test {

struct SessionHost {
    explicit SessionHost(std::shared_ptr<SecretStore> secrets = std::make_shared<MemorySecretStore>(),
                         std::string service = "kovra-desktop")
        : keychain(std::move(secrets))
    {
        BundleSettings::useFile(KOVRA_BUNDLE_FILE);
        stack = openStack(dir.path(), keychain, std::move(service));
        session = std::make_shared<AuthSession>(stack.storage, clock);
        host = std::make_unique<AuthHost>(shell, session);
        host->followSession();
        session->load();
        settle();
    }

    // Lets queued state reports and finished background work arrive.
    void settle() { QTest::qWait(0); }
    // Waits (on events, not on a fixed time) until the condition holds.
    static bool until(const std::function<bool()>& condition, int timeoutMs = 30000)
    {
        return QTest::qWaitFor(condition, timeoutMs);
    }
    void advance(std::chrono::milliseconds ms) { clock.advance(ms); }

    TempDir dir;
    std::shared_ptr<SecretStore> keychain;
    ManualClock clock{Clock::WallTime{} + std::chrono::milliseconds(int64_t{1700000000000})};
    Stack stack;
    std::shared_ptr<AuthSession> session;
    ShellState shell;
    std::unique_ptr<AuthHost> host;
};

} // namespace kovra::test
