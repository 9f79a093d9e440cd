/*
 * Exercises the router that sends three sensitive keys to the keychain store and other keys to the
 * settings file. Each value is checked twice: through the router, and at the place where it should
 * have landed. Later tests cover odd values, clashes between nested keys, reopening over the same
 * folder and keychain, and concurrent use. The master secret is created on the first sensitive
 * write, which is why the threaded test starts from a fresh stack.
 */
#include <gtest/gtest.h>

#include <thread>

#include "Crypto/CryptoError.hpp"
#include "Storage/ElectronStoreFile.hpp"
#include "Storage/LegacyStorage.hpp"
#include "Storage/WalletStorage.hpp"
#include "StorageSupport.hpp"
#include "TestSupport.hpp"

using namespace kovra;
using kovra::test::errorOf;
using kovra::test::readFile;
using kovra::test::text;

namespace {

// Adds two probes that go past the router and its stores, so a value sent to the wrong place is
// noticed even when the router reads it back correctly.
struct Fixture : kovra::test::MemoryStack {
    bool inKeychain(std::string_view key) { return keychain->exists("kovra-desktop", key); }
    bool inSettings(std::string_view key)
    {
        auto path = dir / LegacyStorage::settingsFileName;
        // Opens the file anew on each call and so sees what was saved, not what the running store
        // holds in memory. A file not yet written counts as not having the key.
        return std::filesystem::exists(path) && ElectronStoreFile(path).value(key).has_value();
    }
};

} // namespace

TEST(WalletStorage, RoutesSensitiveKeysToTheKeychainAndAllOthersToTheSettingsFile)
{
    struct Case {
        const char* key;
        bool sensitive;
    };
    // Matching is exact: a capital letter or a trailing space makes a key an ordinary setting.
    // "appPassword" is not routed as sensitive either; callers must go to the keychain store for
    // it themselves.
    const Case cases[] = {
        {"wallets", true},         {"mnemonic", true},          {"login", true},
        {"Wallets", false},        {"wallets ", false},         {"appPassword", false},
        {"activeNetwork", false},  {"transactions", false},     {"__authRateLimit", false},
        {"p2p.pendingPayments", false}, {"token-0xabc-1-https://rpc.example/x", false}, {"", false},
    };
    Fixture f;
    for (const auto& c : cases) {
        EXPECT_EQ(WalletStorage::isSensitive(c.key), c.sensitive) << c.key;
        f.storage.setJSON(c.key, asBytes(R"({"v":1})"));
        // Together the two probes demand exactly one home for the value: present where it belongs
        // and absent from the other store.
        EXPECT_EQ(f.inKeychain(c.key), c.sensitive) << c.key;
        EXPECT_EQ(f.inSettings(c.key), !c.sensitive) << c.key;
        EXPECT_EQ(f.storage.object(c.key), Json::parse(R"({"v":1})")) << c.key;
        EXPECT_EQ(text(f.storage.json(c.key)), R"({"v":1})") << c.key;
        // The same store the router picks, reached directly.
        if (c.sensitive) EXPECT_EQ(text(f.storage.secure().json(c.key)), R"({"v":1})");
        else EXPECT_EQ(text(f.storage.app().json(c.key)), R"({"v":1})");
        // Clears the key from its store so that each case starts without leftovers from the one
        // before.
        f.storage.remove(c.key);
        EXPECT_EQ(f.storage.json(c.key), std::nullopt) << c.key;
        EXPECT_FALSE(f.inKeychain(c.key) || f.inSettings(c.key)) << c.key;
    }
    // Nothing sensitive ever reached the settings file in any form.
    f.storage.setJSON("mnemonic", asBytes("\"abandon ability\""));
    // Searches the raw text, so the key's name alone, even beside an encrypted value, would fail
    // the test.
    EXPECT_EQ(readFile(f.dir / LegacyStorage::settingsFileName).find("mnemonic"), std::string::npos);
}

TEST(WalletStorage, ValuesAndTheirEdgeCases)
{
    Fixture f;
    f.storage.setJSON("activeNetwork", asBytes("\"ethereum\""));
    EXPECT_EQ(f.storage.object("activeNetwork"), Json("ethereum"));
    f.storage.setJSON("wallets", asBytes("7"));
    EXPECT_EQ(f.storage.object("wallets"), Json(7));

    f.storage.setJSON("contacts", asBytes("not JSON"));
    // Text that is not JSON is stored and returned as it is, and only the parsed view reports no
    // value. Bytes that are not UTF-8 are refused on writing.
    EXPECT_EQ(text(f.storage.json("contacts")), "not JSON");
    EXPECT_EQ(f.storage.object("contacts"), std::nullopt);
    EXPECT_EQ(errorOf([&] { f.storage.setJSON("login", Bytes{0xff}); }), "bad format: JSON is not UTF-8");

    // "appPassword" lives in the keychain store, which the router does not send it to.
    f.storage.secure().setJSON("appPassword", asBytes("\"pw\""));
    EXPECT_EQ(f.storage.object("appPassword"), std::nullopt);

    // Removing a settings key that never existed still rewrites the file; a missing keychain item
    // is no error.
    std::filesystem::remove(f.dir / LegacyStorage::settingsFileName);
    f.storage.remove("neverSet");
    EXPECT_TRUE(std::filesystem::exists(f.dir / LegacyStorage::settingsFileName));
    f.storage.remove("mnemonic");

    // A nested key never takes the place of the value its parent holds, nor the reverse.
    f.storage.setJSON("p2p", asBytes("\"text\""));
    // The dot makes this a path into "p2p", which holds a text here. The write throws and the text
    // stays; once "p2p" is removed the same write succeeds.
    EXPECT_THROW(f.storage.setJSON("p2p.pendingPayments", asBytes("[]")), KeyPathError);
    EXPECT_EQ(f.storage.object("p2p"), Json("text"));
    f.storage.remove("p2p");
    f.storage.setJSON("p2p.pendingPayments", asBytes("[]"));
    EXPECT_EQ(f.storage.object("p2p.pendingPayments"), Json::emptyArray());
    EXPECT_EQ(f.storage.json("p2p"), std::nullopt); // an object, not a stored value
    EXPECT_THROW(f.storage.setJSON("p2p", asBytes("\"text\"")), KeyPathError);
    EXPECT_EQ(f.storage.object("p2p.pendingPayments"), Json::emptyArray());

    Json record;
    record.set("n", 1);
    f.storage.setObject("login", record);
    EXPECT_EQ(f.storage.object("login"), record);
}

TEST(WalletStorage, ValuesSurviveReopeningTheStack)
{
    Fixture f;
    f.storage.setJSON("wallets", asBytes("[\"w\"]"));
    f.storage.setJSON("activeNetwork", asBytes("\"bsc\""));
    // The first stack is still alive, but the new one has stores of its own and shares only the
    // folder and the keychain with it.
    auto again = kovra::test::openStack(f.dir.path(), f.keychain);
    EXPECT_EQ(text(again.storage->json("wallets")), "[\"w\"]");
    EXPECT_EQ(text(again.storage->json("activeNetwork")), "\"bsc\"");
    // Both stores share the one safe-storage password.
    EXPECT_EQ(f.keychain->size(), 1u + 2u); // password, master secret, wallets
}

// Many threads on one router: settings keys and sensitive keys at once, from a fresh install (so
// the master secret is created while other threads want it). Nothing may be lost.
TEST(WalletStorage, SeveralThreadsLoseNothing)
{
    Fixture f;
    constexpr int threads = 8;
    constexpr int settingsPerThread = 40;
    const std::vector<std::string> sensitive = {"wallets", "mnemonic", "login"};
    std::vector<std::thread> workers;
    // One counter per thread, so the workers never write to the same element and need no lock;
    // they are read only after the joins.
    std::vector<int> mismatches(threads, 0);
    for (int t = 0; t < threads; ++t) {
        // The thread number is captured by value because the loop goes on changing it. What is
        // captured by reference outlives the workers, which are joined below.
        workers.emplace_back([&, t] {
            // Threads 0 to 2 write one sensitive key each and thread 3 uses the keychain store
            // directly, so four threads may want the master secret at once. Threads 4 to 7 write
            // settings only.
            if (t < 3) {
                f.storage.setJSON(sensitive[t], asBytes("\"" + sensitive[t] + "\""));
                if (text(f.storage.json(sensitive[t])) != "\"" + sensitive[t] + "\"") ++mismatches[t];
            } else if (t == 3) {
                f.storage.secure().setJSON("appPassword", asBytes("\"pw\""));
            }
            for (int i = 0; i < settingsPerThread; ++i) {
                // Thread 5's key 7 is "thread5.key7" with the value 5007. No two threads share a
                // key, but all of them change the same file, so a save built on stale contents
                // would drop another thread's entry.
                std::string key = "thread" + std::to_string(t) + ".key" + std::to_string(i);
                std::string value = std::to_string(t * 1000 + i);
                f.storage.setJSON(key, asBytes(value));
                if (text(f.storage.json(key)) != value) ++mismatches[t];
                // Mixes in lookups of a key that nobody writes while the others are saving.
                f.storage.json("shared.missing");
            }
        });
    }
    for (auto& worker : workers) worker.join();
    EXPECT_EQ(mismatches, std::vector<int>(threads, 0));

    auto again = kovra::test::openStack(f.dir.path(), f.keychain);
    // 8 threads with 40 keys each make 320. Fewer would mean a lost write, more a sensitive key
    // that reached the settings. The stack is a reopened one, so the count is of what was saved.
    EXPECT_EQ(again.app->keys().size(), std::size_t(threads * settingsPerThread));
    for (int t = 0; t < threads; ++t)
        for (int i = 0; i < settingsPerThread; ++i)
            EXPECT_EQ(text(again.storage->json("thread" + std::to_string(t) + ".key" + std::to_string(i))),
                      std::to_string(t * 1000 + i));
    for (const auto& key : sensitive) EXPECT_EQ(text(again.storage->json(key)), "\"" + key + "\"");
    EXPECT_EQ(text(again.secure->json("appPassword")), "\"pw\"");
}
