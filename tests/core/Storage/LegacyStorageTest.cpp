/*
 * Checks how environment variables turn into a data folder, a keychain service name and a fallback
 * switch, and how the keychain error and the in-memory store behave. The environment tests put
 * values in place with ScopedEnv and then call the static LegacyStorage functions in the same
 * process, so a function that remembered its first answer would fail the later cases.
 */
#include <gtest/gtest.h>

#include "Storage/LegacyStorage.hpp"
#include "Storage/MemorySecretStore.hpp"
#include "TestSupport.hpp"

using namespace kovra;
using kovra::test::ScopedEnv;

TEST(LegacyStorage, DataFolderFollowsTheEnvironment)
{
    ScopedEnv home("HOME", "/home/someone");
    ScopedEnv config("XDG_CONFIG_HOME", nullptr);
    {
        ScopedEnv dir("KOVRA_USER_DATA_DIR", nullptr);
        EXPECT_EQ(LegacyStorage::dataFolder(), "/home/someone/.config/kovra-desktop");
    }
    {
        // An empty variable counts as unset, so the result is the same default as in the block
        // above.
        ScopedEnv dir("KOVRA_USER_DATA_DIR", "");
        EXPECT_EQ(LegacyStorage::dataFolder(), "/home/someone/.config/kovra-desktop");
    }
    {
        ScopedEnv dir("KOVRA_USER_DATA_DIR", "/srv/wallet data ");
        EXPECT_EQ(LegacyStorage::dataFolder(), "/srv/wallet data "); // taken as it stands
    }
    {
        // A relative folder is resolved against the current directory, so the result is absolute.
        ScopedEnv dir("KOVRA_USER_DATA_DIR", "relative/dir");
        EXPECT_EQ(LegacyStorage::dataFolder(), std::filesystem::current_path() / "relative/dir");
    }
    {
        ScopedEnv dir("KOVRA_USER_DATA_DIR", nullptr);
        // HOME is still set here, so this shows that XDG_CONFIG_HOME wins over the .config folder
        // under HOME.
        ScopedEnv xdg("XDG_CONFIG_HOME", "/tmp/cfg");
        EXPECT_EQ(LegacyStorage::dataFolder(), "/tmp/cfg/kovra-desktop");
    }
}

TEST(LegacyStorage, KeychainServiceIsTrimmedOfSpacesAndTabsOnly)
{
    struct Case {
        const char* value;
        const char* service;
    };
    // The default applies after trimming: " \t " trims to nothing and gives kovra-desktop, while
    // the inner space of "a b" stays.
    const Case cases[] = {
        {nullptr, "kovra-desktop"},
        {"", "kovra-desktop"},
        {" \t ", "kovra-desktop"},
        {"  kovra-test\t", "kovra-test"},
        {"a b", "a b"},
        {"name\n", "name\n"}, // line breaks are not removed
    };
    for (const auto& c : cases) {
        ScopedEnv env("KOVRA_KEYCHAIN_SERVICE", c.value);
        EXPECT_EQ(LegacyStorage::secureStoreService(), c.service) << (c.value ? c.value : "<unset>");
    }
}

TEST(LegacyStorage, FallbackOnlyModeNeedsExactlyOne)
{
    // Unlike the service name, this value is not trimmed: " 1" and "1 " leave the mode off.
    const std::pair<const char*, bool> cases[] = {
        {nullptr, false}, {"1", true}, {"true", false}, {"01", false}, {" 1", false}, {"1 ", false}, {"", false},
    };
    for (const auto& [value, on] : cases) {
        ScopedEnv env("KOVRA_USE_KEYCHAIN_FALLBACK", value);
        EXPECT_EQ(LegacyStorage::keychainFallbackOnly(), on) << (value ? value : "<unset>");
    }
}

TEST(LegacyStorage, SensitiveKeysAreExactlyTheThreeSecrets)
{
    const auto& keys = LegacyStorage::sensitiveKeys();
    // Comparing whole sets makes an added key fail as well as a missing one.
    EXPECT_EQ(keys, (std::set<std::string, std::less<>>{"wallets", "mnemonic", "login"}));
    EXPECT_FALSE(keys.count("appPassword"));
    EXPECT_FALSE(keys.count("Wallets"));
}

TEST(KeychainError, DescribesItsStatus)
{
    EXPECT_STREQ(KeychainError(KeychainError::interactionNotAllowed).what(), "The keychain is locked. (-25308)");
    // The detail text stays out of what() and is read through detail() instead.
    EXPECT_STREQ(KeychainError(KeychainError::notAvailable, "Cannot autolaunch D-Bus").what(),
                 "No keychain is available. (-25291)");
    // A status without a known text still shows its number.
    EXPECT_STREQ(KeychainError(-1).what(), "unknown (-1)");
    EXPECT_STREQ(KeychainError(12345).what(), "unknown (12345)");
    EXPECT_EQ(KeychainError(KeychainError::notAvailable, "Cannot autolaunch D-Bus").detail(), "Cannot autolaunch D-Bus");
}

TEST(MemorySecretStore, KeepsItemsBySeriveAndAccount)
{
    MemorySecretStore store;
    EXPECT_EQ(store.read("svc", "a"), std::nullopt);
    EXPECT_EQ(store.read("svc", std::nullopt), std::nullopt);
    EXPECT_FALSE(store.remove("svc", "a"));

    store.write("svc", "a", toBytes("one"));
    store.write("svc", "a", toBytes("two")); // replaces
    EXPECT_EQ(store.size(), 1u);
    auto two = toBytes("two");
    EXPECT_EQ(store.read("svc", "a"), SecretBytes(two.begin(), two.end()));
    EXPECT_TRUE(store.exists("svc", "a"));

    // A service that is a prefix of another is not confused with it, in either direction.
    store.write("svc-longer", "x", toBytes("long"));
    // The lengths tell the items apart: "long" has 4 bytes, "two" has 3.
    EXPECT_EQ(store.read("svc-longer", std::nullopt)->size(), 4u);
    EXPECT_EQ(store.read("svc", std::nullopt)->size(), 3u);
    EXPECT_EQ(store.read("sv", std::nullopt), std::nullopt);
    EXPECT_FALSE(store.exists("svc", "x"));

    // An empty account and an empty value still make an item, so the read gives empty bytes, not
    // nullopt.
    store.write("other", "", Bytes{});
    EXPECT_TRUE(store.exists("other", ""));
    EXPECT_EQ(store.read("other", std::nullopt), SecretBytes{});

    EXPECT_TRUE(store.remove("svc", "a"));
    EXPECT_FALSE(store.exists("svc", "a"));
    // The item of svc-longer is still stored, and must not answer for svc.
    EXPECT_EQ(store.read("svc", std::nullopt), std::nullopt);
}
