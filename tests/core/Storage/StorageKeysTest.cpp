// The keyring's keys before the stores open: a safe-storage password is created only for a data
// folder that holds nothing made with one, and a folder marked as holding a wallet needs the
// wallet's items. Starting over moves the stored files aside, never deleting them.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Crypto/CryptoError.hpp"
#include "ScriptedSecretStore.hpp"
#include "Storage/ElectronStoreFile.hpp"
#include "Storage/LegacyStorage.hpp"
#include "Storage/SafeStorage.hpp"
#include "Storage/SecureStore.hpp"
#include "Storage/StartOver.hpp"
#include "Storage/StorageKeys.hpp"
#include "Storage/StoredWalletMark.hpp"
#include "StorageSupport.hpp"
#include "TestSupport.hpp"

using namespace kovra;
using kovra::test::errorOf;
using kovra::test::readFile;
using kovra::test::ScriptedSecretStore;
using kovra::test::TempDir;
using Answer = ScriptedSecretStore::Answer;

namespace {

const std::string settingsName(LegacyStorage::settingsFileName);
const std::string fallbackName(LegacyStorage::keychainFallbackFileName);

std::string encrypted(std::string_view password, std::string_view json)
{
    return SafeStorage(asBytes(password)).encodeValue(asBytes(json));
}

// A data folder with the given members in its two files (key path → stored text).
struct Folder {
    TempDir dir;
    Folder(const std::map<std::string, std::string>& settings, const std::map<std::string, std::string>& fallback,
           bool marked = false)
    {
        for (const auto& [name, members] : {std::pair{settingsName, settings}, std::pair{fallbackName, fallback}}) {
            if (members.empty()) continue;
            ElectronStoreFile file(dir / name);
            for (const auto& [key, value] : members) file.set(key, value);
            file.save();
        }
        if (marked) StoredWalletMark::set(dir.path(), true);
    }
    // Opens both files as the application does, then asks for the password.
    SecretBytes password(SecretStore& keychain) const
    {
        ElectronStoreFile settings(dir / settingsName);
        ElectronStoreFile fallback(dir / fallbackName);
        return StorageKeys::safeStoragePassword(keychain, {dir.path(), &settings, &fallback});
    }
};

std::string text(const SecretBytes& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

} // namespace

TEST(StorageKeys, APasswordIsCreatedOnlyForAFolderThatHoldsNothingMadeWithOne)
{
    const std::string missing(KeysMissingError::sentence);
    struct Case {
        const char* name;
        std::map<std::string, std::string> settings;
        std::map<std::string, std::string> fallback;
        bool marked;
        const char* error; // none: a password is created
    };
    const Case cases[] = {
        {"an empty folder", {}, {}, false, nullptr},
        {"values kept in clear by the earlier application", {{"a", "plain:1"}, {"b", "[2]"}}, {}, false, nullptr},
        {"an encrypted setting", {{"a", "plain:1"}, {"token-0xA-ETH-https://rpc.example", encrypted("old", "[]")}}, {},
         false, missing.c_str()},
        {"an encrypted setting that no longer decodes", {{"a", "enc:763130"}}, {}, false, missing.c_str()},
        {"an entry of the fallback file", {}, {{"kovra-desktop:wallets", encrypted("old", "v3:00")}}, false,
         missing.c_str()},
        {"a fallback entry kept in clear", {}, {{"kovra-desktop:login", "plain:{}"}}, false, missing.c_str()},
        {"the stored-wallet mark alone", {}, {}, true, missing.c_str()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Folder folder(c.settings, c.fallback, c.marked);
        ScriptedSecretStore keychain;
        if (c.error) {
            EXPECT_EQ(errorOf([&] { folder.password(keychain); }), c.error);
            EXPECT_THROW(folder.password(keychain), KeysMissingError);
            EXPECT_EQ(keychain.count("write"), 0u);
            continue;
        }
        const std::string created = text(folder.password(keychain));
        EXPECT_EQ(keychain.count("write"), 1u);
        EXPECT_EQ(keychain.calls.front().account, "*"); // read of any account
        EXPECT_EQ(created.size(), 24u);
        EXPECT_EQ(created.back(), '=');
        EXPECT_EQ(text(*keychain.memory.read(LegacyStorage::safeStorageService, LegacyStorage::safeStorageAccount)), created);
        // The next opening reads the same one.
        EXPECT_EQ(text(folder.password(keychain)), created);
        EXPECT_EQ(keychain.count("write"), 1u);
    }
}

// A password the keychain holds, under any account, is the folder's: nothing is made beside it,
// whatever the folder holds (a value it does not open reads as none in its store).
TEST(StorageKeys, AnExistingPasswordOfAnyAccountIsUsed)
{
    for (bool marked : {false, true}) {
        Folder folder({{"a", encrypted("mine", "1")}, {"b", "enc:763130"}}, {{"kovra-desktop:login", encrypted("x", "v3:00")}},
                      marked);
        ScriptedSecretStore keychain;
        keychain.memory.write(LegacyStorage::safeStorageService, "someone else", asBytes("mine"));
        EXPECT_EQ(text(folder.password(keychain)), "mine");
        EXPECT_EQ(keychain.count("write"), 0u);
    }
}

TEST(StorageKeys, AKeychainThatCannotAnswerNeverGetsANewPassword)
{
    for (Answer answer : {Answer::error, Answer::locked}) {
        Folder folder({}, {});
        ScriptedSecretStore keychain;
        keychain.script("read", answer);
        EXPECT_THROW(folder.password(keychain), KeychainError);
        EXPECT_EQ(keychain.count("write"), 0u);
    }
    Folder folder({}, {});
    ScriptedSecretStore refusing;
    refusing.always("write", Answer::error);
    EXPECT_THROW(folder.password(refusing), KeychainError);
}

TEST(StorageKeys, AMarkedFolderNeedsTheWalletsItems)
{
    struct Case {
        const char* name;
        bool marked;
        std::vector<std::string> items; // accounts stored in the keychain
        bool missing;
    };
    const Case cases[] = {
        {"no mark, nothing stored", false, {}, false},
        {"no mark, only the master secret", false, {std::string(LegacyStorage::masterSecretAccount)}, false},
        {"marked, the wallet's lists", true, {"wallets"}, false},
        {"marked, an unfinished sign-up's login", true, {"login"}, false},
        {"marked, a phrase", true, {"mnemonic"}, false},
        {"marked, nothing stored", true, {}, true},
        {"marked, only the master secret and the unlock password",
         true, {std::string(LegacyStorage::masterSecretAccount), "appPassword"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        if (c.marked) StoredWalletMark::set(dir.path(), true);
        auto keychain = std::make_shared<ScriptedSecretStore>();
        for (const auto& item : c.items) keychain->memory.write("kovra-desktop", item, asBytes("x"));
        SecureStore secure(keychain, "kovra-desktop");
        if (c.missing) EXPECT_THROW(StorageKeys::requireWalletItems(secure, dir.path()), KeysMissingError);
        else EXPECT_NO_THROW(StorageKeys::requireWalletItems(secure, dir.path()));
        EXPECT_EQ(keychain->count("write"), 0u);
    }
    // A keychain that cannot answer is no answer.
    TempDir dir;
    StoredWalletMark::set(dir.path(), true);
    auto keychain = std::make_shared<ScriptedSecretStore>();
    keychain->always("read", Answer::locked);
    SecureStore secure(keychain, "kovra-desktop");
    EXPECT_THROW(StorageKeys::requireWalletItems(secure, dir.path()), KeychainError);
}

// Starting over: the files made with the missing keys go into a new dated folder beside the
// others, byte for byte; nothing is deleted, nothing is written over, and what has nothing to do
// with the keys stays where it is.
// Only a folder that provably holds no wallet lets the welcome screen show before the keychain
// answers: anything that may hold one, or a folder that cannot be listed, proves nothing.
TEST(StoredWalletMark, OnlyAFolderWithNothingStoredIsProvablyEmpty)
{
    struct Case {
        const char* name;
        std::function<std::filesystem::path(const std::filesystem::path&)> make; // gives the data folder
        bool empty;
    };
    auto with = [](std::vector<std::string> files) {
        return [files](const std::filesystem::path& root) {
            const auto folder = root / "kovra-desktop";
            std::filesystem::create_directories(folder);
            for (const auto& file : files) std::ofstream(folder / file) << "{}";
            return folder;
        };
    };
    const Case cases[] = {
        {"no folder", [](const std::filesystem::path& root) { return root / "config" / "kovra-desktop"; }, true},
        {"an empty folder", with({}), true},
        {"what a run without a wallet leaves",
         with({std::string(LegacyStorage::windowStateFileName), std::string(LegacyStorage::launchAtLoginFileName),
               std::string(LegacyStorage::instanceLockFileName), std::string(LegacyStorage::localStorageImportedFileName)}),
         true},
        {"a settings file", with({settingsName}), false},
        {"a keychain fallback", with({fallbackName}), false},
        {"the stored-wallet mark", with({std::string(StoredWalletMark::fileName)}), false},
        {"an unknown file", with({"notes.txt"}), false},
        {"the earlier application's local storage",
         [](const std::filesystem::path& root) {
             const auto folder = root / "kovra-desktop";
             std::filesystem::create_directories(folder / "Local Storage" / "leveldb");
             return folder;
         },
         false},
        {"a file in the folder's place",
         [](const std::filesystem::path& root) {
             std::ofstream(root / "kovra-desktop") << "x";
             return root / "kovra-desktop";
         },
         false},
        {"below a file",
         [](const std::filesystem::path& root) {
             std::ofstream(root / "config") << "x";
             return root / "config" / "kovra-desktop";
         },
         false},
    };
    for (const auto& c : cases) {
        TempDir dir;
        EXPECT_EQ(StoredWalletMark::provablyEmpty(c.make(dir.path())), c.empty) << c.name;
    }
}

TEST(StartOver, MovesTheStoredFilesIntoANewDatedFolder)
{
    TempDir dir;
    // With the files go the copies that killed saves left of them, whatever their age.
    const std::map<std::string, std::string> stored = {
        {settingsName, R"({"a":"enc:76313000"})"}, {fallbackName, R"({"s:a":"enc:76313011"})"}, {"kovra-wallet-stored", ""},
        {"." + settingsName + ".a1B2c3", R"({"a":"enc:7631"})"}, {"." + fallbackName + ".Zz09yY", R"({"s:a":"enc:7631"})"}};
    const std::map<std::string, std::string> others = {
        {"kovra-window-state.json", "{}"}, {"kovra-native-localstorage-imported", ""}, {"native.lock", ""},
        {".kovra-window-state.json.a1B2c3", "{}"}, {"." + settingsName + ".a1B2", "{}"}};
    for (const auto& files : {stored, others})
        for (const auto& [name, content] : files) test::writeFile(dir / name, content);
    std::filesystem::create_directories(dir / "Local Storage" / "leveldb");
    test::writeFile(dir / "Local Storage" / "leveldb" / "000003.log", "earlier data");

    const auto now = Clock::WallTime{} + std::chrono::seconds(1'767'323'045); // 2026-01-02 03:04:05 UTC
    const auto aside = StartOver::moveStoredFilesAside(dir.path(), now);
    ASSERT_TRUE(aside);
    EXPECT_EQ(*aside, dir / "moved-aside-2026-01-02T03-04-05Z");
    for (const auto& [name, content] : stored) {
        EXPECT_FALSE(std::filesystem::exists(dir / name)) << name;
        EXPECT_EQ(readFile(*aside / name), content) << name;
    }
    for (const auto& [name, content] : others) EXPECT_EQ(readFile(dir / name), content) << name;
    EXPECT_EQ(readFile(dir / "Local Storage" / "leveldb" / "000003.log"), "earlier data");
    EXPECT_EQ(std::filesystem::status(*aside).permissions() & std::filesystem::perms::all, std::filesystem::perms::owner_all);

    // Nothing more to move: no folder. Again in the same second, with only some files: a folder of
    // its own beside the first, which stays as it was.
    EXPECT_EQ(StartOver::moveStoredFilesAside(dir.path(), now), std::nullopt);
    test::writeFile(dir / settingsName, "{}");
    const auto second = StartOver::moveStoredFilesAside(dir.path(), now);
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, dir / "moved-aside-2026-01-02T03-04-05Z-2");
    EXPECT_EQ(readFile(*second / settingsName), "{}");
    EXPECT_FALSE(std::filesystem::exists(*second / fallbackName));
    EXPECT_EQ(readFile(*aside / settingsName), stored.at(settingsName));
}
