#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "Crypto/CryptoError.hpp"
#include "ScriptedSecretStore.hpp"
#include "Storage/FileError.hpp"
#include "Storage/KeychainWithFallback.hpp"
#include "Storage/LegacyStorage.hpp"
#include "Storage/SecureStore.hpp"
#include "StorageSupport.hpp"
#include "TestSupport.hpp"

using namespace kovra;
using kovra::test::errorOf;
using kovra::test::readFile;
using kovra::test::ScopedEnv;
using kovra::test::ScriptedSecretStore;
using kovra::test::TempDir;
using kovra::test::text;
using Answer = ScriptedSecretStore::Answer;

namespace {

const std::string fallbackName(LegacyStorage::keychainFallbackFileName);

SecretBytes bytes(std::string_view text)
{
    return SecretBytes(text.begin(), text.end());
}

struct Fixture {
    TempDir dir;
    std::shared_ptr<ScriptedSecretStore> keychain = std::make_shared<ScriptedSecretStore>();
    std::unique_ptr<KeychainWithFallback> store;

    Fixture() { open(); }
    void open() { store = KeychainWithFallback::open(dir.path(), keychain); }
    nlohmann::json file() const { return nlohmann::json::parse(readFile(dir / fallbackName)); }
    bool fileExists() const { return std::filesystem::exists(dir / fallbackName); }
    SafeStorage cipher() { return SafeStorage(*keychain->memory.read(LegacyStorage::safeStorageService, std::nullopt)); }

    // The keychain takes the next write of the wallets: the entry leaves the file, and reads give
    // the keychain's item.
    void expectTheKeychainTakes(std::string_view wallets)
    {
        keychain->always("write", Answer::normal);
        store->write("kovra-desktop", "wallets", bytes(wallets));
        EXPECT_EQ(keychain->memory.read("kovra-desktop", "wallets"), bytes(wallets));
        EXPECT_FALSE(file().contains("kovra-desktop:wallets"));
        EXPECT_EQ(store->read("kovra-desktop", "wallets"), bytes(wallets));
    }
};

} // namespace

TEST(KeychainWithFallback, ItemsTheKeychainRefusesGoToTheFileUntilItAcceptsThem)
{
    Fixture f;
    f.keychain->always("write", Answer::error);
    f.store->write("kovra-desktop", "wallets", bytes("[1]"));
    std::string entry = f.file()["kovra-desktop:wallets"];
    EXPECT_EQ(entry, f.cipher().encodeValue(asBytes("[1]")));
    EXPECT_EQ(f.store->read("kovra-desktop", "wallets"), bytes("[1]"));
    EXPECT_TRUE(f.store->exists("kovra-desktop", "wallets"));
    EXPECT_FALSE(f.keychain->memory.exists("kovra-desktop", "wallets"));

    // Reopened from the file.
    f.open();
    EXPECT_EQ(f.store->read("kovra-desktop", "wallets"), bytes("[1]"));

    // The keychain takes the next write: the entry leaves the file.
    f.expectTheKeychainTakes("[2]");
}

// [1] is stored, [1,2] is refused by the keychain, [1,2,3] is accepted: the refused write is what
// reads give until a later one replaces it, so [1,2,3] is built on it and nothing is lost.
TEST(KeychainWithFallback, TheFileEntryOfARefusedWriteIsReadBeforeTheKeychainsOlderItem)
{
    Fixture f;
    f.store->write("kovra-desktop", "wallets", bytes("[1]"));
    f.keychain->always("write", Answer::error);
    f.store->write("kovra-desktop", "wallets", bytes("[1,2]"));
    EXPECT_EQ(f.keychain->memory.read("kovra-desktop", "wallets"), bytes("[1]"));
    EXPECT_EQ(f.store->read("kovra-desktop", "wallets"), bytes("[1,2]"));
    f.open();
    EXPECT_EQ(f.store->read("kovra-desktop", "wallets"), bytes("[1,2]"));
    // Also while the keychain cannot answer: the newest value is in the file.
    f.keychain->always("read", Answer::locked);
    EXPECT_EQ(f.store->read("kovra-desktop", "wallets"), bytes("[1,2]"));
    f.keychain->always("read", Answer::normal);

    f.expectTheKeychainTakes("[1,2,3]");
}

// [1,2] sits in the file (the keychain refused it). The keychain then takes [1,2,3], but the file
// cannot be saved: the write fails and changes neither store, so this run, a restart and the
// keychain agree on [1,2], and the next change builds on it. After every step one value holds
// everywhere.
TEST(KeychainWithFallback, AWriteWhoseFileCannotBeSavedChangesNeitherStore)
{
    Fixture f;
    const std::filesystem::path file = f.dir / fallbackName;
    auto everywhere = [&](std::string_view wallets) {
        EXPECT_EQ(text(f.store->read("kovra-desktop", "wallets")), wallets) << "this run";
        auto restarted = KeychainWithFallback::open(f.dir.path(), f.keychain);
        EXPECT_EQ(text(restarted->read("kovra-desktop", "wallets")), wallets) << "after a restart";
    };

    // 1. The keychain refuses [1,2]: the file holds it.
    f.keychain->always("write", Answer::error);
    f.store->write("kovra-desktop", "wallets", bytes("[1,2]"));
    everywhere("[1,2]");
    const std::string saved = readFile(file);

    // 2. The keychain would take [1,2,3]; a folder stands where the file must go.
    f.keychain->always("write", Answer::normal);
    std::filesystem::rename(file, f.dir / "aside.json");
    std::filesystem::create_directories(file / "inside");
    EXPECT_EQ(errorOf([&] { f.store->write("kovra-desktop", "wallets", bytes("[1,2,3]")); }),
              "cannot save " + fallbackName + ": Is a directory");
    EXPECT_FALSE(f.keychain->memory.exists("kovra-desktop", "wallets")) << "the keychain was not written";
    EXPECT_EQ(text(f.store->read("kovra-desktop", "wallets")), "[1,2]");
    std::filesystem::remove_all(file);
    std::filesystem::rename(f.dir / "aside.json", file);
    EXPECT_EQ(readFile(file), saved);

    // 3. A restart reads what this run reads.
    everywhere("[1,2]");

    // 4. The next change, saved: the keychain holds it and the file entry is gone.
    f.store->write("kovra-desktop", "wallets", bytes("[1,2,4]"));
    EXPECT_EQ(f.keychain->memory.read("kovra-desktop", "wallets"), bytes("[1,2,4]"));
    EXPECT_FALSE(f.file().contains("kovra-desktop:wallets"));
    everywhere("[1,2,4]");

    // A keychain that takes the item while the file cannot drop the entry: the entry holds the
    // same value, read before and after a restart.
    f.keychain->always("write", Answer::error);
    f.store->write("kovra-desktop", "wallets", bytes("[1,2,4,5]"));
    f.keychain->always("write", Answer::normal);
    f.keychain->before = [&](std::string_view operation) {
        if (operation != "write") return;
        std::filesystem::rename(file, f.dir / "aside.json");
        std::filesystem::create_directories(file / "inside");
    };
    f.store->write("kovra-desktop", "wallets", bytes("[1,2,4,5,6]"));
    f.keychain->before = nullptr;
    std::filesystem::remove_all(file);
    std::filesystem::rename(f.dir / "aside.json", file);
    EXPECT_EQ(f.keychain->memory.read("kovra-desktop", "wallets"), bytes("[1,2,4,5,6]"));
    everywhere("[1,2,4,5,6]");
}

TEST(KeychainWithFallback, AcceptedWritesNeverCreateTheFile)
{
    Fixture f;
    f.store->write("kovra-desktop", "wallets", bytes("[1]"));
    EXPECT_EQ(f.store->read("kovra-desktop", "wallets"), bytes("[1]"));
    EXPECT_TRUE(f.store->remove("kovra-desktop", "wallets"));
    EXPECT_FALSE(f.store->remove("kovra-desktop", "wallets"));
    EXPECT_FALSE(f.fileExists());
}

TEST(KeychainWithFallback, FallbackOnlyModeKeepsReadsAndWritesOutOfTheKeychain)
{
    Fixture f;
    ScopedEnv only("KOVRA_USE_KEYCHAIN_FALLBACK", "1");
    f.keychain->memory.write("kovra-desktop", "login", bytes("keychain"));
    auto writesBefore = f.keychain->count("write");
    auto readsBefore = f.keychain->count("read");
    f.store->write("kovra-desktop", "login", bytes("file"));
    EXPECT_EQ(f.keychain->count("write"), writesBefore);
    EXPECT_EQ(f.store->read("kovra-desktop", "login"), bytes("file"));
    EXPECT_EQ(f.store->read("kovra-desktop", "mnemonic"), std::nullopt);
    EXPECT_EQ(f.keychain->count("read"), readsBefore);

    // Deleting and asking still reach the keychain.
    EXPECT_TRUE(f.store->remove("kovra-desktop", "login"));
    EXPECT_FALSE(f.keychain->memory.exists("kovra-desktop", "login"));
    EXPECT_FALSE(f.file().contains("kovra-desktop:login"));
    f.keychain->memory.write("kovra-desktop", "other", bytes("x"));
    EXPECT_TRUE(f.store->exists("kovra-desktop", "other"));
}

TEST(KeychainWithFallback, AReadWithoutAccountAsksOnlyTheKeychain)
{
    Fixture f;
    f.keychain->always("write", Answer::error);
    f.store->write("svc", "acct", bytes("in file"));
    EXPECT_EQ(f.store->read("svc", std::nullopt), std::nullopt);
    f.keychain->memory.write("svc", "other", bytes("in keychain"));
    EXPECT_EQ(f.store->read("svc", std::nullopt), bytes("in keychain"));
}

TEST(KeychainWithFallback, DotsInNamesNestTheEntry)
{
    Fixture f;
    f.keychain->always("write", Answer::error);
    f.store->write("com.example", "a.b", bytes("nested"));
    EXPECT_TRUE(f.file()["com"]["example:a"]["b"].is_string());
    f.open();
    EXPECT_EQ(f.store->read("com.example", "a.b"), bytes("nested"));
    // The object on the way is not an item itself.
    EXPECT_EQ(f.store->read("com", "example:a"), std::nullopt);
    EXPECT_TRUE(f.store->remove("com.example", "a.b"));
    EXPECT_EQ(f.store->read("com.example", "a.b"), std::nullopt);
}

TEST(KeychainWithFallback, AReadTheKeychainCannotAnswerIsAnErrorNotAFallbackMiss)
{
    for (Answer answer : {Answer::error, Answer::locked}) {
        Fixture f;
        f.keychain->memory.write("kovra-desktop", "wallets", bytes("[1]"));
        f.keychain->script("read", answer);
        EXPECT_THROW(f.store->read("kovra-desktop", "wallets"), KeychainError);
        f.keychain->script("read", answer);
        EXPECT_THROW(f.store->read("kovra-desktop", "nothing"), KeychainError);
        EXPECT_EQ(f.store->read("kovra-desktop", "wallets"), bytes("[1]"));
    }
}

TEST(KeychainWithFallback, AFileEntryThatDoesNotDecodeIsAnError)
{
    Fixture f;
    std::ofstream(f.dir / fallbackName) << R"({"s:broken":"enc:76313000","s:notText":{"x":1},"s:plain":"plain:abc","s:bare":"xyz"})";
    f.open();
    std::string error = errorOf([&] { f.store->read("s", "broken"); });
    EXPECT_EQ(error.rfind("bad format: keychain fallback entry cannot be decoded (", 0), 0u) << error;
    EXPECT_EQ(f.store->read("s", "notText"), std::nullopt);
    EXPECT_EQ(f.store->read("s", "plain"), bytes("abc"));
    EXPECT_EQ(f.store->read("s", "bare"), bytes("xyz"));
    EXPECT_TRUE(f.store->exists("s", "notText"));
}

TEST(KeychainWithFallback, RemoveReportsAFileThatCannotBeSavedAndAKeychainThatCannotAnswer)
{
    Fixture f;
    f.keychain->always("write", Answer::error);
    f.store->write("s", "a", bytes("1"));
    f.keychain->memory.write("s", "b", bytes("2"));

    // The item may still be in the keychain: a reset must not read this as done.
    f.keychain->script("remove", Answer::error);
    EXPECT_THROW(f.store->remove("s", "a"), KeychainError);
    EXPECT_FALSE(f.file().contains("s:a")) << "the file entry went first";
    f.keychain->script("remove", Answer::locked);
    EXPECT_THROW(f.store->remove("s", "b"), KeychainError);
    EXPECT_EQ(f.store->read("s", "b"), bytes("2"));
    EXPECT_TRUE(f.store->remove("s", "b"));
    EXPECT_FALSE(f.store->remove("s", "b"));

    f.store->write("s", "c", bytes("3"));
    std::filesystem::remove_all(f.dir / fallbackName);
    std::filesystem::create_directory(f.dir / fallbackName); // the file can no longer be replaced
    auto removesBefore = f.keychain->count("remove");
    EXPECT_THROW(f.store->remove("s", "c"), FileError);
    EXPECT_EQ(f.keychain->count("remove"), removesBefore);
    EXPECT_THROW(f.store->write("s", "d", bytes("4")), FileError);
}

TEST(KeychainWithFallback, AFileThatCannotBeParsedStopsTheOpeningAndIsKept)
{
    TempDir dir;
    std::ofstream(dir / fallbackName) << R"(["kovra-desktop:wallets"])";
    auto keychain = std::make_shared<ScriptedSecretStore>();
    EXPECT_EQ(errorOf([&] { KeychainWithFallback::open(dir.path(), keychain); }),
              "bad format: kovra-desktop-keychain-fallback.json is not a JSON object");
    EXPECT_TRUE(keychain->calls.empty());
    EXPECT_EQ(readFile(dir / fallbackName), R"(["kovra-desktop:wallets"])");
}

// The whole fault: a keychain that could not answer once used to get a new master secret, and
// everything sealed before became unreadable when it answered again.
TEST(KeychainWithFallback, SecureStoreOverItNeverReplacesAMasterSecretItCouldNotRead)
{
    for (bool inFile : {false, true}) {
        Fixture f;
        if (inFile) f.keychain->always("write", Answer::error); // the master secret lives in the file
        SecureStore secure(std::shared_ptr<KeychainWithFallback>(std::move(f.store)), "kovra-desktop");
        secure.setJSON("wallets", asBytes("[1]"));
        auto fileBefore = f.fileExists() ? readFile(f.dir / fallbackName) : "";
        EXPECT_EQ(inFile, !fileBefore.empty());

        for (Answer answer : {Answer::error, Answer::locked}) {
            f.keychain->always("read", answer);
            if (inFile) {
                // The file holds the newest secret and items: they answer without the keychain.
                EXPECT_EQ(text(secure.json("wallets")), "[1]");
            } else {
                EXPECT_THROW(secure.setJSON("mnemonic", asBytes("\"m\"")), KeychainError);
                EXPECT_EQ(secure.json("wallets"), std::nullopt);
            }
            f.keychain->always("read", Answer::normal);
        }
        EXPECT_EQ(f.fileExists() ? readFile(f.dir / fallbackName) : "", fileBefore);
        EXPECT_EQ(text(secure.json("wallets")), "[1]");
        secure.setJSON("mnemonic", asBytes("\"m\""));
        EXPECT_EQ(text(secure.json("mnemonic")), "\"m\"");
        EXPECT_EQ(text(secure.json("wallets")), "[1]");
    }
}
