// Opening a data folder's stores: the router over both files and the keychain, the safe-storage
// password read once for both, and the reasons given when they cannot be opened, with the files
// left as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "ScriptedSecretStore.hpp"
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

} // namespace
} // namespace kovra
