/*
 * Checks the stored transaction history: adding, editing and filtering it, and keeping it through
 * damage, cut-off writes, concurrent use and the move out of the settings file. Tests often plant
 * raw text under the settings key, act through a store, then compare ids or the stored bytes. The
 * first read or write moves a planted list into the history file; a list that cannot be read stays
 * put, reads then give an empty list and writes throw. Several stores may share one storage, so
 * some tests create extra ones to show that nothing rests on a single object. Lists run newest
 * first.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Encoding/Json.hpp"
#include "Storage/LegacyStorage.hpp"
#include "Storage/MemorySecretStore.hpp"
#include "Storage/WalletStorage.hpp"
#include "StorageSupport.hpp"
#include "TestSupport.hpp"
#include "Wallet/TransactionStore.hpp"
#include "Wallet/WalletError.hpp"

using namespace kovra;
using kovra::test::errorOf;
using kovra::test::readFile;
using kovra::test::TempDir;
using kovra::test::text;

namespace {

// The base is built before the derived member, so stack.storage exists when store is created from
// it.
struct Fixture : kovra::test::MemoryStack {
    TransactionStore store{stack.storage};

    // The bytes go in unparsed, which lets the tests plant malformed lists that the store itself
    // would not write.
    void setJSON(std::string_view key, std::string_view json) { stack.storage->setJSON(key, asBytes(json)); }
    std::string storedText(std::string_view key) { return text(stack.storage->json(key)); }
};

Json record(const std::string& json)
{
    return Json::parse(json);
}

// A record without a text id shows as "?", so it still takes its place in the compared order.
std::vector<std::string> ids(const JsonArray& records)
{
    std::vector<std::string> out;
    for (const auto& r : records) {
        const Json* id = r.find("id");
        out.push_back(id && id->isString() ? *id->string() : "?");
    }
    return out;
}

using Ids = std::vector<std::string>;

const std::string kUnreadableMessage = "The stored transaction history cannot be read, so this transaction was not added to it.";

} // namespace

TEST(TransactionStore, AddPutsRecordsFirstWithRpcAndStatus)
{
    Fixture f;
    EXPECT_TRUE(f.store.all().empty());
    f.store.add(record(R"({"id":"0x1","hash":"0x1","rpc":"old","txStatus":"confirmed","amount":"1000"})"), "https://rpc.one");
    f.store.add(record(R"({"id":"0x2","hash":"0x2"})"), "https://rpc.two");
    f.store.add(record(R"({"id":"0x3","hash":"0x3","txStatus":""})"), "");
    f.store.add(record(R"({"id":"0x4","hash":"0x4","txStatus":7})"), "r");

    auto all = f.store.all();
    ASSERT_EQ(ids(all), (Ids{"0x4", "0x3", "0x2", "0x1"}));
    // The rpc argument replaces the record's own "old" without moving the member, while a status
    // already given as text is kept. Statuses that are missing, empty or not text become pending,
    // as the next three records show.
    EXPECT_EQ(all[3].dump(), R"({"id":"0x1","hash":"0x1","rpc":"https://rpc.one","txStatus":"confirmed","amount":"1000"})");
    EXPECT_EQ(*all[2].find("txStatus"), Json("pending"));
    EXPECT_EQ(*all[2].find("rpc"), Json("https://rpc.two"));
    EXPECT_EQ(*all[1].find("txStatus"), Json("pending"));
    EXPECT_EQ(*all[0].find("txStatus"), Json("pending"));

    // On disk, through a storage opened afresh.
    auto again = kovra::test::openStack(f.dir.path(), f.keychain);
    EXPECT_EQ(TransactionStore(again.storage).all(), all);
}

TEST(TransactionStore, RecordsWithoutATextHashAreRefused)
{
    Fixture f;
    f.store.add(record(R"({"id":"keep","hash":"0xk"})"), "r");
    for (const char* bad : {R"({"id":"x","hash":""})", R"({"id":"x","hash":5})", R"({"id":"x","hash":null})", R"({"id":"x"})", "[]"}) {
        // The hash is checked before anything is stored, so the list still holds just the earlier
        // record. The last input, an array, has no members at all and is refused with the same
        // message.
        EXPECT_EQ(errorOf([&] { f.store.add(record(bad), "r"); }), "Invalid transaction hash.") << bad;
        EXPECT_EQ(ids(f.store.all()), Ids{"keep"}) << bad;
    }
    try {
        f.store.add(record(R"({"hash":""})"), "r");
        FAIL();
    } catch (const WalletError& e) {
        EXPECT_EQ(e, WalletError("Invalid transaction hash."));
        EXPECT_EQ(e.errorMessage(), "Invalid transaction hash.");
    }
}

TEST(TransactionStore, WalletErrorEquality)
{
    EXPECT_EQ(WalletError("x"), WalletError("x"));
    EXPECT_FALSE(WalletError("x") == WalletError("y"));
    EXPECT_STREQ(WalletError("x").what(), "x");
}

TEST(TransactionStore, AddRemovesExactlyTheMatchingPendingRecord)
{
    Fixture f;
    // Two pending records share the id "a", and one add takes away just the first, leaving the one
    // with n 2. The number 5 is an id that is not text and matches nothing here.
    f.setJSON(TransactionStore::pendingKey, R"([{"id":"a","n":1},{"id":"b"},{"id":"a","n":2},{"id":5}])");
    f.store.add(record(R"({"id":"a","hash":"0xa"})"), "r");
    EXPECT_EQ(f.storedText(TransactionStore::pendingKey), R"([{"id":"b"},{"id":"a","n":2},{"id":5}])");
    f.store.add(record(R"({"id":"zzz","hash":"0xz"})"), "r");
    EXPECT_EQ(f.storedText(TransactionStore::pendingKey), R"([{"id":"b"},{"id":"a","n":2},{"id":5}])");
    f.store.removePending("b");
    EXPECT_EQ(f.storedText(TransactionStore::pendingKey), R"([{"id":"a","n":2},{"id":5}])");

    // A record without an id removes a pending record whose id is the empty text.
    f.setJSON(TransactionStore::pendingKey, R"([{"id":""},{"x":1}])");
    f.store.add(record(R"({"hash":"0xnoid"})"), "r");
    EXPECT_EQ(f.storedText(TransactionStore::pendingKey), R"([{"x":1}])");

    // Unreadable pending lists are left as they are.
    for (const char* pending : {"not json", R"({"id":"q"})", R"([{"id":"q"},1])"}) {
        f.setJSON(TransactionStore::pendingKey, pending);
        // The add still succeeds, since the pending list is separate from the history. In the last
        // case one non-record makes the whole list unreadable, so even the matching "q" is not
        // taken out.
        f.store.add(record(R"({"id":"q","hash":"0xq"})"), "r");
        EXPECT_EQ(f.storedText(TransactionStore::pendingKey), pending);
    }
}

TEST(TransactionStore, NoPendingListIsCreated)
{
    Fixture f;
    f.store.add(record(R"({"id":"a","hash":"0xa"})"), "r");
    EXPECT_FALSE(f.stack.app->contains(TransactionStore::pendingKey));
}

TEST(TransactionStore, UnreadableStoredListIsNeverWrittenOver)
{
    struct Case {
        const char* name;
        const char* stored;
    };
    const Case cases[] = {
        {"not JSON", "[{\"id\":\"old\",\"hash\":\"0xold\"}"},
        {"an object", R"({"id":"old","hash":"0xold"})"},
        {"an array with a non-record", R"([{"id":"old","hash":"0xold"},"x"])"},
        {"a text", R"("0xold")"},
        {"empty text", ""},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.setJSON(TransactionStore::key, c.stored);
        // all() does not throw on an unreadable history, so an empty result does not prove that
        // there are no records. It is the writers that tell the two apart.
        EXPECT_TRUE(f.store.all().empty()) << c.name;
        EXPECT_EQ(errorOf([&] { f.store.add(record(R"({"id":"new","hash":"0xnew"})"), "r"); }), kUnreadableMessage) << c.name;
        // Clearing is refused too: the callback would work on a list that lacks the stored
        // records, and saving it would lose them.
        EXPECT_EQ(errorOf([&] { f.store.update([](JsonArray& list) { list.clear(); }); }),
                  "The stored transaction history cannot be read, so it was not changed.")
            << c.name;
        EXPECT_EQ(f.storedText(TransactionStore::key), c.stored) << c.name;
    }
}

TEST(TransactionStore, UndecodableStoredValueIsNeverWrittenOver)
{
    // Values that the settings file holds but that do not decode: a cipher text of another key and a
    // bare array where an encrypted text belongs.
    for (const char* member : {R"("enc:763130deadbeef")", R"([{"id":"raw","hash":"0xraw"}])"}) {
        TempDir dir;
        auto keychain = std::make_shared<MemorySecretStore>();
        // The keyring holds a password (whose key the value was not made with).
        keychain->write(LegacyStorage::safeStorageService, LegacyStorage::safeStorageAccount, asBytes("peanuts"));
        const auto file = dir.path() / LegacyStorage::settingsFileName;
        const std::string content = std::string("{\n  \"transactions\" : ") + member + "\n}";
        std::ofstream(file) << content;
        auto stack = kovra::test::openStack(dir.path(), keychain);
        TransactionStore store(stack.storage);
        EXPECT_TRUE(store.all().empty()) << member;
        EXPECT_EQ(errorOf([&] { store.add(record(R"({"id":"new","hash":"0xnew"})"), "r"); }), kUnreadableMessage) << member;
        EXPECT_EQ(readFile(file), content) << member;
    }
}

TEST(TransactionStore, StoredNullCountsAsEmpty)
{
    Fixture f;
    // JSON null means no history yet, unlike the empty text above, which counts as unreadable and
    // blocks the add.
    f.setJSON(TransactionStore::key, "null");
    f.store.add(record(R"({"id":"a","hash":"0xa"})"), "r");
    EXPECT_EQ(ids(f.store.all()), Ids{"a"});
}

// A user's records are never dropped without their action, however long the history grows.
TEST(TransactionStore, KeepsEveryRecordOfALongHistory)
{
    Fixture f;
    constexpr std::size_t stored = 20000;
    // One update stores the 20000 records together. They are pushed in index order, so after the
    // add the list runs newest, old0 and on to old19999, 20001 in all.
    f.store.update([](JsonArray& list) {
        for (std::size_t i = 0; i < stored; ++i)
            list.push_back(record(R"({"id":"old)" + std::to_string(i) + R"(","hash":"0x1"})"));
    });
    f.store.add(record(R"({"id":"newest","hash":"0x2"})"), "r");
    auto all = f.store.all();
    ASSERT_EQ(all.size(), stored + 1);
    EXPECT_EQ(ids(all).front(), "newest");
    EXPECT_EQ(ids(all).back(), "old" + std::to_string(stored - 1));
}

TEST(TransactionStore, UpdateEditsInPlace)
{
    Fixture f;
    f.store.add(record(R"({"id":"t1","hash":"0x1","type":"transfer-token"})"), "r");
    f.store.update([](JsonArray& list) {
        // The callback gets the list newest first, so a new record belongs at the front; appending
        // would make it the oldest.
        list.insert(list.begin(), record(R"({"id":"swap-0x2","hash":"0x2","type":"swap","orderId":"o1","txStatus":"pending"})"));
    });
    f.store.update([](JsonArray& list) {
        for (auto& r : list)
            if (r.find("orderId")) r.set("txStatus", "confirmed");
    });
    auto all = f.store.all();
    ASSERT_EQ(ids(all), (Ids{"swap-0x2", "t1"}));
    EXPECT_EQ(*all[0].find("txStatus"), Json("confirmed"));
    EXPECT_EQ(*all[1].find("rpc"), Json("r"));
}

TEST(TransactionStore, ConcurrentWritersLoseNothing)
{
    Fixture f;
    // 8 threads times 15 records makes 120. Threads 3 and 7 insert through update() and the other
    // six through add(), so both ways of writing compete.
    constexpr int kThreads = 8, kEach = 15;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Separate objects mean that the locking cannot rest on a member of one store; it has
            // to work across stores that share a storage.
            TransactionStore store(f.stack.storage); // each writer with its own store object
            for (int i = 0; i < kEach; ++i) {
                std::string id = "t" + std::to_string(t) + "-" + std::to_string(i);
                if (t % 4 == 3)
                    store.update([&](JsonArray& list) { list.insert(list.begin(), record(R"({"id":")" + id + R"(","hash":"0x"})")); });
                else
                    store.add(record(R"({"id":")" + id + R"(","hash":"0x)" + std::to_string(i) + R"("})"), "r");
            }
        });
    }
    for (auto& thread : threads) thread.join();
    auto all = f.store.all();
    std::set<std::string> unique;
    for (auto& id : ids(all)) unique.insert(id);
    // The total alone would miss one record lost while another is doubled, so the distinct ids are
    // counted too.
    EXPECT_EQ(all.size(), static_cast<std::size_t>(kThreads * kEach));
    EXPECT_EQ(unique.size(), static_cast<std::size_t>(kThreads * kEach));
    // Each writer's own records stay newest first.
    for (int t = 0; t < kThreads; ++t) {
        // Starts above the highest index, 14. Walking from the newest record, one thread's indices
        // must fall: 14, 13 and so on to 0.
        int last = kEach;
        for (auto& id : ids(all)) {
            std::string prefix = "t" + std::to_string(t) + "-";
            if (id.rfind(prefix, 0) != 0) continue;
            int i = std::stoi(id.substr(prefix.size()));
            EXPECT_LT(i, last);
            last = i;
        }
    }
}

TEST(TransactionStore, ListByAddressAndChain)
{
    // The records are planted directly, as they have no hash and add() would refuse them.
    Fixture f;
    f.setJSON(TransactionStore::key, R"([
        {"id":"1","from":"0xabc","chainId":"56"},
        {"id":"2","from":"0xABC","chainId":56},
        {"id":"3","from":"0xabc","chainId":" 56"},
        {"id":"4","from":"0xabc","chainId":true},
        {"id":"5","from":"0xabc","chainId":1},
        {"id":"6","from":"0xdef","chainId":56},
        {"id":"7","chainId":56},
        {"id":"8","from":5,"chainId":56},
        {"id":"9","from":"0xB","chainId":"5.6e1"},
        {"id":"10","from":"0xb","chainId":""},
        {"id":"11","from":"0xb","chainId":"  "}
    ])");
    // Addresses match whatever their letter case. The chain id may be a number or a text that
    // reads as one, so "56" and 56 match; " 56" with its leading space and true do not.
    EXPECT_EQ(ids(f.store.list("0xABC", 56)), (Ids{"1", "2"}));
    EXPECT_EQ(ids(f.store.list("0xb", 56)), Ids{"9"});
    // Empty and blank texts read as 0, so these records turn up under chain 0.
    EXPECT_EQ(ids(f.store.list("0xb", 0)), (Ids{"10", "11"}));
    // listAll ignores the chain and keeps the stored order, whatever the order of the addresses.
    // Records 7 and 8 have no text sender and match no address here.
    EXPECT_EQ(ids(f.store.listAll({"0xA", "0xB", "0xabc"})), (Ids{"1", "2", "3", "4", "5", "9", "10", "11"}));
    EXPECT_EQ(ids(f.store.listAll({"0xdef"})), Ids{"6"});
    EXPECT_EQ(ids(f.store.listAll({})), Ids{});
}

TEST(TransactionStore, Number)
{
    struct Case {
        const char* json;
        std::optional<double> value;
    };
    // Text made of spaces and tabs alone is 0, yet a newline is not, and a space beside digits
    // spoils the number. Hexadecimal and exponents are read: 0x38 is 3 times 16 plus 8, so 56.
    // Booleans, null, arrays and objects are no numbers.
    const Case cases[] = {
        {"\"\"", 0.0},   {"\"  \"", 0.0},  {"\"\\t \"", 0.0},   {"\"12\"", 12.0},      {"\"12 \"", std::nullopt},
        {"\" 12\"", std::nullopt}, {"\"0\"", 0.0}, {"\"-0\"", -0.0}, {"\"0x38\"", 56.0}, {"\"1e2\"", 100.0},
        {"\"abc\"", std::nullopt}, {"\"\\n\"", std::nullopt}, {"true", std::nullopt}, {"false", std::nullopt},
        {"56", 56.0}, {"5.5", 5.5}, {"null", std::nullopt}, {"[56]", std::nullopt}, {"{}", std::nullopt},
    };
    for (const auto& c : cases) {
        Json value = Json::parse(c.json, {.allowFragments = true});
        // -0.0 and 0.0 compare equal, so the "-0" row does not check the sign.
        EXPECT_EQ(TransactionStore::number(&value), c.value) << c.json;
    }
    // find() gives a null pointer for a missing member; passing it on is allowed and means no
    // number.
    EXPECT_EQ(TransactionStore::number(nullptr), std::nullopt);
}

// The earlier application kept the history in the settings file. It moves into the history file
// at the first read or write, in its order; what an earlier version writes there later moves in
// too, first and in place of the records of the same id.
TEST(TransactionStore, TheSettingsFileHistoryMovesIntoItsOwnFile)
{
    Fixture f;
    f.setJSON(TransactionStore::key, R"([{"id":"r2","hash":"0x2"},{"id":"r1","hash":"0x1"}])");
    const auto history = f.dir.path() / LegacyStorage::historyFileName;
    const auto settings = f.dir.path() / LegacyStorage::settingsFileName;
    EXPECT_FALSE(std::filesystem::exists(history));

    EXPECT_EQ(ids(f.store.all()), (Ids{"r2", "r1"}));
    EXPECT_TRUE(std::filesystem::exists(history));
    EXPECT_FALSE(f.stack.app->contains(TransactionStore::key));
    EXPECT_EQ(readFile(settings).find("transactions"), std::string::npos);
    EXPECT_EQ(readFile(history).find("r2"), std::string::npos); // sealed, as the settings were

    f.store.add(record(R"({"id":"new","hash":"0x3"})"), "r");
    auto again = kovra::test::openStack(f.dir.path(), f.keychain);
    EXPECT_EQ(ids(TransactionStore(again.storage).all()), (Ids{"new", "r2", "r1"}));

    // An earlier version of the application, run on the same folder, wrote its own list since.
    f.setJSON(TransactionStore::key, R"([{"id":"e1","hash":"0x4"},{"id":"r2","hash":"0x2","txStatus":"confirmed"}])");
    const auto all = f.store.all();
    // The settings list e1, r2 goes in front. The older r2 gives way to the confirmed one, and new
    // and r1 follow in their former order.
    EXPECT_EQ(ids(all), (Ids{"e1", "r2", "new", "r1"}));
    EXPECT_EQ(*all[1].find("txStatus"), Json("confirmed"));
    EXPECT_FALSE(f.stack.app->contains(TransactionStore::key));
}

// Nothing read is dropped before the history file holds it: when the file cannot be written, the
// settings value stays as it was, the records are shown from it, and nothing is added.
TEST(TransactionStore, AHistoryThatCannotMoveStaysInTheSettingsFile)
{
    Fixture f;
    const std::string stored = R"([{"id":"r1","hash":"0x1"}])";
    f.setJSON(TransactionStore::key, stored);
    std::filesystem::create_directory(f.dir.path() / LegacyStorage::historyFileName); // a write there fails

    EXPECT_EQ(ids(f.store.all()), Ids{"r1"});
    EXPECT_NE(errorOf([&] { f.store.add(record(R"({"id":"new","hash":"0x2"})"), "r"); }), "<no error>");
    EXPECT_NE(errorOf([&] { f.store.update([](JsonArray& list) { list.clear(); }); }), "<no error>");
    EXPECT_EQ(f.storedText(TransactionStore::key), stored);
}

// The settings file refused to grow past 64 MiB (its history sealed as hex, twice the records'
// size), so the transfer that crossed it went unrecorded.
TEST(TransactionStore, ARecordPastTheOldSizeLimitIsKept)
{
    Fixture f;
    const std::string memo(1 << 20, 'm');
    // 36 memos of 1 MiB, sealed as hex at twice their size, come to about 72 MiB, past the 64 MiB
    // mark. Fewer than 32 would stay below it.
    constexpr int large = 36;
    for (int i = 0; i < large; ++i) {
        Json r = record(R"({"hash":"0x1"})");
        r.set("id", "large" + std::to_string(i));
        r.set("memo", memo);
        f.store.add(std::move(r), "r");
    }
    f.store.add(record(R"({"id":"last","hash":"0x2"})"), "r");
    EXPECT_GT(std::filesystem::file_size(f.dir.path() / LegacyStorage::historyFileName), std::uintmax_t{64} << 20);

    auto again = kovra::test::openStack(f.dir.path(), f.keychain);
    const auto all = TransactionStore(again.storage).all();
    ASSERT_EQ(all.size(), static_cast<std::size_t>(large + 1));
    EXPECT_EQ(ids(all).front(), "last");
    EXPECT_EQ(ids(all).back(), "large0");
    EXPECT_EQ(*all.back().find("memo"), Json(memo));
}

// An append cut short by a crash held a record never reported as recorded: readers pass over it,
// and the next record is written on a line of its own.
TEST(TransactionStore, AnAppendCutShortIsPassedOver)
{
    Fixture f;
    f.store.add(record(R"({"id":"a","hash":"0x1"})"), "r");
    const auto history = f.dir.path() / LegacyStorage::historyFileName;
    const std::string whole = readFile(history);
    // The file now holds the whole record followed by the first half of a copy, with no line end
    // after it.
    std::ofstream(history, std::ios::app) << whole.substr(0, whole.size() / 2);
    EXPECT_EQ(ids(f.store.all()), Ids{"a"});

    // Were b written straight after the fragment, the two would form one broken line and b could
    // not be read back.
    f.store.add(record(R"({"id":"b","hash":"0x2"})"), "r");
    EXPECT_EQ(ids(f.store.all()), (Ids{"b", "a"}));
    f.store.update([](JsonArray& list) { list.pop_back(); });
    EXPECT_EQ(ids(f.store.all()), Ids{"b"});

    // A damaged line is not passed over: the history is unreadable, and is not replaced.
    std::ofstream(history, std::ios::app) << "enc:00\n";
    // The line just added ends with a newline, unlike the fragment above. Reads turn empty, and
    // even an update that changes nothing is refused.
    EXPECT_TRUE(f.store.all().empty());
    EXPECT_EQ(errorOf([&] { f.store.update([](JsonArray&) {}); }), "The stored transaction history cannot be read, so it was not changed.");
}

// Readers beside a writer see whole lists, each holding every record of the one before, and the
// settings file answers throughout.
TEST(TransactionStore, ReadersSeeWholeListsWhileRecordsAreAdded)
{
    Fixture f;
    f.stack.storage->setObject("activeNetwork", Json("ethereum"));
    constexpr int added = 150;
    std::atomic<bool> done = false;
    std::thread writer([&] {
        TransactionStore store(f.stack.storage);
        for (int i = 0; i < added; ++i) store.add(record(R"({"id":")" + std::to_string(i) + R"(","hash":"0x1"})"), "r");
        done = true;
    });
    std::size_t seen = 0;
    bool whole = true, answered = true;
    while (!done) {
        const auto all = ids(TransactionStore(f.stack.storage).all());
        // Records are only added here, so a shorter list than before means that one was missed.
        whole = whole && all.size() >= seen;
        // Ids count up from 0 and the newest comes first, so position i must hold size - 1 - i:
        // three records read 2, 1, 0. A gap or a half-read list fails this.
        for (std::size_t i = 0; i < all.size(); ++i)
            whole = whole && all[i] == std::to_string(all.size() - 1 - i);
        seen = all.size();
        answered = answered && f.stack.storage->object("activeNetwork") == Json("ethereum");
    }
    writer.join();
    EXPECT_TRUE(whole);
    EXPECT_TRUE(answered);
    EXPECT_EQ(f.store.all().size(), static_cast<std::size_t>(added));
}
