// The portal data cache over the stand-in on a manual clock: one request for callers that ask at
// once, 30 s of reuse, forced reads, the wallet scope, a detail with activity serving the plain
// one, and answers that arrive after the wallet changed.
#include <future>

#include <gtest/gtest.h>

#include "PortalRig.hpp"
#include "Vantri/VantriService.hpp"

using namespace kovra;
using namespace std::chrono_literals;

namespace {

const std::string summaryPath = "/api/v2/portal/portfolio/summary";

class VantriServiceTest : public ::testing::Test {
protected:
    test::PortalRig rig;
    std::shared_ptr<VantriClient> client = rig.makeClient();
    ManualClock serviceClock{Clock::WallTime(std::chrono::seconds(1'900'000'000))};
    VantriService service{client, serviceClock};
    test::DevAccount key0 = test::devAccount(0);
    test::DevAccount key1 = test::devAccount(1);
    std::string wallet = key0.address; // whose reads the test asks for

    void SetUp() override
    {
        for (const auto& key : {key1, key0}) client->signAndConnect(key.address, "bsc", key.signer().sign);
    }
    int summaries() const { return rig.count("GET", summaryPath); }
    // Waits until that many callers have waited on another's running request.
    bool joined(int callers)
    {
        for (int i = 0; i < 20'000 && service.sharedReads() < callers; ++i) std::this_thread::sleep_for(1ms);
        return service.sharedReads() >= callers;
    }
};

TEST_F(VantriServiceTest, KeysAreTheDocumentedTexts)
{
    EXPECT_EQ(VantriService::positionsKey(std::nullopt, 1, std::nullopt), "all:1:default");
    EXPECT_EQ(VantriService::positionsKey("active", 2, 50), "active:2:50");
    EXPECT_EQ(VantriService::summaryKey(std::nullopt), "default");
    EXPECT_EQ(VantriService::summaryKey("chain"), "live_fee_source:chain");
    EXPECT_EQ(VantriService::detailKey("7", true, "chain"), "7:activity:chain");
    EXPECT_EQ(VantriService::detailKey("7", false, std::nullopt), "7:base");
}

TEST_F(VantriServiceTest, CallersAtOnceShareOneRequestAndTheAnswerLasts30Seconds)
{
    test::Gate gate;
    rig.hold("GET", summaryPath, gate);
    auto first = std::async(std::launch::async, [&] { return service.portfolioSummary(wallet, false); });
    ASSERT_TRUE(gate.held(1));
    auto second = std::async(std::launch::async, [&] { return service.portfolioSummary(wallet, false); });
    ASSERT_TRUE(joined(1)); // the second caller waits on the running request
    gate.open();
    Json a = first.get();
    EXPECT_EQ(second.get(), a);
    EXPECT_EQ(summaries(), 1);
    EXPECT_EQ(*a.find("total_invested_usdt"), Json(4500));

    serviceClock.advance(29s);
    service.portfolioSummary(wallet, false);
    EXPECT_EQ(summaries(), 1);
    serviceClock.advance(1s);
    service.portfolioSummary(wallet, false);
    EXPECT_EQ(summaries(), 2);
    // Another source is another entry; a forced read always asks.
    service.portfolioSummary(wallet, false, "chain");
    EXPECT_EQ(summaries(), 3);
    service.portfolioSummary(wallet, true);
    EXPECT_EQ(summaries(), 4);
}

TEST_F(VantriServiceTest, AForcedReadNeverJoinsAndItsNewerAnswerWins)
{
    test::Gate slow;
    rig.hold("GET", summaryPath, slow);
    auto old = std::async(std::launch::async, [&] { return service.portfolioSummary(wallet, false); });
    ASSERT_TRUE(slow.held(1));
    rig.portal.reply("GET", summaryPath, 200, R"({"ok":true,"data":{"fresh":true}})");
    EXPECT_EQ(service.portfolioSummary(wallet, true), Json::parse(R"({"fresh":true})"));
    slow.open();
    old.get();
    // The older answer came last but does not replace the newer one.
    EXPECT_EQ(service.portfolioSummary(wallet, false), Json::parse(R"({"fresh":true})"));
    EXPECT_EQ(summaries(), 2);
}

TEST_F(VantriServiceTest, FailuresAreNotKept)
{
    rig.portal.reply("GET", summaryPath, 503, "");
    EXPECT_THROW(service.portfolioSummary(wallet, false), VantriError);
    rig.restore("GET", summaryPath);
    EXPECT_NO_THROW(service.portfolioSummary(wallet, false));
    EXPECT_EQ(summaries(), 2);
    // A failed forced read leaves the earlier entry in place.
    rig.portal.reply("GET", summaryPath, 500, "");
    EXPECT_THROW(service.portfolioSummary(wallet, true), VantriError);
    service.portfolioSummary(wallet, false);
    EXPECT_EQ(summaries(), 3);
}

TEST_F(VantriServiceTest, AnotherWalletEmptiesTheCaches)
{
    Json mine = service.portfolioSummary(wallet, false);
    wallet = TextCase::upper(key0.address.substr(2)).insert(0, "0x"); // the same wallet in other letters
    service.portfolioSummary(wallet, false);
    EXPECT_EQ(summaries(), 1);
    wallet = key1.address;
    Json theirs = service.portfolioSummary(wallet, false);
    EXPECT_EQ(summaries(), 2);
    EXPECT_NE(theirs, mine); // key1 has no seeded portfolio
    EXPECT_EQ(*theirs.find("active_positions"), Json(0));
}

TEST_F(VantriServiceTest, ALateAnswerAfterAWalletChangeIsDropped)
{
    test::Gate late;
    rig.hold("GET", summaryPath, late);
    auto forKey0 = std::async(std::launch::async, [&] { return service.portfolioSummary(wallet, false); });
    ASSERT_TRUE(late.held(1));

    // key1's read runs while key0's is still out; it is held too.
    wallet = key1.address;
    auto forKey1 = std::async(std::launch::async, [&] { return service.portfolioSummary(wallet, false); });
    ASSERT_TRUE(late.held(2));
    late.open();
    Json answer0 = forKey0.get();
    Json answer1 = forKey1.get();
    // Each request went out as its own wallet.
    EXPECT_EQ(*answer0.find("active_positions"), Json(4)); // two positions, the Capital-Safe ledger and the vault's
    EXPECT_EQ(*answer1.find("active_positions"), Json(0));
    // Only key1's answer is kept: the next read is served from it, whichever answer came last.
    rig.restore("GET", summaryPath);
    EXPECT_EQ(service.portfolioSummary(wallet, false), answer1);
    EXPECT_EQ(summaries(), 2);
}

TEST_F(VantriServiceTest, ALateAnswerNeverRemovesTheNewerRequest)
{
    test::Gate first;
    rig.hold("GET", summaryPath, first);
    auto old = std::async(std::launch::async, [&] { return service.portfolioSummary(wallet, false); });
    ASSERT_TRUE(first.held(1));
    wallet = key1.address;
    test::Gate second;
    rig.hold("GET", summaryPath, second);
    auto newer = std::async(std::launch::async, [&] { return service.portfolioSummary(wallet, false); });
    ASSERT_TRUE(second.held(1));
    first.open();
    old.get(); // key0's answer lands after the change
    // A third caller joins key1's running request instead of sending its own.
    const int sharedBefore = service.sharedReads();
    auto third = std::async(std::launch::async, [&] { return service.portfolioSummary(wallet, false); });
    ASSERT_TRUE(joined(sharedBefore + 1));
    second.open();
    EXPECT_EQ(third.get(), newer.get());
    EXPECT_EQ(summaries(), 2);
}

TEST_F(VantriServiceTest, PositionsAndDetails)
{
    auto page = service.positions(wallet, std::nullopt, 1, std::nullopt, false);
    // The seed gives two rows a page when the request names no size.
    EXPECT_EQ(page.data.size(), 2u);
    EXPECT_EQ(Json(page.meta).dump(), R"({"page":1,"per_page":2,"total":5,"total_pages":3})");
    service.positions(wallet, std::nullopt, 1, std::nullopt, false);
    EXPECT_EQ(rig.count("GET", "/api/v2/portal/positions"), 1);
    EXPECT_EQ(rig.portal.last().header("Cache-Control"), "no-cache"); // always uncached at the portal
    service.positions(wallet, "active", 1, std::nullopt, false);
    EXPECT_EQ(rig.count("GET", "/api/v2/portal/positions"), 2);

    // A detail with activity serves the plain one, not the other way round.
    const std::string detail = "/api/v2/portal/positions/101";
    Json full = service.positionDetail(wallet, "101", true, false);
    EXPECT_TRUE(full.find("activity"));
    EXPECT_EQ(service.positionDetail(wallet, "101", false, false), full);
    EXPECT_EQ(rig.count("GET", detail), 1);
    service.positionDetail(wallet, "102", false, false);
    service.positionDetail(wallet, "102", true, false);
    EXPECT_EQ(rig.count("GET", "/api/v2/portal/positions/102"), 2);
    // Another live-fee source is another entry.
    service.positionDetail(wallet, "101", false, false, "chain");
    EXPECT_EQ(rig.count("GET", detail), 2);
}

} // namespace
