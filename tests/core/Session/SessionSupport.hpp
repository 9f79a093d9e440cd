#pragma once
// Helpers of the session tests: the storage stack over a temporary folder with a manual clock,
// a session whose hooks write to one event log, and a restart over the same folder and keychain.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "Base/Clock.hpp"
#include "Crypto/PasswordHash.hpp"
#include "Session/AuthSession.hpp"
#include "Settings/BundleFile.hpp"
#include "Settings/BundleSettings.hpp"
#include "Storage/MemorySecretStore.hpp"
#include "StorageSupport.hpp"

namespace kovra::test {

inline constexpr int64_t kStartMs = 1700000000000;

inline std::string stateName(AuthSession::State state)
{
    switch (state) {
    case AuthSession::State::loading: return "loading";
    case AuthSession::State::noAccount: return "noAccount";
    case AuthSession::State::locked: return "locked";
    case AuthSession::State::unlocked: return "unlocked";
    case AuthSession::State::unavailable: return "unavailable";
    }
    return "?";
}

// One storage folder and keychain; the stack and the session can be rebuilt over them (a restart).
struct SessionFixture {
    explicit SessionFixture(std::shared_ptr<SecretStore> secrets = std::make_shared<MemorySecretStore>(),
                            bool withFallback = true)
        : keychain(std::move(secrets))
        , withFallback_(withFallback)
    {
        BundleSettings::useFile(KOVRA_BUNDLE_FILE);
        restart(false);
    }

    // Reopens the stores from disk and makes a new session; `load()` when asked.
    void restart(bool load = true)
    {
        session.reset();
        if (withFallback_) {
            stack = openStack(dir.path(), keychain);
        } else {
            stack = {};
            stack.app = AppStore::open(dir.path(), *keychain);
            stack.secure = std::make_shared<SecureStore>(keychain, "kovra-desktop");
            stack.storage = std::make_shared<WalletStorage>(stack.app, stack.secure);
        }
        session = std::make_unique<AuthSession>(stack.storage, clock);
        session->onStateChange = [this](AuthSession::State s) { events.push_back("state " + stateName(s)); };
        session->onPasswordUnlock = [this](const SecretString& p) { events.push_back("password " + std::string(p.reveal())); };
        session->startHeartbeat = [this] { events.push_back("start heartbeat"); };
        session->stopHeartbeat = [this] { events.push_back("stop heartbeat"); };
        if (load) session->load();
    }

    // The "login" record for a password, with a fixed salt (the hash itself is PasswordHash's).
    void storeLogin(std::string_view password)
    {
        Json login = Json::emptyObject();
        login.set("email", Json(""));
        login.set("password", Json(PasswordHash::hash(SecretString(password), asBytes("0123456789abcdef"))));
        stack.secure->setObject("login", login);
    }

    std::optional<Json> rateLimit() const { return stack.app->object("__authRateLimit"); }
    bool hasItem(std::string_view account) const { return keychain->exists("kovra-desktop", account); }
    int64_t nowMs() const { return clock.nowMilliseconds(); }
    void advanceMs(int64_t ms) { clock.advance(std::chrono::milliseconds(ms)); }

    TempDir dir;
    std::shared_ptr<SecretStore> keychain;
    ManualClock clock{Clock::WallTime{} + std::chrono::milliseconds(kStartMs)};
    Stack stack;
    std::unique_ptr<AuthSession> session;
    std::vector<std::string> events;

private:
    bool withFallback_;
};

inline Json rateLimitJson(int64_t failed, double until)
{
    Json value = Json::emptyObject();
    value.set("failedAttempts", Json(static_cast<long long>(failed)));
    value.set("lockoutUntil", Json(until));
    return value;
}

inline WalletAccount account(std::string type, std::string publicKey, std::string name)
{
    WalletAccount a;
    a.type = std::move(type);
    a.publicKey = std::move(publicKey);
    a.accountName = std::move(name);
    a.privateKey = SecretString("0x01");
    a.createdAt = kStartMs;
    return a;
}

} // namespace kovra::test
