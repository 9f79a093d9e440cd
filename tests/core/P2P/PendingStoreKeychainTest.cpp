// The pending-payment store over the real settings file, its cipher's password in gnome-keyring:
// records decode one by one, unreadable ones stay as they were, a failed save is reported, and
// concurrent changes are all kept.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "Storage/AppStore.hpp"
#include "Storage/LegacyStorage.hpp"
#include "Storage/P2PPaymentStore.hpp"
#include "Storage/SystemKeychain.hpp"
#include "TestSupport.hpp"

using namespace kovra;
using P2PPayment::Pending;
using P2PPayment::Store;

namespace {

// Every field but the uuid and `done` is fixed, the creation time included, so two calls with the
// same arguments compare equal. The tests rely on this to check a record read back against a fresh
// `pending("a")`.
Pending pending(const std::string& uuid, bool done = false)
{
    Pending p;
    p.paymentUuid = uuid;
    p.buyer = "0xf39fd6e51aad88f6f4ce6ab8827279cfffb92266";
    p.token = "0x00000000000000000000000000000000000070c1";
    p.payTo = "0x23618e81e3f5cdf7f54c3d65f7fbc0abf5b21e8f";
    p.chainId = 4242424242;
    p.grossWei = "2000007";
    p.txHash = "0x" + std::string(64, 'a');
    p.signedTx = "0xf86b";
    p.createdAt = 1'800'000'000;
    p.done = done;
    return p;
}

// The members depend on their order: `app` opens from `dir` and `keychain`, and `store` works over
// `app`. They are destroyed in reverse, so the folder outlives this fixture's use of it.
struct SettingsFile {
    test::TempDir dir;
    SystemKeychain keychain;
    std::shared_ptr<AppStore> app = AppStore::open(dir.path(), keychain);
    Store store{app};

    std::filesystem::path file() const { return dir.path() / LegacyStorage::settingsFileName; }
    // A missing key reads as `Json()`, so this cannot tell it from a stored `Json()`.
    Json stored() const { return app->object(P2PPayment::storeKey).value_or(Json()); }
    // Goes around `Store`, so a test can plant a value that `put` would not write.
    void storeRaw(const Json& value) { app->setObject(P2PPayment::storeKey, value); }
};

} // namespace

TEST(PendingStoreOnTheSettingsFile, KeepsAnUnreadableRecordAsItIsAmongGoodOnes)
{
    SettingsFile f;
    // Unreadable because most fields are missing and `grossWei` is a number where a good record
    // has a string.
    const Json bad = Json::objectOf({{"paymentUuid", "b"}, {"grossWei", 5}});
    JsonObject map;
    map.set("a", pending("a").toJson());
    map.set("b", bad);
    map.set("c", pending("c", true).toJson());
    f.storeRaw(Json(map));

    std::vector<std::string> all, resumable;
    // `all()` passes over "b" without failing and gives the rest in order; `resumable()` also
    // leaves out "c", which is done.
    for (const Pending& p : f.store.all()) all.push_back(p.paymentUuid);
    for (const Pending& p : f.store.resumable()) resumable.push_back(p.paymentUuid);
    EXPECT_EQ(all, (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(resumable, (std::vector<std::string>{"a"}));
    EXPECT_FALSE(f.store.get("b"));

    // Nothing writes over the unreadable record; the others change around it.
    EXPECT_FALSE(f.store.put(pending("b")));
    EXPECT_FALSE(f.store.update("b", [](Pending& p) { p.done = true; }));
    EXPECT_FALSE(f.store.remove("b"));
    EXPECT_TRUE(f.store.put(pending("d")));
    auto updated = f.store.update("a", [](Pending& p) { p.broadcast = true; });
    ASSERT_TRUE(updated);
    EXPECT_TRUE(updated->broadcast);
    EXPECT_TRUE(f.store.remove("c"));
    EXPECT_FALSE(f.store.remove("c"));

    // Read back from the file by a new store: the bad record is there as it was written.
    SystemKeychain keychain;
    std::shared_ptr<AppStore> reopened = AppStore::open(f.dir.path(), keychain);
    const Json stored = reopened->object(P2PPayment::storeKey).value_or(Json());
    EXPECT_EQ(*stored.find("b"), bad);
    EXPECT_FALSE(stored.find("c"));
    // Compares with the value `update` returned, so the returned copy and the saved record must
    // agree, `broadcast` included.
    EXPECT_EQ(Store(reopened).get("a"), updated);
    EXPECT_EQ(Store(reopened).get("d"), pending("d"));
}

TEST(PendingStoreOnTheSettingsFile, NeverWritesOverAStoredValueThatIsNotAMapOfRecords)
{
    // Each value gets its own settings file, so no round sees what an earlier one left.
    for (const Json& value : {Json("text"), Json(JsonArray{Json(1)}), Json(7), Json()}) {
        SettingsFile f;
        f.storeRaw(value);
        EXPECT_FALSE(f.store.put(pending("a"))) << value.dump();
        EXPECT_TRUE(f.store.all().empty()) << value.dump();
        EXPECT_EQ(f.stored(), value) << value.dump();
    }
}

TEST(PendingStoreOnTheSettingsFile, ReadsANullLastErrorAsNone)
{
    SettingsFile f;
    Json record = pending("a").toJson();
    record.set("lastError", nullptr);
    f.storeRaw(Json::objectOf({{"a", record}}));
    auto read = f.store.get("a");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->lastError, std::nullopt);
    // A null `lastError` must give the same record as one that never had the field.
    EXPECT_EQ(*read, pending("a"));

    auto failed = f.store.update("a", [](Pending& p) { p.lastError = "refused"; });
    ASSERT_TRUE(failed);
    EXPECT_EQ(*f.stored().find("a")->find("lastError"), Json("refused"));
    f.store.update("a", [](Pending& p) { p.lastError.reset(); });
    // Clearing the error takes the key out of the stored record; it is not written back as null.
    EXPECT_FALSE(f.stored().find("a")->find("lastError"));
}

TEST(PendingStoreOnTheSettingsFile, ReportsASaveThatFailedEvenForRoot)
{
    SettingsFile f;
    // This save must succeed: it creates the file removed below and leaves "a" as the record the
    // later refusals must not alter.
    ASSERT_TRUE(f.store.put(pending("a")));
    // A folder where the file must be written: no mode stops root, this does.
    std::filesystem::remove(f.file());
    std::filesystem::create_directory(f.file());
    EXPECT_FALSE(f.store.put(pending("b")));
    EXPECT_FALSE(f.store.update("a", [](Pending& p) { p.registered = true; }));
    EXPECT_FALSE(f.store.remove("a"));
    EXPECT_FALSE(f.store.get("b"));
    // The failed update and removal leave nothing behind: "a" is still there, with `registered`
    // unset.
    EXPECT_EQ(f.store.get("a"), pending("a"));
}

TEST(PendingStoreOnTheSettingsFile, LosesNoChangeOfEightThreads)
{
    SettingsFile f;
    // Makes 8 * 6 = 48 records, "0-0" to "7-5". No two threads share a uuid, but all the records
    // sit in one map under one key, so a thread saving a stale map would drop another's records.
    constexpr int threads = 8, each = 6;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            for (int i = 0; i < each; ++i) {
                const std::string uuid = std::to_string(t) + "-" + std::to_string(i);
                EXPECT_TRUE(f.store.put(pending(uuid)));
                EXPECT_TRUE(f.store.update(uuid, [](Pending& p) { p.registered = true; }));
            }
        });
    // The joins must come before the file is reopened, or the count could miss changes still under
    // way.
    for (auto& worker : workers) worker.join();

    SystemKeychain keychain;
    const auto records = Store(AppStore::open(f.dir.path(), keychain)).all();
    EXPECT_EQ(records.size(), static_cast<std::size_t>(threads * each));
    // A record that is present but not registered would mean its `put` survived and its `update`
    // was lost.
    for (const Pending& p : records) EXPECT_TRUE(p.registered) << p.paymentUuid;
}
