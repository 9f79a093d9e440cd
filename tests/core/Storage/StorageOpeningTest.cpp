// Opening a data folder's stores: the router over both files and the keychain, the safe-storage
// password read once for both, and the reasons given when they cannot be opened, with the files
// left as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "ScriptedSecretStore.hpp"
#include "StorageSupport.hpp"
#include "Storage/LegacyStorage.hpp"
#include "Storage/StorageOpening.hpp"
#include "Storage/WalletStorage.hpp"
#include "TestSupport.hpp"

namespace kovra {
namespace {

namespace fs = std::filesystem;

long safeStorageCalls(const test::ScriptedSecretStore& keychain, const std::string& operation)
{
    return std::count_if(keychain.calls.begin(), keychain.calls.end(), [&](const auto& call) {
        return call.operation == operation && call.service == LegacyStorage::safeStorageService;
    });
}

TEST(StorageOpening, ReadsTheSafeStoragePasswordOnceForBothFiles)
{
    test::TempDir dir;
    auto keychain = std::make_shared<test::ScriptedSecretStore>();
    {
        // A first run creates the password, and both files are written with it.
        auto opening = StorageOpening::open(dir.path(), keychain);
        ASSERT_TRUE(opening.storage);
        EXPECT_FALSE(opening.failure);
        EXPECT_FALSE(opening.importFailure);
        EXPECT_EQ(safeStorageCalls(*keychain, "read"), 1);
        EXPECT_EQ(safeStorageCalls(*keychain, "write"), 1);
        opening.storage->app().setObject("probe", Json(std::string("settings")));
        // A keychain that refuses the write: the value lands in the fallback file, encrypted.
        keychain->always("write", test::ScriptedSecretStore::Answer::error);
        opening.storage->secure().setObject("probe", Json(std::string("fallback")));
    }
    keychain->calls.clear();
    // Reopened, each file decrypts with the one password read.
    auto opening = StorageOpening::open(dir.path(), keychain);
    ASSERT_TRUE(opening.storage);
    EXPECT_EQ(safeStorageCalls(*keychain, "read"), 1);
    EXPECT_EQ(safeStorageCalls(*keychain, "write"), 0);
    EXPECT_EQ(opening.storage->app().object("probe"), Json(std::string("settings")));
    EXPECT_EQ(opening.storage->secure().object("probe"), Json(std::string("fallback")));
}

TEST(StorageOpening, StoresThatCannotOpenSayWhyAndStayAsTheyWere)
{
    struct Case {
        const char* name;
        const char* file;       // written before the opening; none: the keychain refuses reads
        const char* reason;     // the failure's text, when it is a fixed one
    };
    const Case cases[] = {
        {"keychain refuses reads", nullptr, "The keychain reported an error. (-36)"},
        {"settings file is not JSON", "kovra-desktop-store.json", nullptr},
        {"fallback file is not JSON", "kovra-desktop-keychain-fallback.json", nullptr},
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        auto keychain = std::make_shared<test::ScriptedSecretStore>();
        if (c.file) test::writeFile(dir / c.file, "{not json");
        else keychain->always("read", test::ScriptedSecretStore::Answer::error);

        auto opening = StorageOpening::open(dir.path(), keychain);
        EXPECT_FALSE(opening.storage) << c.name;
        ASSERT_TRUE(opening.failure) << c.name;
        EXPECT_FALSE(opening.failure->empty()) << c.name;
        if (c.reason) {
            EXPECT_EQ(*opening.failure, c.reason) << c.name;
        }
        if (c.file) {
            // A file that cannot be read fails before the keychain is asked, and is kept.
            EXPECT_TRUE(keychain->calls.empty()) << c.name;
            EXPECT_EQ(test::readFile(dir / c.file), "{not json") << c.name;
        }
    }
}

TEST(StorageOpening, RemovesTheStoresLeftoverCopiesOlderThanTheProcess)
{
    test::TempDir dir;
    test::TempDir elsewhere;
    auto keychain = std::make_shared<test::ScriptedSecretStore>();
    ASSERT_TRUE(StorageOpening::open(dir.path(), keychain).storage);
    // A save killed before its rename leaves its temporary file: a whole copy of the store file.
    const std::vector<std::string> leftovers = {".kovra-desktop-store.json.a1B2c3", ".kovra-desktop-keychain-fallback.json.ZZZZZZ",
                                                ".kovra-desktop-history.log.000000", ".kovra-desktop-tokens.log.q9W8e7"};
    // Names that are not the store's temporaries, and another file's temporary.
    const std::vector<std::string> others = {".kovra-desktop-store.json.a1B2c",  ".kovra-desktop-store.json.a1B2c3d",
                                             ".kovra-desktop-store.json.a1-2c3", "kovra-desktop-store.json.a1B2c3",
                                             ".kovra-window-state.json.a1B2c3",  ".kovra-desktop-store.json.",
                                             "notes.txt"};
    for (const auto& names : {leftovers, others})
        for (const std::string& name : names) {
            test::writeFile(dir / name, R"({"copy":true})");
            ASSERT_NO_FATAL_FAILURE(test::makeOld(dir / name));
        }
    // Of the pattern, yet kept: one written after this process started (another process's save
    // under way), a link (never followed), a folder, and one in a folder below.
    const auto newer = dir / ".kovra-desktop-store.json.N3wer0";
    test::writeFile(newer, "{}");
    const auto target = elsewhere / "kept.json";
    test::writeFile(target, "{}");
    ASSERT_NO_FATAL_FAILURE(test::makeOld(target));
    const auto link = dir / ".kovra-desktop-store.json.L1nk00";
    fs::create_symlink(target, link);
    ASSERT_NO_FATAL_FAILURE(test::makeOld(link));
    const auto folder = dir / ".kovra-desktop-store.json.D1r000";
    fs::create_directory(folder);
    ASSERT_NO_FATAL_FAILURE(test::makeOld(folder));
    fs::create_directory(dir / "moved-aside-x");
    const auto below = dir / "moved-aside-x" / ".kovra-desktop-store.json.a1B2c3";
    test::writeFile(below, "{}");
    ASSERT_NO_FATAL_FAILURE(test::makeOld(below));

    auto opening = StorageOpening::open(dir.path(), keychain);
    ASSERT_TRUE(opening.storage);
    for (const std::string& name : leftovers) EXPECT_FALSE(test::present(dir / name)) << name;
    for (const std::string& name : others) EXPECT_TRUE(test::present(dir / name)) << name;
    for (const auto& kept : {newer, target, link, folder, below}) EXPECT_TRUE(test::present(kept)) << kept;
    EXPECT_TRUE(fs::is_symlink(link));
    opening.storage->app().setObject("probe", Json(std::string("after")));
    EXPECT_EQ(opening.storage->app().object("probe"), Json(std::string("after")));

    // Stores that do not open keep theirs: beside a file that cannot be read, they may be what a
    // person recovers by hand.
    test::writeFile(dir / LegacyStorage::settingsFileName, "{not json");
    test::writeFile(dir / leftovers[0], "{}");
    ASSERT_NO_FATAL_FAILURE(test::makeOld(dir / leftovers[0]));
    EXPECT_FALSE(StorageOpening::open(dir.path(), keychain).storage);
    EXPECT_TRUE(test::present(dir / leftovers[0]));
}

} // namespace
} // namespace kovra
