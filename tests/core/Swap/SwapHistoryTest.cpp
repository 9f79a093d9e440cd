// The swap history over a real wallet storage, and its merge with the stand-in's remote history.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <thread>
#include <sys/stat.h>

#include "Backend/SwapBackendClient.hpp"
#include "Encoding/ISO8601.hpp"
#include "Storage/LegacyStorage.hpp"
#include "SwapRig.hpp"
#include "Wallet/TransactionStore.hpp"

using namespace kovra;
using namespace kovra::test;

namespace {

// The mixed case is relied on: the stored `from` field keeps this spelling, while
// LocalItemsInTheBackendsShape asks with an upper-case spelling and still has to find the records.
constexpr const char* kWallet = "0xAbCdEf0000000000000000000000000000000001";
const std::string kHistoryPath = "/api/v2/debridge-swap/ulvar_getDeBridgeSwapHistory";

// The tests assert these fixed values literally: 0.5 ETH on chain 1 for 1540.2 USDT on chain 56.
// Without an order id the stored record has no `orderId` key, and its history item shows the hash
// as `OrderId` instead.
SwapHistory::SubmittedSwap submitted(const std::string& hash, SwapType type = SwapType::debridgeSameChain,
                                     std::optional<std::string> orderId = std::nullopt)
{
    return {hash, type, "ETH", "0.5", 1, "USDT", "1540.2", 56, kWallet, std::move(orderId)};
}

// A missing key and a value that is not text both give "?", so a comparison with "" passes only
// when the field is there and empty.
std::string textOf(const Json& record, std::string_view key)
{
    const Json* value = record.find(key);
    return value && value->string() ? *value->string() : "?";
}

// Keeps the order of the records, so one comparison checks both content and order. An element that
// is no object is dumped whole rather than looked into, which shows it in the failure message.
std::vector<std::string> column(const JsonArray& records, std::string_view key)
{
    std::vector<std::string> out;
    for (const Json& record : records) out.push_back(record.isObject() ? textOf(record, key) : record.dump());
    return out;
}

using Texts = std::vector<std::string>;

// Carries no `txStatus`. TransactionStore::pending() still counts such a record as pending, which
// the count of 47 in SavesAndSettlesByAppending depends on.
Json transfer(const std::string& hash)
{
    return Json::objectOf({{"id", Json(hash)}, {"hash", Json(hash)}, {"type", Json("transfer-native-token")},
                           {"from", Json(kWallet)}, {"chainId", Json("1")}});
}

// A remote history item in the backend's shape.
Json remoteItem(const std::string& orderId, const std::string& hash, const std::string& createdAt)
{
    // An empty hash or order id is written as "", not left out. Several tests send many items with
    // an empty hash, which must not be taken for copies of one another.
    return Json::objectOf({{"OrderId", Json(orderId)}, {"TxHash", Json(hash)}, {"CreatedAt", Json(createdAt)}});
}

// Serves `items` as the backend's history, paged as the request asks.
void serveRemote(SwapRig& rig, JsonArray items, bool withTotal = true)
{
    // The handler holds its own copies of `items` and `withTotal`, because it runs for later
    // requests, after this function has returned. Both query parameters are required: std::stoll
    // throws on an empty text.
    rig.maker.on("GET", kHistoryPath, [items, withTotal](const httplib::Request& request, httplib::Response& response) {
        const auto page = std::stoll(request.get_param_value("page"));
        const auto limit = std::stoll(request.get_param_value("limit"));
        JsonArray window;
        // Pages count from 1. With 30 items, page 2 and limit 20 the window is indexes 20 to 29; a
        // page past the end gives an empty list, not an error.
        for (auto i = (page - 1) * limit; i < static_cast<int64_t>(items.size()) && i < page * limit; ++i)
            window.push_back(items[static_cast<std::size_t>(i)]);
        Json data = Json::objectOf({{"items", Json(std::move(window))}});
        // Without a total the client has to tell from a short page that the list has ended.
        if (withTotal) data.set("total", static_cast<int64_t>(items.size()));
        response.set_content(Json::objectOf({{"status", Json("success")}, {"data", data}}).dump(), "application/json");
    });
}

// The remote pages the history route was asked for, in order.
std::vector<int64_t> pagesAsked(const SwapRig& rig)
{
    std::vector<int64_t> pages;
    for (const auto& request : rig.maker.requests()) {
        if (request.path != kHistoryPath) continue;
        const std::string& target = request.target;
        const auto at = target.find("page=");
        int64_t page = 0;
        // The 5 skips "page=" itself, and from_chars stops at the first character that is no
        // digit, such as the "&" before the next parameter. A request without the parameter is
        // recorded as page 0, so it still shows in the comparison.
        if (at != std::string::npos) std::from_chars(target.data() + at + 5, target.data() + target.size(), page);
        pages.push_back(page);
    }
    return pages;
}

} // namespace

TEST(SwapHistory, RecordsTheSwapWithItsRouteAndStatus)
{
    struct Case {
        SwapType type;
        std::optional<std::string> orderId;
        const char* status;
    };
    // Cross-chain orders and WUlvar swaps settle later: their records start pending.
    const Case cases[] = {
        {SwapType::debridgeSameChain, std::nullopt, "confirmed"},
        {SwapType::ulvarPyrinDex, std::nullopt, "confirmed"},
        {SwapType::debridgeCrossChain, "order-1", "pending"},
        {SwapType::wulvarSwap, std::nullopt, "pending"},
    };
    for (const auto& c : cases) {
        // Each case gets its own storage, so the single record found below can only come from this
        // save.
        SwapRig rig;
        ASSERT_TRUE(rig.swap->history().saveSwapTransaction(submitted("0xa1", c.type, c.orderId)));
        JsonArray stored = TransactionStore(rig.store.stack.storage).all();
        ASSERT_EQ(stored.size(), 1u);
        // The dumps are compared as text, so key order and value types count as well as values:
        // `chainId` is the text "1", while `fromChainId` and `toChainId` are numbers. The
        // timestamp is the rig's clock in milliseconds.
        Json expected = Json::objectOf({
            {"id", Json("swap-0xa1")}, {"hash", Json("0xa1")}, {"timestamp", Json(int64_t{1'800'000'000'000})},
            {"source", Json("extension")}, {"type", Json("swap")}, {"swapType", Json(rawValue(c.type))},
            {"networkType", Json("EVM")}, {"from", Json(kWallet)}, {"chainId", Json("1")}, {"rpc", Json("")},
            {"txStatus", Json(c.status)}, {"fromSymbol", Json("ETH")}, {"fromAmount", Json("0.5")},
            {"fromChainId", Json(1)}, {"toSymbol", Json("USDT")}, {"toAmount", Json("1540.2")}, {"toChainId", Json(56)},
        });
        // The order id comes last in the record. When there is none the key is absent, not null.
        if (c.orderId) expected.set("orderId", *c.orderId);
        EXPECT_EQ(stored[0].dump(), expected.dump()) << rawValue(c.type);
    }

    SwapRig rig;
    auto fromUlvar = submitted("0xb2", SwapType::wulvarSwap);
    // The network type follows the source chain and not the swap type: the same wulvarSwap type
    // gave "EVM" above, where the source was chain 1.
    fromUlvar.fromChainId = kUlvarChain;
    rig.swap->history().saveSwapTransaction(fromUlvar);
    EXPECT_EQ(textOf(TransactionStore(rig.store.stack.storage).all()[0], "networkType"), "Ulvar");
}

TEST(SwapHistory, KeepsTheFortyNewestSwapsAndEveryOtherRecord)
{
    SwapRig rig;
    // A second view of the storage the history writes to, so records added here and swaps saved
    // through the service end up in one list, newest first.
    TransactionStore store(rig.store.stack.storage);
    // Oldest first: 40 swaps with a transfer after every fourth.
    Texts expected;
    for (int i = 0; i < 40; ++i) {
        rig.swap->history().saveSwapTransaction(submitted("0xs" + std::to_string(i)));
        // True for i = 3, 7, ... 39, which makes ten transfers and, with the forty swaps, the
        // fifty records asserted below.
        if (i % 4 == 3) store.add(transfer("0xt" + std::to_string(i)), "");
    }
    ASSERT_EQ(store.all().size(), 50u);
    rig.swap->history().saveSwapTransaction(submitted("0xnew"));

    const JsonArray after = store.all();
    // One swap came in and one went out. The limit of forty counts swaps alone; if it counted all
    // records, the list would have been cut before this point.
    ASSERT_EQ(after.size(), 50u);
    EXPECT_EQ(textOf(after[0], "hash"), "0xnew");
    // Only the oldest swap went; the transfers stay where they were.
    Texts hashes = column(after, "hash");
    // Before the save the list ended 0xt3, 0xs3, 0xs2, 0xs1, 0xs0. With 0xs0 gone, 0xs1 is last
    // and 0xt3 is fourth from the end, older than most swaps and still kept.
    EXPECT_EQ(std::count(hashes.begin(), hashes.end(), "0xs0"), 0);
    EXPECT_EQ(hashes.back(), "0xs1");
    EXPECT_EQ(hashes[hashes.size() - 4], "0xt3");
    int transfers = 0;
    // The comparison adds 1 for each record that is not a swap.
    for (const Json& record : after) transfers += textOf(record, "type") != "swap";
    EXPECT_EQ(transfers, 10);
}

TEST(SwapHistory, AHistoryThatCannotBeReadIsLeftUntouched)
{
    struct Case {
        const char* name;
        const char* stored;
    };
    // The earlier application's list in the settings file: a non-record among the records makes it
    // unreadable, and the records stay with it.
    const Case cases[] = {
        {"a non-object element", R"([{"id":"t1","hash":"0x1","type":"transfer-token"},7])"},
        {"not JSON", R"([{"id":"t1")"},
        {"an object", R"({"id":"t1"})"},
    };
    for (const auto& c : cases) {
        SwapRig rig;
        // Written directly under the store's key, before the history has saved anything, so the
        // service meets this text as the list already there.
        rig.store.storage.setJSON(TransactionStore::key, asBytes(std::string_view(c.stored)));
        EXPECT_FALSE(rig.swap->history().saveSwapTransaction(submitted("0xa1", SwapType::debridgeCrossChain, "o1"))) << c.name;
        EXPECT_FALSE(rig.swap->history().confirmSwapTransaction("o1")) << c.name;
        EXPECT_FALSE(rig.swap->history().failSwapTransaction("0x1")) << c.name;
        // Compared as text, so even rewriting the same records with other spacing would fail. The
        // refusals above have to leave the stored bytes alone, not just return false.
        EXPECT_EQ(text(rig.store.storage.json(TransactionStore::key)), c.stored) << c.name;
        EXPECT_TRUE(rig.swap->history().localHistory(kWallet).empty()) << c.name;
    }

    // A damaged history file is not replaced either.
    SwapRig rig;
    // This save has to come first, since it creates the history file that is damaged next. It also
    // stores a pending swap with order id o1 for the confirmation below to look for.
    rig.swap->history().saveSwapTransaction(submitted("0xa1", SwapType::debridgeCrossChain, "o1"));
    const auto file = rig.store.dir.path() / LegacyStorage::historyFileName;
    // The stream is a temporary, so the line is flushed and the file closed at the end of the
    // statement, before the file is read back.
    std::ofstream(file, std::ios::app) << "enc:00\n";
    const std::string damaged = readFile(file);
    EXPECT_FALSE(rig.swap->history().saveSwapTransaction(submitted("0xa2")));
    // The intact line does hold a pending o1, so this false comes from the damaged line and not
    // from a missing record.
    EXPECT_FALSE(rig.swap->history().confirmSwapTransaction("o1"));
    EXPECT_EQ(readFile(file), damaged);
}

TEST(SwapHistory, WithoutStorageNothingIsRecorded)
{
    SwapBundle bundle;
    ManualClock clock;
    // The null pointer stands where the storage goes. Every call on the history must then report
    // failure or an empty list instead of dereferencing it.
    SwapService swap(SwapEndpoints{"http://127.0.0.1:9", {}}, nullptr, std::make_shared<URLSession>(), clock);
    EXPECT_FALSE(swap.history().saveSwapTransaction(submitted("0xa1")));
    EXPECT_FALSE(swap.history().confirmSwapTransaction("0xa1"));
    EXPECT_TRUE(swap.history().localHistory(kWallet).empty());
}

TEST(SwapHistory, ConfirmsAndFailsByOrderIdElseByHash)
{
    struct Case {
        const char* name;
        const char* key;
        bool fail;
        Texts statuses; // newest first: 0xc3 (order o2), 0xc2 (order o1), 0xc1 (order o1)
    };
    // Each case starts with three pending swaps and settles one of them, so the expected lists
    // also show that the other two keep their status. The same key argument is tried as an order
    // id and as a hash.
    const Case cases[] = {
        {"confirm by order id: the first match only", "o1", false, {"pending", "confirmed", "pending"}},
        {"fail by order id", "o2", true, {"failed", "pending", "pending"}},
        {"confirm by hash", "0xc1", false, {"pending", "pending", "confirmed"}},
        {"fail by hash", "0xc3", true, {"failed", "pending", "pending"}},
    };
    for (const auto& c : cases) {
        SwapRig rig;
        TransactionStore store(rig.store.stack.storage);
        // Two swaps share order id o1. Records are searched from the newest, so "o1" reaches 0xc2
        // and leaves the older 0xc1 pending; 0xc1 can still be settled by its hash.
        rig.swap->history().saveSwapTransaction(submitted("0xc1", SwapType::debridgeCrossChain, "o1"));
        rig.swap->history().saveSwapTransaction(submitted("0xc2", SwapType::debridgeCrossChain, "o1"));
        rig.swap->history().saveSwapTransaction(submitted("0xc3", SwapType::wulvarSwap, "o2"));
        // A transfer whose fields look like a swap's is never changed.
        Json lookalike = transfer("0xc1");
        // Added last, this record is the newest and comes before the swaps in the list. It matches
        // both "o1" and "0xc1", so a search that did not check the record type would change it
        // first.
        lookalike.set("orderId", "o1");
        lookalike.set("txStatus", "pending");
        store.add(lookalike, "");

        const bool changed = c.fail ? rig.swap->history().failSwapTransaction(c.key) : rig.swap->history().confirmSwapTransaction(c.key);
        EXPECT_TRUE(changed) << c.name;
        JsonArray all = store.all();
        EXPECT_EQ(textOf(all[0], "txStatus"), "pending") << c.name;
        // The first element is the transfer, checked just above; the rest are the three swaps,
        // newest first.
        EXPECT_EQ(column(JsonArray(all.begin() + 1, all.end()), "txStatus"), c.statuses) << c.name;
    }

    SwapRig rig;
    rig.swap->history().saveSwapTransaction(submitted("0xc1", SwapType::debridgeCrossChain, "o1"));
    const std::string before = TransactionStore(rig.store.stack.storage).all()[0].dump();
    // A key that matches no record, and an empty key, both return false and leave the stored
    // record as it was.
    EXPECT_FALSE(rig.swap->history().confirmSwapTransaction("o9"));
    EXPECT_FALSE(rig.swap->history().confirmSwapTransaction(""));
    EXPECT_EQ(TransactionStore(rig.store.stack.storage).all()[0].dump(), before);
}

TEST(SwapHistory, FailedSwapsShowAsStatusThree)
{
    // The three swaps all start pending; one is failed, one confirmed and one left alone, which
    // covers the numbers the history shows: 3 for failed, 1 for confirmed, 0 for pending.
    SwapRig rig;
    rig.swap->history().saveSwapTransaction(submitted("0xd1", SwapType::wulvarSwap, "o1"));
    rig.swap->history().saveSwapTransaction(submitted("0xd2", SwapType::debridgeCrossChain, "o2"));
    rig.swap->history().saveSwapTransaction(submitted("0xd3", SwapType::debridgeCrossChain, "o3"));
    rig.swap->history().failSwapTransaction("o1");
    rig.swap->history().confirmSwapTransaction("o2");
    const JsonArray items = rig.swap->history().localHistory(kWallet);
    ASSERT_EQ(items.size(), 3u);
    std::map<std::string, std::pair<int64_t, std::string>> byHash;
    // Collected by hash so that the checks do not depend on order. The dump of FulfilledTxHash
    // keeps null apart from text: a confirmed swap carries its own hash there in quotes, the
    // others a bare null.
    for (const Json& item : items)
        byHash[textOf(item, "TxHash")] = {*item.find("Status")->exactInt64(), item.find("FulfilledTxHash")->dump()};
    EXPECT_EQ(byHash["0xd1"], (std::pair<int64_t, std::string>{3, "null"}));
    EXPECT_EQ(byHash["0xd2"], (std::pair<int64_t, std::string>{1, "\"0xd2\""}));
    EXPECT_EQ(byHash["0xd3"], (std::pair<int64_t, std::string>{0, "null"}));
}

TEST(SwapHistory, LocalItemsInTheBackendsShape)
{
    SwapRig rig;
    TransactionStore store(rig.store.stack.storage);
    // The milliseconds show up twice in the expected item: `Id` is the last twelve digits,
    // 765000123456, and `CreatedAt` is the same instant with its .456 fraction.
    rig.clock.setNow(Clock::WallTime(std::chrono::milliseconds(1'765'000'123'456)));
    rig.swap->history().saveSwapTransaction(submitted("0xe1", SwapType::debridgeCrossChain, "o1"));
    // A record of another wallet, and one without hash or order id.
    auto other = submitted("0xe2");
    // Differs from kWallet in more than case, so this record has to be left out of the result
    // below.
    other.wallet = "0x0000000000000000000000000000000000000002";
    rig.swap->history().saveSwapTransaction(other);
    // Appended straight to the list, at its oldest end, which makes it the second item. It
    // bypasses saveSwapTransaction because that always writes a hash, and its timestamp is text
    // instead of a number.
    store.update([](JsonArray& list) {
        list.push_back(Json::objectOf({{"id", Json("swap-x")}, {"type", Json("swap")}, {"from", Json("0xabcdef0000000000000000000000000000000001")},
                                       {"timestamp", Json("soon")}}));
    });

    // Even the "0X" prefix is upper case here, while one stored address is mixed case and the
    // other lower case. Both must match, and each item returns its own stored spelling.
    const JsonArray items = rig.swap->history().localHistory("0XABCDEF0000000000000000000000000000000001");
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].dump(),
              R"({"Id":765000123456,"OrderId":"o1","TxHash":"0xe1","SrcChainId":1,"DstChainId":56,)"
              R"("SrcNetworkSymbol":"Chain 1","DstNetworkSymbol":"Chain 56","SrcTokenSymbol":"ETH","SrcTokenAddress":"",)"
              R"("SrcAmount":"0.5","SrcAmountUsd":0,"DstTokenSymbol":"USDT","DstTokenAddress":"","DstEstimatedAmount":"1540.2",)"
              R"("DstAmountUsd":0,"SourceAddress":"0xAbCdEf0000000000000000000000000000000001","DestinationAddress":"",)"
              R"("Status":0,"FulfilledTxHash":null,"CreatedAt":"2025-12-06T05:48:43.456Z"})");
    // Shows what each gap turns into: the record's `id` serves as order id, a missing hash becomes
    // "", missing chain ids, symbols and amounts become null, the network names fall back to
    // "Chain 0", and an unusable timestamp gives `Id` 0 and the 1970 date.
    EXPECT_EQ(items[1].dump(),
              R"({"Id":0,"OrderId":"swap-x","TxHash":"","SrcChainId":null,"DstChainId":null,)"
              R"("SrcNetworkSymbol":"Chain 0","DstNetworkSymbol":"Chain 0","SrcTokenSymbol":null,"SrcTokenAddress":"",)"
              R"("SrcAmount":null,"SrcAmountUsd":0,"DstTokenSymbol":null,"DstTokenAddress":"","DstEstimatedAmount":null,)"
              R"("DstAmountUsd":0,"SourceAddress":"0xabcdef0000000000000000000000000000000001","DestinationAddress":"",)"
              R"("Status":0,"FulfilledTxHash":null,"CreatedAt":"1970-01-01T00:00:00.000Z"})");
}

TEST(SwapHistory, EightThreadsSavingSwapsBesideTransfersLoseNothing)
{
    // Eight threads with four swaps each make 32, below the limit of forty, so no swap is dropped
    // for age and every missing record is a lost write. The eight transfers bring the total to 40.
    SwapRig rig;
    TransactionStore store(rig.store.stack.storage);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 4; ++i) rig.swap->history().saveSwapTransaction(submitted("0x" + std::to_string(t) + "s" + std::to_string(i)));
        });
    threads.emplace_back([&] {
        for (int i = 0; i < 8; ++i) store.add(transfer("0xt" + std::to_string(i)), "");
    });
    for (auto& thread : threads) thread.join();
    const JsonArray all = store.all();
    EXPECT_EQ(all.size(), 40u);
    std::set<std::string> hashes;
    // The size alone could hide a lost record behind a duplicated one; forty distinct hashes rule
    // that out.
    for (const Json& record : all) hashes.insert(textOf(record, "hash"));
    EXPECT_EQ(hashes.size(), 40u);
}

// Saving a swap (and dropping the one past the forty newest), confirming and failing one append to
// the history: what was stored stays as it was, byte for byte, and the next start reads the
// statuses.
TEST(SwapHistory, SavesAndSettlesByAppending)
{
    SwapRig rig;
    TransactionStore store(rig.store.stack.storage);
    // Fills the history to its limit, so the first step below has to drop 0xs0 as well as add a
    // swap. All forty are cross-chain and therefore pending, which leaves o5 and 0xs7 open to be
    // settled.
    for (int i = 0; i < 40; ++i) {
        rig.swap->history().saveSwapTransaction(submitted("0xs" + std::to_string(i), SwapType::debridgeCrossChain, "o" + std::to_string(i)));
        if (i % 4 == 3) store.add(transfer("0xt" + std::to_string(i)), "");
    }
    const auto file = rig.store.dir.path() / LegacyStorage::historyFileName;
    struct Step {
        const char* name;
        std::function<bool()> run;
    };
    const Step steps[] = {
        {"save a forty-first swap", [&] { return rig.swap->history().saveSwapTransaction(submitted("0xnew")); }},
        {"confirm by order id", [&] { return rig.swap->history().confirmSwapTransaction("o5"); }},
        {"fail by hash", [&] { return rig.swap->history().failSwapTransaction("0xs7"); }},
    };
    for (const auto& step : steps) {
        // Read afresh for each step, so every step is measured against the file the one before it
        // left.
        const std::string before = readFile(file);
        struct stat was{};
        ASSERT_EQ(::stat(file.c_str(), &was), 0);
        ASSERT_TRUE(step.run()) << step.name;
        struct stat now{};
        ASSERT_EQ(::stat(file.c_str(), &now), 0);
        // The same inode means the file was extended in place. Writing a new file and renaming it
        // over the old one would change the inode even if the contents began the same way.
        EXPECT_EQ(now.st_ino, was.st_ino) << step.name;
        const std::string after = readFile(file);
        EXPECT_GT(after.size(), before.size()) << step.name;
        // The old contents must be an exact prefix of the new ones; together with the growth in
        // size this shows that dropping a swap or changing a status is also written as an addition
        // at the end.
        EXPECT_EQ(after.substr(0, before.size()), before) << step.name;
    }

    // The next start: a storage and an engine of their own over the same folder.
    const Stack reopened = openStack(rig.store.dir.path(), rig.store.keychain);
    // Built on the reopened storage, so the statuses below have to come from what was written to
    // disk and not from anything the first service holds in memory.
    SwapService swap(SwapEndpoints{rig.maker.url(), {}}, reopened.storage, rig.session, rig.clock);
    std::map<std::string, int64_t> statuses;
    for (const Json& item : swap.history().localHistory(kWallet)) statuses[textOf(item, "TxHash")] = *item.find("Status")->exactInt64();
    EXPECT_EQ(statuses.size(), 40u);
    EXPECT_FALSE(statuses.contains("0xs0"));
    // A same-chain swap is recorded as confirmed from the start, so it shows 1 without having been
    // settled. 0xs6, which no step touched, stays at 0.
    EXPECT_EQ(statuses["0xnew"], 1);
    EXPECT_EQ(statuses["0xs5"], 1);
    EXPECT_EQ(statuses["0xs7"], 3);
    EXPECT_EQ(statuses["0xs6"], 0);
    const Texts pending = column(TransactionStore(reopened.storage).pending(), "hash");
    // Of the forty cross-chain swaps, 0xs0 was dropped, 0xs5 confirmed and 0xs7 failed, which
    // leaves 37. 0xnew was never pending.
    EXPECT_EQ(pending.size(), 47u); // 37 swaps and the 10 transfers
    for (const char* settled : {"0xs0", "0xs5", "0xs7"}) EXPECT_EQ(std::count(pending.begin(), pending.end(), settled), 0) << settled;
    EXPECT_EQ(TransactionStore(reopened.storage).all().size(), 50u);
}

// The swap history page reads the swap records only: an old transfer's line, damaged in place
// since it was indexed, stops neither the page nor a confirmation.
TEST(SwapHistory, TheLocalHistoryDecodesOnlyTheSwapRecords)
{
    SwapRig rig;
    TransactionStore store(rig.store.stack.storage);
    // The transfers go in first, so the start of the file belongs to an old transfer and not to a
    // swap. That is what the byte changed below relies on.
    for (int i = 0; i < 30; ++i) store.add(transfer("0xt" + std::to_string(i)), "");
    for (int i = 0; i < 3; ++i)
        rig.swap->history().saveSwapTransaction(submitted("0xs" + std::to_string(i), SwapType::debridgeCrossChain, "o" + std::to_string(i)));
    ASSERT_EQ(rig.swap->history().localHistory(kWallet).size(), 3u);

    const auto file = rig.store.dir.path() / LegacyStorage::historyFileName;
    std::string text = readFile(file);
    // One byte is swapped for a different one of the same length, so every later line stays at its
    // offset. Adding or removing a byte would shift the swap records too and test something else.
    text[10] = text[10] == 'a' ? 'b' : 'a';
    // Opening for reading and writing keeps the file from being truncated. The temporary stream
    // closes at the end of the statement, so the damage is on disk before the next read.
    std::ofstream(file, std::ios::in | std::ios::out | std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
    EXPECT_TRUE(store.all().empty()); // a whole read stops at the damaged line

    // The lookup by order id has to reach the swap's record without decoding the damaged transfer,
    // although the whole read just above came back empty.
    EXPECT_TRUE(rig.swap->history().confirmSwapTransaction("o1"));
    const JsonArray items = rig.swap->history().localHistory(kWallet);
    EXPECT_EQ(column(items, "TxHash"), (Texts{"0xs2", "0xs1", "0xs0"}));
    ASSERT_EQ(items.size(), 3u);
    // The list is newest first, so index 1 is 0xs1, the swap with order id o1.
    EXPECT_EQ(*items[1].find("Status")->exactInt64(), 1);
}

// Transfers recorded while swaps are confirmed are all kept, and so is every confirmation.
TEST(SwapHistory, TransfersRecordedWhileSwapsSettleAreKept)
{
    SwapRig rig;
    TransactionStore store(rig.store.stack.storage);
    // Twenty swaps stay below the limit of forty, so none is dropped and each of the twenty
    // confirmations has a record to find.
    for (int i = 0; i < 20; ++i)
        rig.swap->history().saveSwapTransaction(submitted("0xp" + std::to_string(i), SwapType::debridgeCrossChain, "p" + std::to_string(i)));
    std::thread settling([&] {
        for (int i = 0; i < 20; ++i) EXPECT_TRUE(rig.swap->history().confirmSwapTransaction("p" + std::to_string(i)));
    });
    std::thread recording([&] {
        for (int i = 0; i < 30; ++i) store.add(transfer("0xt" + std::to_string(i)), "");
    });
    settling.join();
    recording.join();

    const JsonArray all = store.all();
    // The 20 swaps and 30 transfers. A confirmation that wrote back a list read before a transfer
    // was added would lose that transfer and lower this count.
    EXPECT_EQ(all.size(), 50u);
    std::set<std::string> transfers;
    for (const Json& record : all) {
        if (textOf(record, "type") == "swap") EXPECT_EQ(textOf(record, "txStatus"), "confirmed") << textOf(record, "hash");
        else transfers.insert(textOf(record, "hash"));
    }
    EXPECT_EQ(transfers.size(), 30u);
    // Confirmed swaps must also leave the pending list, so what remains there is transfers.
    for (const Json& record : store.pending()) EXPECT_NE(textOf(record, "type"), "swap");
}

TEST(SwapHistory, MergesDedupesAndPagesTwentyFiveItems)
{
    SwapRig rig;
    // 13 remote items and 14 local records, two of which the backend holds too (one by order id,
    // one by hash): 25 in all.
    JsonArray remote;
    for (int i = 0; i < 13; ++i) {
        char when[32];
        // Minutes run 59, 57, ... 35, so the remote list is already newest first, as a backend
        // page would be.
        std::snprintf(when, sizeof when, "2027-01-15T10:%02d:00Z", 59 - 2 * i);
        // Item 0 shares only its order id with a local record, since its hash is empty; item 1
        // shares only its hash, since its order id is "r1". Each way of matching is therefore
        // tested alone.
        remote.push_back(remoteItem(i == 0 ? "o-local-0" : "r" + std::to_string(i), i == 1 ? "0xl1" : "", when));
    }
    serveRemote(rig, remote);
    for (int i = 0; i < 14; ++i) {
        // One second apart, so the local order is definite. These times are 08:00:00 to 08:00:13
        // UTC on the day the remote items run from 10:35 to 10:59, which puts every local swap
        // after the remote ones.
        rig.clock.setNow(Clock::WallTime(std::chrono::seconds(1'800'000'000 + i)));
        rig.swap->history().saveSwapTransaction(submitted("0xl" + std::to_string(i), SwapType::debridgeCrossChain,
                                                i == 0 ? std::optional<std::string>("o-local-0") : std::nullopt));
    }

    // Page 1 holds the 13 remote items and then 0xl13 down to 0xl7; page 2 holds the last five,
    // 0xl6 down to 0xl2. 0xl0 and 0xl1 give way to their remote copies.
    auto first = rig.swap->history().load(kWallet, 1, 20);
    EXPECT_EQ(first.total, 25);
    ASSERT_EQ(first.data.size(), 20u);
    auto second = rig.swap->history().load(kWallet, 2, 20);
    EXPECT_EQ(second.total, 25);
    ASSERT_EQ(second.data.size(), 5u);
    // The remote items (2027) come before the local ones (2027-01-15 is after 1,800,000,013 s).
    Texts orders = column(first.data, "OrderId");
    for (const Json& item : second.data) orders.push_back(textOf(item, "OrderId"));
    // An item shown on both pages, or a duplicate that was not merged, would make this set smaller
    // than 25.
    std::set<std::string> distinct(orders.begin(), orders.end());
    EXPECT_EQ(distinct.size(), 25u);
    EXPECT_EQ(orders[0], "o-local-0");
    EXPECT_EQ(textOf(first.data[0], "TxHash"), ""); // the remote copy won
    EXPECT_EQ(orders[1], "r1");
    EXPECT_EQ(orders[12], "r12");
    // This swap was saved without an order id, so its hash stands in the `OrderId` field.
    EXPECT_EQ(orders[13], "0xl13");
    EXPECT_EQ(orders[24], "0xl2");
}

TEST(SwapHistory, PagesPastTheFirstReadTheRemotePagesBeforeThem)
{
    SwapRig rig;
    JsonArray remote;
    for (int i = 0; i < 30; ++i) {
        char when[32];
        // The first 24 items take the hours 23 down to 0 of one day, and the last six share one
        // earlier time, so the list never runs backwards and also holds equal dates.
        std::snprintf(when, sizeof when, "2027-02-01T%02d:00:00Z", 23 - i % 24);
        remote.push_back(remoteItem("r" + std::to_string(i), "", i < 24 ? when : "2027-01-31T00:00:00Z"));
    }
    // No total is sent, so the merged total is certain only once a remote page comes back short.
    // The second remote page, with 10 of 20 items, is such a page.
    serveRemote(rig, remote, false);
    rig.swap->history().saveSwapTransaction(submitted("0xl0", SwapType::debridgeCrossChain));

    // Page 1 holds the first remote page's 20; the backend may have more.
    auto first = rig.swap->history().load(kWallet, 1, 20);
    EXPECT_EQ(first.data.size(), 20u);
    // Only a lower bound is checked: after one full remote page the exact count cannot be known,
    // but the total has to leave room for a next page.
    EXPECT_GT(first.total, 20);
    // Page 2 reads remote pages 1 and 2: the remote items 20 to 29, then the local record.
    auto second = rig.swap->history().load(kWallet, 2, 20);
    EXPECT_EQ(second.total, 31);
    Texts orders = column(second.data, "OrderId");
    ASSERT_EQ(orders.size(), 11u);
    EXPECT_EQ(orders.back(), "0xl0");
    std::set<std::string> all(orders.begin(), orders.end());
    for (const Json& item : first.data) all.insert(textOf(item, "OrderId"));
    // 20 items from page 1 and 11 from page 2 are all different, so nothing was repeated or
    // skipped at the boundary.
    EXPECT_EQ(all.size(), 31u);
}

TEST(SwapHistory, ItemsWithoutIdsStayApartAndUndatedOnesGoLast)
{
    SwapRig rig;
    // None of the five has a usable id: the keys are absent or empty, and two empty ids must not
    // count as equal. "b" has no date and "d" has a number for one, so both sort as undated and
    // keep the order the backend gave them.
    serveRemote(rig, JsonArray{
                         Json::objectOf({{"Note", Json("a")}, {"CreatedAt", Json("2027-01-01T00:00:00Z")}}),
                         Json::objectOf({{"Note", Json("b")}, {"OrderId", Json("")}, {"TxHash", Json("")}}),
                         Json::objectOf({{"Note", Json("c")}, {"CreatedAt", Json("2027-03-01T00:00:00.500Z")}}),
                         Json::objectOf({{"Note", Json("d")}, {"CreatedAt", Json(12)}}),
                         Json::objectOf({{"Note", Json("e")}, {"CreatedAt", Json("2027-02-01T00:00:00Z")}}),
                     });
    auto page = rig.swap->history().load(kWallet, 1, 20);
    EXPECT_EQ(page.total, 5);
    EXPECT_EQ(column(page.data, "Note"), (Texts{"c", "e", "a", "b", "d"}));
}

TEST(SwapHistory, RemoteFailuresLeaveTheLocalRecords)
{
    // A new rig for each answer, so nothing from an earlier failure carries over. Whatever the
    // backend sends, the page must hold exactly the one local swap, with a total of 1.
    for (const auto& answer : hostileAnswers()) {
        SwapRig rig;
        rig.swap->history().saveSwapTransaction(submitted("0xf1"));
        answerWith(rig.maker, "GET", kHistoryPath, answer);
        auto page = rig.swap->history().load(kWallet, 1, 20);
        EXPECT_EQ(page.total, 1) << answer.name;
        EXPECT_EQ(column(page.data, "TxHash"), Texts{"0xf1"}) << answer.name;
    }
}

TEST(SwapHistory, Dates)
{
    struct Case {
        Json value;
        double seconds;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The first four are one instant, with the fraction kept and the +01:00 offset taken off. A
    // date without a time, an empty text, null and a number all give NaN, even a number that would
    // be the right count of seconds.
    const Case cases[] = {
        {Json("2027-01-15T10:00:00.000Z"), 1'800'007'200},
        {Json("2027-01-15T10:00:00Z"), 1'800'007'200},
        {Json("2027-01-15T10:00:00.250Z"), 1'800'007'200.25},
        {Json("2027-01-15T11:00:00+01:00"), 1'800'007'200},
        {Json("2027-01-15"), nan},
        {Json(""), nan},
        {Json(1'800'007'200), nan},
        {Json(), nan},
    };
    for (const auto& c : cases) {
        const double got = SwapHistory::date(&c.value);
        // NaN is not equal to itself, so EXPECT_EQ could not pass for these cases.
        if (std::isnan(c.seconds))
            EXPECT_TRUE(std::isnan(got)) << c.value.dump();
        else
            EXPECT_EQ(got, c.seconds) << c.value.dump();
    }
    // A record's find() gives a pointer that is null for a missing key, so date() has to accept
    // null as undated.
    EXPECT_TRUE(std::isnan(SwapHistory::date(nullptr)));
}

TEST(SwapHistory, TheStandinsRowsCarryTheBackendsKeys)
{
    SwapRig rig;
    const std::string wallet = "0xf39fd6e51aad88f6f4ce6ab8827279cfffb92266";
    const std::string seeded = "0x5656565656565656565656565656565656565656565656565656565656565656";
    // The wallet's own record of the seeded swap gives way to the backend's row, which has settled.
    auto own = submitted("0x5757575757575757575757575757575757575757575757575757575757575757",
                         SwapType::debridgeCrossChain, seeded);
    // submitted() fills in kWallet; without this line the record would belong to another wallet
    // and would never meet the seeded row.
    own.wallet = wallet;
    ASSERT_TRUE(rig.swap->history().saveSwapTransaction(own));
    rig.swap->backend()->logSwapInitiate(Json::objectOf(
        {{"orderId", Json("0xnew")}, {"txHash", Json("0xt")}, {"sourceAddress", Json(wallet)}, {"srcChainId", Json(1)}}));
    // Logged for a different wallet, so it must not appear below; if it did, the count would be
    // 27.
    rig.swap->backend()->logSwapInitiate(Json::objectOf({{"orderId", Json("0xother")}, {"sourceAddress", Json(kWallet)}}));

    // The seed holds 25 swaps of the wallet; the logged one is the newest, the local copy of a
    // seeded swap is not counted twice.
    auto page = rig.swap->history().load(wallet, 1, 100);
    ASSERT_EQ(page.data.size(), 26u);
    EXPECT_EQ(textOf(page.data[0], "OrderId"), "0xnew");
    EXPECT_EQ(page.data[0].find("Status")->dump(), "0");
    EXPECT_EQ(page.data[0].find("SrcChainId")->dump(), "1");
    EXPECT_EQ(page.data[0].find("FulfilledTxHash")->dump(), "null");
    const auto found = std::find_if(page.data.begin(), page.data.end(),
                                    [&](const Json& item) { return textOf(item, "OrderId") == seeded; });
    // An assertion and not an expectation, because the lines below dereference the iterator.
    ASSERT_NE(found, page.data.end());
    EXPECT_EQ(found->find("Status")->dump(), "1");
    EXPECT_EQ(textOf(*found, "DstTokenSymbol"), "USDT");
    EXPECT_EQ(std::count_if(page.data.begin(), page.data.end(),
                            [&](const Json& item) { return textOf(item, "TxHash") == textOf(*found, "TxHash"); }),
              1);

    // The loaded page is a copy, so it has to be loaded again to show the change. The row keeps
    // its place at the top while its status goes from 0 to 1 and it gains the fulfilling hash.
    rig.swap->backend()->logSwapComplete("0xnew", "0xfill", 1'800'000'005);
    page = rig.swap->history().load(wallet, 1, 20);
    EXPECT_EQ(page.data[0].find("Status")->dump(), "1");
    EXPECT_EQ(textOf(page.data[0], "FulfilledTxHash"), "0xfill");
}

// A history of more than a thousand swaps, walked as the history screen walks it: each step asks
// for the next remote page and no other, the wallet's own swap falls in at its date, a local copy
// of a remote swap gives way to the backend's, and the walk ends where the backend's list does.
TEST(SwapHistory, AWalkReadsEachRemotePageOnceToTheEnd)
{
    SwapRig rig;
    // With 20 to a page this makes 52 remote pages: 51 full ones hold 1,020 items and the last
    // holds 10.
    constexpr int remoteCount = 1'030;
    constexpr int64_t newest = 1'800'100'000'000; // ms; one remote swap a minute before it
    JsonArray remote;
    for (int i = 0; i < remoteCount; ++i)
        remote.push_back(remoteItem("r" + std::to_string(i), "", ISO8601::fractional(newest - 60'000LL * i)));
    serveRemote(rig, remote);
    auto at = [&](int64_t milliseconds) { rig.clock.setNow(Clock::WallTime(std::chrono::milliseconds(milliseconds))); };
    at(newest - 60'000LL * 500 - 30'000); // between r500 and r501
    ASSERT_TRUE(rig.swap->history().saveSwapTransaction(submitted("0xlocal-a")));
    // By date this record would fall between r699 and r700, but it carries order id r700, so the
    // backend's item must replace it even though the two times differ.
    at(newest - 60'000LL * 700 + 30'000); // the backend's r700, recorded here just before it
    ASSERT_TRUE(rig.swap->history().saveSwapTransaction(submitted("0xlocal-b", SwapType::debridgeCrossChain, "r700")));

    // The walk keeps its position between calls: each next() returns the page after the last one.
    // load() has no such memory and reads the earlier remote pages again for a later page.
    const auto walk = rig.swap->history().pages(kWallet, 20);
    Texts orders, hashes;
    int64_t total = 0;
    // The bound of 60 only keeps a broken walk from running forever; a correct one leaves through
    // the break at step 52.
    for (int64_t step = 1; step <= 60; ++step) {
        const auto page = walk->next();
        ASSERT_FALSE(page.data.empty()) << "step " << step;
        EXPECT_LE(page.data.size(), 20u);
        for (const Json& item : page.data) {
            orders.push_back(textOf(item, "OrderId"));
            hashes.push_back(textOf(item, "TxHash"));
        }
        total = page.total;
        const auto asked = pagesAsked(rig);
        // One request per step exactly. An assertion, so that a walk which reads ahead or asks
        // twice stops at the first step that does so.
        ASSERT_EQ(asked.size(), static_cast<std::size_t>(step));
        EXPECT_EQ(asked.back(), step);
        // The check comes before the one for a full page because the last page is short: 51 pages
        // of 20 leave 11 of the 1,031 items, the remote page's ten and the one pushed back by
        // 0xlocal-a.
        if (static_cast<int64_t>(orders.size()) >= total) break;
        EXPECT_EQ(page.data.size(), 20u) << "step " << step;
    }
    std::vector<int64_t> everyPage(52);
    for (int64_t page = 1; page <= 52; ++page) everyPage[static_cast<std::size_t>(page - 1)] = page;
    EXPECT_EQ(pagesAsked(rig), everyPage);

    Texts expected;
    for (int i = 0; i < remoteCount; ++i) {
        expected.push_back("r" + std::to_string(i));
        // 0xlocal-a was recorded half a minute before r500, so it comes directly after it.
        // 0xlocal-b has no place in the list, as r700 stands for it.
        if (i == 500) expected.push_back("0xlocal-a");
    }
    EXPECT_EQ(orders, expected);
    // The backend's own total counts only its 1,030 items; the merged one adds the single local
    // swap that has no remote copy.
    EXPECT_EQ(total, remoteCount + 1);
    EXPECT_EQ(std::count(hashes.begin(), hashes.end(), "0xlocal-b"), 0);

    // Past the end nothing more is asked for.
    const auto after = walk->next();
    EXPECT_TRUE(after.data.empty());
    EXPECT_EQ(after.total, remoteCount + 1);
    EXPECT_EQ(pagesAsked(rig).size(), 52u);
}
