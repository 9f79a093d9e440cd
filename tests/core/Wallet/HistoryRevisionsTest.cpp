// Records changed by revisions appended to the history: the file is never written again for them,
// readers (whole reads, pages, the pending set, the swaps) fold them in this process and the next,
// with the index kept, rebuilt or not yet written, and an append cut short by a crash changes
// nothing. A record its id does not tell apart is changed by writing the list again.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "Encoding/Json.hpp"
#include "Storage/LegacyStorage.hpp"
#include "StorageSupport.hpp"
#include "TestSupport.hpp"
#include "Wallet/TransactionStore.hpp"
#include "Wallet/WalletError.hpp"

using namespace kovra;
using kovra::test::readFile;
using Revision = TransactionStore::Revision;
using Scope = TransactionStore::Scope;

namespace {

constexpr const char* alice = "0xAbCd000000000000000000000000000000000001";

// Transfers and swaps of one sender, one minute apart; every third pending.
Json record(int i, const std::string& id)
{
    return Json::objectOf({{"id", Json(id)}, {"hash", Json("0x" + std::to_string(1000 + i))},
                           {"type", Json(i % 4 == 0 ? "swap" : "transfer-native-token")}, {"from", Json(alice)},
                           {"chainId", Json("1")}, {"timestamp", Json(1'797'117'402'000LL + i * 60'000LL)},
                           {"txStatus", Json(i % 3 == 0 ? "pending" : "confirmed")}});
}

std::string textOf(const Json& record, std::string_view key)
{
    const Json* value = record.find(key);
    return value && value->string() ? *value->string() : "-";
}

// "id:status" of each record, as given.
std::vector<std::string> shown(const JsonArray& records)
{
    std::vector<std::string> out;
    for (const Json& r : records) out.push_back(textOf(r, "id") + ":" + textOf(r, "txStatus"));
    return out;
}

ino_t inode(const std::filesystem::path& file)
{
    struct stat status{};
    return ::stat(file.c_str(), &status) == 0 ? status.st_ino : 0;
}

struct History : kovra::test::MemoryStack {
    std::filesystem::path file = dir.path() / LegacyStorage::historyFileName;
    std::filesystem::path index = dir.path() / LegacyStorage::historyIndexFileName;
    TransactionStore store() const { return TransactionStore(stack.storage); }
    void add(int from, int to)
    {
        for (int i = from; i < to; ++i) store().add(record(i, "r" + std::to_string(i)), "");
    }
    void reopen() { stack = kovra::test::openStack(dir.path(), keychain); }

    // What each reader gives: the whole list, a page, the pending set and the swaps.
    struct Reads {
        std::vector<std::string> all, page, pending, swaps;
        bool operator==(const Reads&) const = default;
    };
    Reads reads() const
    {
        const TransactionStore s = store();
        return {shown(s.all()), shown(s.page({alice}, 1, 0, 1000).records), shown(s.pending()), shown(s.swaps(alice))};
    }
    // The same reads however the index comes: kept in this process, read from its file after a
    // reopen, built again from the history.
    void expectReads(const Reads& expected, const std::string& when)
    {
        SCOPED_TRACE(when);
        EXPECT_EQ(reads(), expected);
        reopen();
        EXPECT_EQ(reads(), expected) << "reopened";
        std::filesystem::remove(index);
        reopen();
        EXPECT_EQ(reads(), expected) << "index built again";
    }
};

// Settles the pending records whose ids are listed, as "confirmed" with a fee.
std::function<std::vector<Revision>(const JsonArray&)> settling(std::vector<std::string> ids)
{
    return [ids = std::move(ids)](const JsonArray& pending) {
        std::vector<Revision> out;
        for (std::size_t i = 0; i < pending.size(); ++i)
            if (std::find(ids.begin(), ids.end(), textOf(pending[i], "id")) != ids.end())
                out.push_back({.record = i, .fields = Json::objectOf({{"txStatus", Json("confirmed")}, {"fee", Json("21000")}})});
        return out;
    };
}

} // namespace

TEST(HistoryRevisions, AreAppendedAndFoldedByEveryReader)
{
    History h;
    h.add(0, 100);
    const History::Reads before = h.reads();
    const std::string bytes = readFile(h.file);
    const ino_t file = inode(h.file);

    // r99 and r3 settled; then a new swap added first and the oldest swap dropped, in one append.
    EXPECT_EQ(h.store().revise(Scope::pending, settling({"r99", "r3"})), 2u);
    const Json added = record(100, "r100");
    EXPECT_EQ(h.store().revise(Scope::swaps,
                               [](const JsonArray& swaps) { return std::vector<Revision>{{.record = swaps.size() - 1, .remove = true}}; },
                               &added),
              1u);

    const std::string after = readFile(h.file);
    EXPECT_EQ(after.substr(0, bytes.size()), bytes);
    EXPECT_EQ(inode(h.file), file);
    // Three revision lines and the added record: nothing else was written.
    EXPECT_EQ(std::count(after.begin() + static_cast<std::ptrdiff_t>(bytes.size()), after.end(), '\n'), 4);

    History::Reads expected = before;
    const auto settle = [](std::vector<std::string>& list, const std::string& id) {
        std::replace(list.begin(), list.end(), id + ":pending", id + ":confirmed");
    };
    for (auto* list : {&expected.all, &expected.page, &expected.swaps}) {
        settle(*list, "r99");
        settle(*list, "r3");
        std::erase(*list, "r0:pending");
    }
    std::erase(expected.pending, "r99:pending");
    std::erase(expected.pending, "r3:pending");
    std::erase(expected.pending, "r0:pending");
    for (auto* list : {&expected.all, &expected.page, &expected.swaps}) list->insert(list->begin(), "r100:confirmed");
    h.expectReads(expected, "revised");
    EXPECT_EQ(textOf(h.store().all()[1], "fee"), "21000");

    // update() writes the list again with the revisions folded in: the same records.
    h.store().update([](JsonArray&) {});
    EXPECT_NE(inode(h.file), file);
    h.expectReads(expected, "written again");
}

// An append cut short by a crash is passed over: the records read as they were before it, and the
// next append starts a line of its own.
TEST(HistoryRevisions, AnAppendCutShortChangesNothing)
{
    History h;
    h.add(0, 12);
    const std::string bytes = readFile(h.file);
    const History::Reads before = h.reads();
    h.store().revise(Scope::pending, settling({"r9"}));
    const std::string revised = readFile(h.file);
    const History::Reads settled = h.reads();
    ASSERT_NE(settled, before);

    const std::string line = revised.substr(bytes.size());
    for (const std::size_t cut : {std::size_t{1}, line.size() / 2, line.size() - 1}) {
        std::ofstream(h.file, std::ios::trunc | std::ios::binary) << bytes << line.substr(0, cut);
        h.expectReads(before, "cut at " + std::to_string(cut));
        // The settle again, after the unfinished line.
        h.store().revise(Scope::pending, settling({"r9"}));
        h.expectReads(settled, "settled after a cut at " + std::to_string(cut));
    }
}

// A revision reaches the latest record of its id: one without an id, or an earlier one of an id a
// later record has too, is changed by writing the list again, and only that record changes.
TEST(HistoryRevisions, ARecordItsIdDoesNotTellApartIsChangedByWritingTheListAgain)
{
    struct Case {
        const char* name;
        std::vector<Json> records; // oldest first
        std::size_t target;        // in the pending records, newest first
        std::vector<std::string> statuses;
        bool appended;
    };
    Json noId = record(3, "x");
    noId.object()->erase("id");
    const Case cases[] = {
        {"the later of one id", {record(0, "d"), record(3, "d")}, 0, {"d:confirmed", "d:pending"}, true},
        {"the earlier of one id", {record(0, "d"), record(3, "d")}, 1, {"d:pending", "d:confirmed"}, false},
        {"no id", {record(0, "a"), noId}, 0, {"-:confirmed", "a:pending"}, false},
        {"an empty id", {record(0, "a"), record(3, "")}, 0, {":confirmed", "a:pending"}, false},
    };
    for (const auto& c : cases) {
        History h;
        for (const Json& r : c.records) h.store().add(r, "");
        const ino_t file = inode(h.file);
        EXPECT_EQ(h.store().revise(Scope::pending,
                                   [&](const JsonArray&) {
                                       return std::vector<Revision>{{.record = c.target, .fields = Json::objectOf({{"txStatus", Json("confirmed")}})}};
                                   }),
                  1u)
            << c.name;
        EXPECT_EQ(inode(h.file) == file, c.appended) << c.name;
        EXPECT_EQ(shown(h.store().all()), c.statuses) << c.name;
        h.reopen();
        EXPECT_EQ(shown(h.store().all()), c.statuses) << c.name;
    }
}

// A history that cannot be read is never revised, nor taken for an empty one.
TEST(HistoryRevisions, AnUnreadableHistoryIsNeverRevised)
{
    History h;
    h.add(0, 10);
    std::ofstream(h.file, std::ios::app) << "enc:00\n";
    const std::string damaged = readFile(h.file);
    bool asked = false;
    const Json added = record(10, "r10");
    try {
        h.store().revise(Scope::pending, [&](const JsonArray&) {
            asked = true;
            return std::vector<Revision>{};
        }, &added);
        ADD_FAILURE() << "revised";
    } catch (const WalletError& error) {
        EXPECT_STREQ(error.what(), "The stored transaction history cannot be read, so it was not changed.");
    }
    EXPECT_FALSE(asked);
    EXPECT_EQ(readFile(h.file), damaged);
}

// The records of one hash or id, revisions folded in, decoded alone: an old line damaged in place
// since it was indexed stops neither.
TEST(HistoryRevisions, RecordsAreFoundByHashOrIdDecodingOnlyThose)
{
    History h;
    h.add(0, 30);
    h.store().add(record(31, "r6"), ""); // a later record of an id already there
    h.store().revise(Scope::pending, settling({"r9"}));
    h.store().revise(Scope::swaps, [](const JsonArray& swaps) {
        return std::vector<Revision>{{.record = swaps.size() - 1, .remove = true}}; // r0
    });
    std::string text = readFile(h.file);
    text[10] = text[10] == 'a' ? 'b' : 'a';
    std::ofstream(h.file, std::ios::in | std::ios::out | std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
    ASSERT_TRUE(h.store().all().empty());

    struct Case {
        const char* name;
        std::function<JsonArray(const TransactionStore&)> find;
        std::vector<std::string> found;
    };
    const Case cases[] = {
        {"by hash", [](const TransactionStore& s) { return s.withHash("0x1013"); }, {"r13:confirmed"}},
        {"by hash, settled", [](const TransactionStore& s) { return s.withHash("0x1009"); }, {"r9:confirmed"}},
        {"by id, two records", [](const TransactionStore& s) { return s.withId("r6"); }, {"r6:confirmed", "r6:pending"}},
        {"removed", [](const TransactionStore& s) { return s.withId("r0"); }, {}},
        {"unknown", [](const TransactionStore& s) { return s.withHash("0x9999"); }, {}},
        {"a hash is no id", [](const TransactionStore& s) { return s.withId("0x1013"); }, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(shown(c.find(h.store())), c.found) << c.name;
}
