// The activity list's pages and the pending records, read through the history's index, are what a
// read of the whole history gives, however the history came to be: appended, settled, reopened,
// cut short by a crash, with its index missing, damaged or of another state of the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Encoding/Json.hpp"
#include "Encoding/TextCase.hpp"
#include "Storage/LegacyStorage.hpp"
#include "StorageSupport.hpp"
#include "TestSupport.hpp"
#include "Wallet/PendingTransfers.hpp"
#include "Wallet/TransactionStore.hpp"
#include "Wallet/WalletActivity.hpp"

using namespace kovra;
using kovra::test::readFile;

namespace {

constexpr const char* alice = "0xAbCd000000000000000000000000000000000001";
constexpr const char* bob = "0x00000000000000000000000000000000000000b2";

// A mix of what histories hold: two senders (one in another letter case), chains as numbers, texts
// and missing, times out of order, equal and missing, pending and settled transfers and swaps.
Json record(int i)
{
    Json r = Json::emptyObject();
    r.set("id", "r" + std::to_string(i));
    r.set("hash", "0x" + std::to_string(1000 + i));
    r.set("type", i % 5 == 0 ? "swap" : "transfer-native-token");
    r.set("networkType", "EVM");
    if (i % 7 != 3) r.set("from", i % 3 == 0 ? std::string(bob) : i % 2 ? std::string(alice) : TextCase::lower(alice));
    switch (i % 4) {
    case 0: r.set("chainId", "1"); break;
    case 1: r.set("chainId", 56); break;
    case 2: r.set("chainId", 1); break;
    default: break;
    }
    if (i % 6 != 5) r.set("timestamp", 1'797'117'402'000LL + (i * 7919 % 23) * 1000);
    r.set("txStatus", i % 3 == 1 ? "pending" : "confirmed");
    return r;
}

std::vector<std::string> ids(const JsonArray& records)
{
    std::vector<std::string> out;
    for (const auto& r : records) out.push_back(r.find("id") ? *r.find("id")->string() : "?");
    return out;
}

struct Query {
    std::vector<std::string> from;
    std::optional<int64_t> chain;
};

// What a read of the whole history gives for the query: its records in list order, sorted as the
// activity list is.
JsonArray wholeRead(const TransactionStore& store, const Query& query)
{
    JsonArray out;
    if (query.chain) {
        for (const auto& from : query.from)
            for (auto& r : store.list(from, *query.chain)) out.push_back(std::move(r));
        // list() is per sender: back in stored order before the sort.
        const auto all = ids(store.all());
        std::stable_sort(out.begin(), out.end(), [&](const Json& a, const Json& b) {
            return std::find(all.begin(), all.end(), *a.find("id")->string()) < std::find(all.begin(), all.end(), *b.find("id")->string());
        });
    } else {
        out = store.listAll(query.from);
    }
    return WalletActivity::newestFirst(std::move(out));
}

void expectAgreement(const TransactionStore& store, const std::string& when)
{
    SCOPED_TRACE(when);
    const std::vector<Query> queries = {
        {{alice}, std::nullopt}, {{TextCase::lower(alice)}, 1}, {{alice}, 56}, {{bob}, std::nullopt},
        {{alice, bob}, 1},       {{"0xnobody"}, std::nullopt},   {{alice}, 7},
    };
    for (const auto& query : queries) {
        const JsonArray whole = wholeRead(store, query);
        for (const auto& [first, count] : std::vector<std::pair<std::size_t, std::size_t>>{{0, 5}, {3, 4}, {0, 1000}, {whole.size(), 3}, {whole.size() + 2, 3}}) {
            const auto page = store.page(query.from, query.chain, first, count);
            EXPECT_EQ(page.total, whole.size());
            const std::size_t from = std::min(first, whole.size());
            const JsonArray part(whole.begin() + static_cast<std::ptrdiff_t>(from),
                                 whole.begin() + static_cast<std::ptrdiff_t>(std::min(whole.size(), from + count)));
            EXPECT_EQ(page.records, part) << query.from.front() << " chain " << query.chain.value_or(-1) << " from " << first;
        }
    }
    JsonArray pending;
    for (const auto& r : store.all())
        if (r.find("txStatus") && r.find("txStatus")->string() && *r.find("txStatus")->string() == "pending") pending.push_back(r);
    EXPECT_EQ(store.pending(), pending);
}

struct History : kovra::test::MemoryStack {
    std::filesystem::path file = dir.path() / LegacyStorage::historyFileName;
    std::filesystem::path index = dir.path() / LegacyStorage::historyIndexFileName;
    TransactionStore store() const { return TransactionStore(stack.storage); }
    void add(int from, int to)
    {
        for (int i = from; i < to; ++i) store().add(record(i), "https://rpc");
    }
    void reopen() { stack = kovra::test::openStack(dir.path(), keychain); }
};

} // namespace

TEST(HistoryPages, AgreeWithAWholeReadHoweverTheHistoryCameToBe)
{
    History h;
    expectAgreement(h.store(), "no history");
    h.add(0, 150);
    expectAgreement(h.store(), "appended");

    // Settled: the records leave the pending set, in this process and the next.
    const auto pendingBefore = h.store().pending().size();
    h.store().update([](JsonArray& list) {
        for (auto& r : list)
            if (*r.find("id") == Json("r1") || *r.find("id") == Json("r4")) r.set("txStatus", "confirmed");
    });
    const auto pending = ids(h.store().pending());
    EXPECT_EQ(pending.size(), pendingBefore - 2);
    EXPECT_EQ(std::count(pending.begin(), pending.end(), "r1") + std::count(pending.begin(), pending.end(), "r4"), 0);
    expectAgreement(h.store(), "settled");

    // Revised by lines appended after the records: some failed, one sent again by another sender on
    // another chain at another time, a swap dropped and one no longer a swap.
    using Revision = TransactionStore::Revision;
    h.store().revise(TransactionStore::Scope::pending, [](const JsonArray& records) {
        std::vector<Revision> out;
        for (std::size_t i = 0; i < records.size(); i += 3) out.push_back({.record = i, .fields = Json::objectOf({{"txStatus", Json("failed")}})});
        out.push_back({.record = 1, .fields = Json::objectOf({{"from", Json(bob)}, {"chainId", Json(56)}, {"timestamp", Json(5)}})});
        return out;
    });
    h.store().revise(TransactionStore::Scope::swaps, [](const JsonArray&) {
        return std::vector<Revision>{{.record = 2, .remove = true}, {.record = 5, .fields = Json::objectOf({{"type", Json("transfer-token")}})}};
    });
    const auto revisedPending = ids(h.store().pending());
    EXPECT_LT(revisedPending.size(), pending.size());
    expectAgreement(h.store(), "revised");
    h.reopen();
    EXPECT_EQ(ids(h.store().pending()), revisedPending);
    expectAgreement(h.store(), "reopened");

    h.add(150, 400); // past the point where the index file is written again
    h.reopen();
    expectAgreement(h.store(), "appended across a reopen");

    // A crash cut an append short: passed over, and the next record has a line of its own.
    const std::string whole = readFile(h.file);
    std::ofstream(h.file, std::ios::app) << whole.substr(0, 200);
    expectAgreement(h.store(), "cut short");
    h.add(400, 403);
    expectAgreement(h.store(), "appended after a cut");
    h.reopen();
    expectAgreement(h.store(), "reopened after a cut");
}

// A missing, damaged or stale index is built again from the history, never taken for an empty one.
TEST(HistoryPages, AnIndexThatDoesNotMatchIsBuiltAgain)
{
    History h;
    h.add(0, 200);
    const std::string older = readFile(h.file);
    h.add(200, 260);
    h.reopen();
    h.store().pending(); // the first read builds the index and keeps it
    h.reopen();          // written beside the read: done once the store is closed
    ASSERT_TRUE(std::filesystem::exists(h.index));
    const std::string sealed = readFile(h.index);
    EXPECT_EQ(sealed.find("transfer"), std::string::npos);
    EXPECT_EQ(sealed.find("0xabcd"), std::string::npos);

    std::string flipped = sealed;
    flipped[flipped.size() / 2] ^= 0x20;
    const std::vector<std::pair<std::string, std::function<void()>>> changes = {
        {"missing", [&] { std::filesystem::remove(h.index); }},
        {"empty", [&] { std::ofstream(h.index, std::ios::trunc); }},
        {"a byte changed", [&] { std::ofstream(h.index, std::ios::trunc | std::ios::binary) << flipped; }},
        {"cut short", [&] { std::ofstream(h.index, std::ios::trunc | std::ios::binary) << sealed.substr(0, sealed.size() - 40); }},
        {"not sealed", [&] { std::ofstream(h.index, std::ios::trunc) << "KHIX1"; }},
        // The history written again by something that keeps no index: in place and shorter, then
        // as a new file of the same length as the one indexed.
        {"history shorter", [&] { std::ofstream(h.file, std::ios::trunc | std::ios::binary) << older; }},
        {"history renamed over", [&] {
             const std::string now = readFile(h.file);
             std::filesystem::remove(h.file);
             std::ofstream(h.file, std::ios::binary) << now;
         }},
    };
    for (const auto& [name, change] : changes) {
        h.reopen();
        expectAgreement(h.store(), "before: " + name);
        change();
        h.reopen();
        EXPECT_FALSE(h.store().page({alice}, std::nullopt, 0, 10).records.empty()) << name;
        expectAgreement(h.store(), name);
    }
}

// Lines appended since the index was last saved are saved with it when the history is closed,
// however few: the next start reads them from the index, not by decoding them again.
TEST(HistoryPages, ClosingSavesTheLinesTheIndexTookSinceItsLastSave)
{
    History h;
    h.add(0, 200);
    h.reopen();
    h.store().pending(); // the first read builds the index and saves it
    h.reopen();
    const std::string saved = readFile(h.index);
    h.store().pending(); // read from the saved index
    h.add(200, 203);     // far fewer than a save waits for
    h.reopen();
    const std::string closed = readFile(h.index);
    EXPECT_NE(closed, saved);
    // A close with nothing new leaves the file as it was.
    h.store().pending();
    h.reopen();
    EXPECT_EQ(readFile(h.index), closed);
    expectAgreement(h.store(), "after the close");
}

// An unreadable history is not an empty one for the index either: pages and the pending set read
// as nothing, as the whole read does, and the index comes back once the history reads again.
TEST(HistoryPages, ADamagedLineAfterTheIndexedOnesReadsAsAWholeReadDoes)
{
    History h;
    h.add(0, 30);
    expectAgreement(h.store(), "readable");
    const std::string whole = readFile(h.file);
    std::ofstream(h.file, std::ios::app) << "enc:00\n";
    EXPECT_TRUE(h.store().all().empty());
    expectAgreement(h.store(), "a damaged line appended");
    std::ofstream(h.file, std::ios::trunc | std::ios::binary) << whole;
    expectAgreement(h.store(), "readable again");
    EXPECT_EQ(h.store().page({alice}, std::nullopt, 0, 1000).total, wholeRead(h.store(), {{alice}, std::nullopt}).size());
}

// The pending-transfer watch reads the pending records only: an old settled record is never
// decoded (here: one damaged in place since it was indexed no longer stops the round).
TEST(HistoryPages, ThePendingWatchReadsOnlyThePendingRecords)
{
    History h;
    for (int i = 0; i < 40; ++i) {
        Json r = record(i);
        r.set("from", alice);
        r.set("timestamp", 1000 + i);
        r.set("txStatus", i == 39 ? "pending" : "confirmed");
        h.store().add(std::move(r), "https://rpc");
    }
    ASSERT_EQ(ids(PendingTransfers::list(h.store(), alice, "EVM")), std::vector<std::string>{"r39"});
    // The oldest record's line, damaged without changing its length.
    std::string text = readFile(h.file);
    text[10] = text[10] == 'a' ? 'b' : 'a';
    std::ofstream(h.file, std::ios::in | std::ios::out | std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
    EXPECT_EQ(ids(PendingTransfers::list(h.store(), alice, "EVM")), std::vector<std::string>{"r39"});
    EXPECT_EQ(ids(h.store().page({alice}, std::nullopt, 0, 2).records), (std::vector<std::string>{"r39", "r38"}));
    // The next start takes the kept index as it is, without reading the history through.
    h.reopen();
    EXPECT_EQ(ids(PendingTransfers::list(h.store(), alice, "EVM")), std::vector<std::string>{"r39"});
    EXPECT_EQ(h.store().page({alice}, std::nullopt, 0, 2).total, 40u);
}
