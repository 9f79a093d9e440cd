// The transaction details page's rules over real storage: which record it shows, the network it
// names, the shortened texts, and which links it offers (web links only).
#include <gtest/gtest.h>

#include "App/PendingTransferWatch.hpp"
#include "App/RouteState.hpp"
#include "PendingTransfer.hpp"
#include "Views/Wallet/TransactionDetailsModel.hpp"
#include "Wallet/TransactionStore.hpp"
#include "WalletSupport.hpp"

using namespace kovra;
using test::until;

namespace {

constexpr const char* hash66 = "0x5c504ed432cb51138bcf09aa5e8a410dd4a1e204ef84bfed1be16dfba1b22060";
constexpr const char* from42 = "0xf39Fd6e51aad88F6F4ce6aB8827279cffFb92266";

class TransactionDetailsModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The user's own networks: one with a web explorer, one whose explorer is no web link.
        bench.stack.storage->setObject("customNetworks", Json::parse(R"([
          {"name": "Kestrel Chain", "chainId": 777001, "symbol": "KST", "rpc": "http://127.0.0.1:9/",
           "exploreruri": "https://scan.kestrel.example/tx/"},
          {"name": "Odd Chain", "chainId": "777002", "symbol": "ODD", "rpc": "http://127.0.0.1:9/",
           "exploreruri": "javascript:alert(1)//"},
          {"name": "Bare Chain", "chainId": 777003, "symbol": "BAR", "rpc": "http://127.0.0.1:9/"}
        ])"));
        bench.stack.storage->setObject(TransactionStore::key, Json::parse(R"([
          {"id": "local-1", "hash": "0xstored", "chainId": "777001", "from": "0xa", "txStatus": "confirmed", "timestamp": 0},
          {"id": "0xstored", "hash": "0xother", "chainId": 777001, "from": "0xb"},
          {"id": "only-id", "hash": "", "chainId": 1, "from": "0xc"}
        ])"));
        bench.unlock();
    }
    std::unique_ptr<TransactionDetailsModel> details(const QString& hash, std::optional<Json> handed = std::nullopt)
    {
        QVariantMap state;
        if (handed) state.insert("tx", RouteState::record(*handed));
        bench.model->shell().go("/wallet/tx/x", false, state);
        auto model = std::make_unique<TransactionDetailsModel>(*bench.host, hash, &bench.pool);
        EXPECT_TRUE(until([&] { return !model->isLoading(); }));
        return model;
    }

    test::WalletBench bench;
};

} // namespace

TEST_F(TransactionDetailsModelTest, WhichRecordItShows)
{
    // Handed over: shown whatever the route says, also when the history does not hold it.
    auto handed = details("0xstored", Json::parse(R"({"hash":"0xhanded","from":"0xd"})"));
    ASSERT_TRUE(handed->transaction());
    EXPECT_EQ(handed->hash(), "0xhanded");

    // From the history: the first record with that hash, then with that id.
    auto byHash = details("0xstored");
    ASSERT_TRUE(byHash->transaction());
    EXPECT_EQ(byHash->from(), "0xa");
    auto byId = details("only-id");
    ASSERT_TRUE(byId->transaction());
    EXPECT_EQ(byId->from(), "0xc");
    // Exact text only.
    EXPECT_FALSE(details("0xSTORED")->transaction());
    // An empty identifier names no record, though one has an empty hash.
    EXPECT_FALSE(details("")->transaction());

    // A pending record handed over without id and hash is no stored record's twin: it does not take
    // the settled status of a stored record that lacks them too.
    TransactionStore(bench.stack.storage).update([](JsonArray& list) {
        list = *Json::parse(R"([
          {"from": "0xe", "txStatus": "confirmed", "timestamp": 0},
          {"id": "local-2", "hash": "0xpending", "from": "0xf", "txStatus": "failed", "timestamp": 0}
        ])").array();
    });
    auto nameless = details("x", Json::parse(R"({"from":"0xe","txStatus":"pending"})"));
    ASSERT_TRUE(nameless->transaction());
    EXPECT_EQ(nameless->status(), "pending");
    // One with them takes what the history settled.
    auto named = details("x", Json::parse(R"({"id":"local-2","hash":"0xpending","from":"0xf","txStatus":"pending"})"));
    ASSERT_TRUE(named->transaction());
    EXPECT_EQ(named->status(), "failed");

    // A handed-over value that is no record does not count.
    bench.model->shell().go("/wallet/tx/0xstored", false, {{"tx", QStringLiteral("0xstored")}});
    TransactionDetailsModel text(*bench.host, "0xnothing", &bench.pool);
    ASSERT_TRUE(until([&] { return !text.isLoading(); }));
    EXPECT_FALSE(text.transaction());
}

TEST_F(TransactionDetailsModelTest, NetworkByChainIdAsNumberOrText)
{
    const struct {
        const char* record;
        const char* network;
        const char* explorer;
    } cases[] = {
        {R"({"hash":"0x1","chainId":777001})", "Kestrel Chain", "https://scan.kestrel.example/tx/"},
        {R"({"hash":"0x1","chainId":"777001"})", "Kestrel Chain", "https://scan.kestrel.example/tx/"},
        {R"({"hash":"0x1","chainId":777002})", "Odd Chain", "javascript:alert(1)//"},
        {R"({"hash":"0x1","chainId":777003})", "Bare Chain", ""},
        {R"({"hash":"0x1","chainId":424242424})", "Unknown Network", ""},
        {R"({"hash":"0x1"})", "Unknown Network", ""},
        {R"({"hash":"0x1","chainId":null})", "Unknown Network", ""},
    };
    for (const auto& c : cases) {
        auto model = details("x", Json::parse(c.record));
        EXPECT_EQ(model->network(), c.network) << c.record;
        EXPECT_EQ(model->explorer(), c.explorer) << c.record;
    }
}

TEST_F(TransactionDetailsModelTest, TextsAndLinks)
{
    Json record = Json::parse(R"({"chainId":777001,"to":"0x70997970C51812dc3A010C7d01b50e0d17dc79C8","timestamp":1797117402123})");
    record.set("hash", hash66);
    record.set("from", from42);
    auto model = details("x", record);
    // Nothing asked the chain: no status is "unknown", never "confirmed".
    EXPECT_EQ(model->status(), "unknown");
    EXPECT_EQ(model->fromShort(), "0xf39Fd6e5...fFb92266");
    EXPECT_EQ(model->toShort(), "0x70997970...17dc79C8");
    EXPECT_EQ(model->hashShort(), "0x5c504ed432...fba1b22060");
    EXPECT_FALSE(model->date().isEmpty());
    EXPECT_EQ(model->fromExplorerURL(), QString("https://scan.kestrel.example/address/") + from42);
    EXPECT_EQ(model->hashExplorerURL(), QString("https://scan.kestrel.example/tx/") + hash66);
    // The button appends the hash to the prefix as it stands.
    EXPECT_EQ(model->explorerButtonURL(), QString("https://scan.kestrel.example/tx/") + hash66);
    EXPECT_TRUE(model->showsExplorerButton());
    EXPECT_TRUE(model->showsCopyHash());

    QString copied;
    QString opened;
    model->copyText = [&](const QString& value) { copied = value; };
    model->openLink = [&](const QString& link) { opened = link; };
    model->copyHash();
    EXPECT_EQ(copied, hash66);
    ASSERT_TRUE(bench.model->shell().alert());
    EXPECT_EQ(bench.model->shell().alert()->title, "Copied");
    EXPECT_EQ(bench.model->shell().alert()->message, "Value copied to clipboard.");
    model->openExplorer();
    EXPECT_EQ(opened, model->explorerButtonURL());

    // Short texts stay whole; a stored status is shown as it is.
    auto whole = details("x", Json::parse(R"({"hash":"0x12345678901234567890","to":"0x1234567890123456","txStatus":"Pending"})"));
    EXPECT_EQ(whole->toShort(), "0x1234567890123456");
    EXPECT_EQ(whole->hashShort(), "0x12345678901234567890");
    EXPECT_EQ(whole->status(), "Pending");
}

TEST_F(TransactionDetailsModelTest, OnlyWebLinksAreOffered)
{
    const struct {
        const char* record;
        bool button;
    } cases[] = {
        {R"({"hash":"0xabc","chainId":777001,"from":"0xa"})", true},
        // An explorer that is no web address: no button, no explorer entry in the menus.
        {R"({"hash":"0xabc","chainId":777002,"from":"0xa"})", false},
        {R"({"hash":"0xabc","chainId":777003,"from":"0xa"})", false},
        {R"({"hash":"","chainId":777001,"from":"0xa"})", false},
        {R"({"hash":"0x a","chainId":777001,"from":"0xa"})", false},
    };
    for (const auto& c : cases) {
        auto model = details("x", Json::parse(c.record));
        EXPECT_EQ(model->showsExplorerButton(), c.button) << c.record;
        QString opened;
        model->openLink = [&](const QString& link) { opened = link; };
        model->openExplorer();
        EXPECT_EQ(opened.isEmpty(), !c.button) << c.record;
        if (!c.button && model->explorer() != "https://scan.kestrel.example/tx/") {
            EXPECT_EQ(model->fromExplorerURL(), "") << c.record;
            EXPECT_EQ(model->hashExplorerURL(), "") << c.record;
        }
    }
}

TEST_F(TransactionDetailsModelTest, WhatMovedAndWhatItCost)
{
    const struct {
        const char* record;
        const char* amount;
        const char* fee;
        const char* total;
    } cases[] = {
        {R"({"type":"transfer-native-token","amount":"1500000000000000000","decimals":18,"symbol":"ETH","txStatus":"confirmed",
             "fee":"21000000000000","feeDecimals":18,"feeSymbol":"ETH"})",
         "1.5 ETH", "0.000021 ETH", "1.500021 ETH"},
        {R"({"type":"transfer-token","amount":"2450750000","decimals":6,"symbol":"USDC","tokenAddress":"0xA0b8","txStatus":"confirmed",
             "fee":"52000000000000","feeDecimals":18,"feeSymbol":"ETH"})",
         "2450.75 USDC", "0.000052 ETH", ""},
        // The fee of a transfer not yet mined is not known; an older record never kept it.
        {R"({"type":"transfer-native-token","amount":"1","decimals":0,"symbol":"K","txStatus":"pending"})", "1 K",
         "Known once confirmed", ""},
        {R"({"type":"transfer-native-token","amount":"1","decimals":0,"symbol":"K","txStatus":"confirmed"})", "1 K", "Not recorded", ""},
        {R"({"type":"swap","txStatus":"confirmed"})", "", "Not recorded", ""},
    };
    for (const auto& c : cases) {
        auto model = details("x", Json::parse(c.record));
        EXPECT_EQ(model->amount(), c.amount) << c.record;
        EXPECT_EQ(model->fee(), c.fee) << c.record;
        EXPECT_EQ(model->total(), c.total) << c.record;
    }
}

TEST_F(TransactionDetailsModelTest, BackOnlyWhileUnlocked)
{
    auto model = details("0xstored");
    ASSERT_FALSE(bench.host->homePlace().activity);
    model->back();
    EXPECT_EQ(bench.model->shell().path(), "/wallet");
    // Back to the list the page belongs to, though the home was left on Tokens.
    EXPECT_TRUE(bench.host->homePlace().activity);
    bench.model->shell().go("/wallet/tx/0xstored");
    bench.model->shell().setState(AuthSession::State::locked);
    model->back();
    EXPECT_EQ(bench.model->shell().path(), "/wallet/tx/0xstored");
}

// Opened on a pending transfer, the page looks it up and shows the status it settled on, as the
// round hands it over: another transfer settling leaves it as it is.
TEST_F(TransactionDetailsModelTest, APendingTransferShownSettles)
{
    ASSERT_TRUE(until([&] { return !bench.model->activeAccount().pendingTransfers().isLookingUp(); }));
    const Json pending = test::pendingTransfer("0xpend", from42, "1").json();
    TransactionStore(bench.stack.storage).add(test::pendingTransfer("0xsibling", from42, "1").json(), "");
    TransactionStore(bench.stack.storage).add(pending, "");
    const auto answer = [&](TransferLookup::Status shown) {
        std::lock_guard lock(bench.script->mutex);
        bench.script->lookup = [shown](const std::string&, const Json& record) {
            return TransferLookup{*record.find("hash") == Json("0xpend") ? shown : TransferLookup::Status::confirmed, {}};
        };
    };
    answer(TransferLookup::Status::pending);
    auto model = details("0xpend", pending);
    ASSERT_TRUE(until([&] { return !bench.model->activeAccount().pendingTransfers().lastSettled().empty(); }));
    EXPECT_EQ(model->status(), "pending");

    answer(TransferLookup::Status::failed);
    bench.timers.advance(PendingTransferWatch::firstPause);
    EXPECT_TRUE(until([&] { return model->status() == "failed"; }));
    EXPECT_EQ(model->hash(), "0xpend");
}
