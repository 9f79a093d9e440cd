// The first start's import of the earlier application's data into the stores and the user
// defaults, its merge rules, its failures (said, never marked done), and the forgetting of a reset
// wallet's addresses in the user defaults.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Storage/P2PPaymentStore.hpp"
#include "ScriptedSecretStore.hpp"
#include "Storage/AppStore.hpp"
#include "Storage/MemorySecretStore.hpp"
#include "Storage/UserDefaults.hpp"
#include "Storage/WalletStorage.hpp"
#include "TestSupport.hpp"
#include "WalletImport/EarlierAppImport.hpp"
#include "WalletImport/ElectronLocalStorage.hpp"

namespace kovra {
namespace {

namespace fs = std::filesystem;

// The earlier local storage in the fixture keeps its ids under this same name. The number goes
// along into the import as the limit on the merged list.
const EarlierAppImport::SeenList seen{"vantri_announcement_seen_ids", 200};

// A data folder (with the earlier application's local storage when asked), its stores over an
// in-memory keychain, user defaults beside it, and the lines a run logs.
struct Start {
    // Declared first because folder and defaults are built from it. Members are destroyed in
    // reverse order, so the directory also outlives the user defaults and the opened storage.
    test::TempDir home;
    fs::path folder = home / "data";
    std::shared_ptr<MemorySecretStore> keychain = std::make_shared<MemorySecretStore>();
    UserDefaults defaults{home / "user-defaults.json"};
    std::vector<std::string> lines;
    // Holds this, so a Start must stay where it was built: a copy's log would still append to the
    // first object's lines.
    EarlierAppImport::Log log = [this](std::string_view line) { lines.emplace_back(line); };

    explicit Start(bool earlierData = true)
    {
        fs::create_directories(folder);
        if (!earlierData) return;
        // fs::copy creates only the last directory of its target, so the parent "Local Storage"
        // has to exist before the fixture is copied to "Local Storage/leveldb".
        fs::create_directories(folder / "Local Storage");
        // It holds the ids x, y, x, "ann-ß", the touch times 950 (0xaaaa) and 1500 (0xcccc), and the
        // payments uuid-1 and uuid-2.
        fs::copy(fs::path(KOVRA_FIXTURES_DIR) / "leveldb" / "chromium-localstorage",
                 ElectronLocalStorage::folder(folder));
    }
    // Opens the stores on first use and then hands out the same object, so that paid looks into
    // the very stores that run has filled. A failed open leaves the pointer null, and the next
    // call tries again.
    std::shared_ptr<WalletStorage> storage()
    {
        if (!storage_) storage_ = StorageOpening::open(folder, keychain).storage;
        return storage_;
    }
    // Gives nothing when the import succeeded or had already been done, and the failure text
    // otherwise, so a good run is one that tests false.
    std::optional<std::string> run() { return EarlierAppImport::run(folder, storage(), defaults, seen, log); }
    bool paid(const std::string& uuid)
    {
        // The aliasing constructor points at the AppStore but shares ownership of the whole
        // WalletStorage, so the AppStore cannot go away while the payment store holds it.
        return P2PPayment::Store(std::shared_ptr<AppStore>(storage(), &storage()->app())).get(uuid).has_value();
    }

private:
    std::shared_ptr<WalletStorage> storage_;
};

TEST(EarlierAppImport, SeenIdsKeepTheStoredOrderAndTheLastOnes)
{
    // 150 stored and 80 imported ids make 230, which is 30 over the limit, and the oldest go
    // first: s0 to s29 are dropped, s149 lands at 119 and n0 follows at 120.
    std::vector<std::string> stored, imported;
    for (int i = 0; i < 150; ++i) stored.push_back("s" + std::to_string(i));
    for (int i = 0; i < 80; ++i) imported.push_back("n" + std::to_string(i));
    auto merged = EarlierAppImport::mergeSeenIds(stored, imported, 200);
    ASSERT_EQ(merged.size(), 200u);
    EXPECT_EQ(merged.front(), "s30");
    EXPECT_EQ(merged[119], "s149");
    EXPECT_EQ(merged[120], "n0");
    EXPECT_EQ(merged.back(), "n79");

    struct Case {
        std::vector<std::string> stored;
        std::vector<std::string> imported;
        std::size_t limit;
        std::vector<std::string> merged;
    };
    // An imported id is left out when the stored list has it, so {a, b} with {a, c, b} gains c
    // alone, and both copies of x vanish when x is stored. The limit then cuts from the front of
    // the joined list: {a, b, c} at 2 leaves {b, c}, and a limit of 0 drops even the stored ids.
    const Case cases[] = {
        {{"a", "b"}, {"a", "c", "b"}, 200, {"a", "b", "c"}},
        {{}, {"x", "y", "x"}, 200, {"x", "y", "x"}}, // repeats within the import are kept
        {{"x"}, {"x", "x"}, 200, {"x"}},
        {{"a"}, {}, 200, {"a"}},
        {{"a", "b"}, {"c"}, 2, {"b", "c"}},
        {{"a", "b"}, {"c"}, 0, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(EarlierAppImport::mergeSeenIds(c.stored, c.imported, c.limit), c.merged);
}

TEST(EarlierAppImport, TouchTimesKeepTheLaterOne)
{
    test::TempDir dir;
    UserDefaults defaults(dir / "user-defaults.json");
    defaults.setNumber("platformTouch:lastSent:0xa", 1000);
    defaults.setNumber("platformTouch:lastSent:0xb", 1000);
    defaults.setNumber("platformTouch:lastSent:0xc", 1000);
    // 0xa is older and loses to the stored 1000, while 0xc wins by 0.5, so times are not rounded.
    // 0xd has no stored time and is taken as it is; 0xe and 0xf have none either, but 0 and -5
    // must not create an entry.
    EarlierAppImport::mergeTouchTimes(defaults, {{"platformTouch:lastSent:0xa", 999},
                                                 {"platformTouch:lastSent:0xb", 1000},
                                                 {"platformTouch:lastSent:0xc", 1000.5},
                                                 {"platformTouch:lastSent:0xd", 5},
                                                 {"platformTouch:lastSent:0xe", 0},
                                                 {"platformTouch:lastSent:0xf", -5}});
    const std::pair<const char*, std::optional<double>> expected[] = {
        {"platformTouch:lastSent:0xa", 1000},  {"platformTouch:lastSent:0xb", 1000},
        {"platformTouch:lastSent:0xc", 1000.5}, {"platformTouch:lastSent:0xd", 5},
        {"platformTouch:lastSent:0xe", std::nullopt}, {"platformTouch:lastSent:0xf", std::nullopt},
    };
    for (const auto& [key, value] : expected) {
        auto stored = defaults.value(key);
        EXPECT_EQ(stored ? stored->number() : std::nullopt, value) << key;
    }
}

TEST(EarlierAppImport, ImportsOnceIntoTheStoresAndTheDefaults)
{
    Start start;
    // Both entries clash with the fixture: y is also among its ids, and 1000 is later than its 950
    // for 0xaaaa, so the merge rules are tried through a whole import.
    start.defaults.setStringList(seen.key, {"y"});
    start.defaults.setNumber("platformTouch:lastSent:0xaaaa", 1000);

    EXPECT_FALSE(start.run());
    // The line counts what was read, not what changed: it says four ids though y was stored
    // already, and two check-ins though 0xaaaa keeps its 1000.
    EXPECT_EQ(start.lines,
              std::vector<std::string>{"imported from Electron localStorage: 2 pending payments, 4 seen ids, 2 check-ins"});
    EXPECT_TRUE(start.paid("uuid-1"));
    EXPECT_TRUE(start.paid("uuid-2"));
    EXPECT_EQ(start.defaults.stringList(seen.key), (std::vector<std::string>{"y", "x", "x", "ann-\xC3\x9F"}));
    EXPECT_EQ(start.defaults.number("platformTouch:lastSent:0xaaaa"), 1000);
    EXPECT_EQ(start.defaults.number("platformTouch:lastSent:0xcccc"), 1500);
    EXPECT_TRUE(ElectronLocalStorage::alreadyImported(start.folder));

    // A second run imports nothing and logs nothing.
    start.lines.clear();
    // With the list removed, a second merge would show itself by bringing it back.
    start.defaults.remove(seen.key);
    EXPECT_FALSE(start.run());
    EXPECT_TRUE(start.lines.empty());
    EXPECT_FALSE(start.defaults.stringList(seen.key));
}

TEST(EarlierAppImport, NothingToImportIsMarkedDoneAllTheSame)
{
    Start start(false);
    EXPECT_FALSE(start.run());
    EXPECT_EQ(start.lines,
              std::vector<std::string>{"imported from Electron localStorage: 0 pending payments, 0 seen ids, 0 check-ins"});
    EXPECT_TRUE(ElectronLocalStorage::alreadyImported(start.folder));
    EXPECT_FALSE(start.defaults.stringList(seen.key));
}

// Data that cannot be read, or user defaults that cannot be, is said: nothing is imported and no
// marker is written, so the next start tries again.
TEST(EarlierAppImport, WhatCannotBeReadFailsWithoutTheMarker)
{
    {
        Start start;
        fs::remove(ElectronLocalStorage::folder(start.folder) / "CURRENT");
        start.defaults.setStringList(seen.key, {"y"});
        const std::string expected = std::string(ElectronLocalStorage::unreadableMessage) + " (not a LevelDB database)";
        EXPECT_EQ(start.run(), expected);
        EXPECT_EQ(start.lines, std::vector<std::string>{"import from Electron localStorage failed: " + expected});
        EXPECT_FALSE(ElectronLocalStorage::alreadyImported(start.folder));
        EXPECT_FALSE(start.paid("uuid-1"));
        EXPECT_EQ(start.defaults.stringList(seen.key), std::vector<std::string>{"y"});
    }
    {
        Start start;
        const fs::path file = start.home / "broken-defaults.json";
        // The array and the object are not closed, so the text does not parse, and the check on
        // persists confirms that before the import is judged. The local storage is sound here,
        // which leaves the user defaults as the sole cause of the failure.
        test::writeFile(file, "{\"vantri_announcement_seen_ids\": [\"y\"");
        UserDefaults broken(file);
        ASSERT_FALSE(broken.persists());
        EXPECT_EQ(EarlierAppImport::run(start.folder, start.storage(), broken, seen, start.log),
                  std::string(EarlierAppImport::defaultsUnreadableMessage));
        EXPECT_EQ(start.lines, std::vector<std::string>{"import from Electron localStorage failed: " +
                                                        std::string(EarlierAppImport::defaultsUnreadableMessage)});
        EXPECT_FALSE(ElectronLocalStorage::alreadyImported(start.folder));
        // Payments are held back too, although their own data can be read: broken user defaults
        // stop the whole import, not just the ids and times.
        EXPECT_FALSE(start.paid("uuid-1"));
        EXPECT_EQ(test::readFile(file), "{\"vantri_announcement_seen_ids\": [\"y\"");
    }
}

TEST(EarlierAppImport, StoresThatCannotOpenAreLoggedAndNothingIsImported)
{
    Start start;
    auto keychain = std::make_shared<test::ScriptedSecretStore>();
    keychain->always("read", test::ScriptedSecretStore::Answer::error);
    auto opening = EarlierAppImport::openStoresAndImport(start.folder, keychain, start.defaults, seen, start.log);
    EXPECT_FALSE(opening.storage);
    ASSERT_TRUE(opening.failure);
    // failure tells of the opening and importFailure of an import over opened stores, so the
    // second stays empty when the first is set.
    EXPECT_FALSE(opening.importFailure);
    EXPECT_EQ(start.lines, std::vector<std::string>{"storage unavailable: " + *opening.failure});
    EXPECT_FALSE(ElectronLocalStorage::alreadyImported(start.folder));

    start.lines.clear();
    // The same folder opens with a working keychain, and the import still runs because the failed
    // start left no marker.
    opening = EarlierAppImport::openStoresAndImport(start.folder, start.keychain, start.defaults, seen, start.log);
    ASSERT_TRUE(opening.storage);
    EXPECT_FALSE(opening.failure);
    EXPECT_FALSE(opening.importFailure);
    ASSERT_EQ(start.lines.size(), 1u);
    EXPECT_EQ(start.lines[0].rfind("imported from Electron localStorage: 2 pending payments", 0), 0u) << start.lines[0];
}

TEST(EarlierAppImport, ForgettingAddressesRemovesEveryEntryThatNamesOneInAnyCase)
{
    test::TempDir dir;
    UserDefaults defaults(dir / "user-defaults.json");
    const std::string checksummed = "0x9858EfFD232B4033E47d90003D41EC34EcaEda94";
    // One address in two spellings makes two separate keys, and both have to go when the
    // mixed-case one is named.
    defaults.setNumber("platformTouch:lastSent:0x9858effd232b4033e47d90003d41ec34ecaeda94", 1.7e12);
    defaults.setNumber("platformTouch:lastSent:" + checksummed, 1.7e12);
    defaults.setNumber("platformTouch:lastSent:0x00000000000000000000000000000000000000aa", 1.6e12);
    defaults.setStringList(seen.key, {"a1"});

    EarlierAppImport::forgetAddresses(defaults, {});
    // An empty string is found in any text, so a plain search for it would match every key and
    // wipe the touch times.
    EarlierAppImport::forgetAddresses(defaults, {""});
    EXPECT_EQ(defaults.number("platformTouch:lastSent:" + checksummed), 1.7e12) << "nothing named, nothing removed";

    EarlierAppImport::forgetAddresses(defaults, {checksummed});
    EXPECT_FALSE(defaults.value("platformTouch:lastSent:0x9858effd232b4033e47d90003d41ec34ecaeda94"));
    EXPECT_FALSE(defaults.value("platformTouch:lastSent:" + checksummed));
    EXPECT_EQ(defaults.number("platformTouch:lastSent:0x00000000000000000000000000000000000000aa"), 1.6e12);
    EXPECT_EQ(defaults.stringList(seen.key), std::vector<std::string>{"a1"});
}

} // namespace
} // namespace kovra
