// The position screens' loader over the stand-in's positions route: no service, a failure told
// apart from an empty list, the service's 30-second reuse, pages followed past the first, and
// hostile answers.
#include <gtest/gtest.h>

#include "Encoding/TextCase.hpp"
#include "PortalRig.hpp"
#include "Vantri/VantriPositions.hpp"
#include "Vantri/VantriPositionsLoad.hpp"
#include "Vantri/VantriService.hpp"

using namespace kovra;
using namespace std::chrono_literals;

namespace {

const std::string positionsPath = "/api/v2/portal/positions";

class VantriPositionsLoadTest : public ::testing::Test {
protected:
    // Members are built in this order: the rig before the client that it makes, and the clock
    // before the service that is given it. Moving a line would use a member before it exists.
    test::PortalRig rig;
    std::shared_ptr<VantriClient> client = rig.makeClient();
    // Time here moves only when a test calls advance, so the reuse tests need no sleeping. The
    // starting moment is arbitrary but fixed.
    ManualClock serviceClock{Clock::WallTime(std::chrono::seconds(1'900'000'000))};
    VantriService service{client, serviceClock};
    test::DevAccount key0 = test::devAccount(0);

    // Every test starts with key0 signed in, so a load that fails does so because of the positions
    // answer and not for want of a session.
    void SetUp() override { client->signAndConnect(key0.address, "bsc", key0.signer().sign); }
    // Counts each page as a request of its own, because the page number is in the query and not in
    // the path that is compared.
    int requests() const { return rig.count("GET", positionsPath); }
    // Adds active positions with ids from `first` to the seed wallet's book.
    void addActive(int count, int first)
    {
        // The book is looked up by the lower-cased address, while key0.address may hold capitals.
        rig.state.book().edit(TextCase::lower(key0.address), [&](Json& book, uint64_t&) {
            // Held as a value and not as a reference, because the pushes below may move the
            // array's elements.
            const Json model = (*book.find("positions")->array())[0];
            for (int i = 0; i < count; ++i) {
                Json entry = model;
                // Ids run from first to first + count - 1, so addActive(25, 500) adds 500 to 524.
                entry.set("id", first + i);
                book.find("positions")->push(entry);
            }
        });
    }
};

TEST_F(VantriPositionsLoadTest, WithoutAServiceNothingIsAsked)
{
    const auto before = requests();
    auto list = VantriPositionsLoad::vantriPositions(nullptr, key0.address, "active");
    EXPECT_TRUE(list.raw.empty());
    EXPECT_TRUE(list.mapped.empty());
    EXPECT_EQ(requests(), before);
}

TEST_F(VantriPositionsLoadTest, RowsAndRecordsMatchIndexForIndex)
{
    auto active = VantriPositionsLoad::vantriPositions(&service, key0.address, "active");
    ASSERT_GE(active.raw.size(), 2u);
    ASSERT_EQ(active.mapped.size(), active.raw.size());
    // Each record must equal what its own raw row maps to, so a screen may use one index for both
    // lists.
    for (std::size_t i = 0; i < active.raw.size(); ++i) EXPECT_EQ(active.mapped[i], VantriData::position(&active.raw[i])) << i;
    EXPECT_EQ(active.mapped[0].id, 101);
    EXPECT_EQ(active.mapped[1].id, 102);
    auto exited = VantriPositionsLoad::vantriPositions(&service, key0.address, "exited");
    ASSERT_EQ(exited.mapped.size(), 1u);
    EXPECT_EQ(exited.mapped[0].id, 103);
    EXPECT_EQ(exited.mapped[0].status, "exited");
}

TEST_F(VantriPositionsLoadTest, AFailureIsNotAnEmptyList)
{
    rig.portal.reply("GET", positionsPath, 200, R"({"ok":true,"data":[],"meta":{"page":1,"per_page":20,"total":0,"total_pages":1}})");
    EXPECT_TRUE(VantriPositionsLoad::vantriPositions(&service, key0.address, "active").mapped.empty());
    // Without this the empty answer just read would still be reused and the 500 below would never
    // be asked for.
    service.clear();
    rig.portal.reply("GET", positionsPath, 500, R"({"ok":false,"error":"Internal failure"})");
    EXPECT_THROW(VantriPositionsLoad::vantriPositions(&service, key0.address, "active"), Error);
}

// Reuse ends at exactly 30 seconds: at an age of 29 the stored pages still serve, and one second
// later both are asked for again.
TEST_F(VantriPositionsLoadTest, TwoLoadsWithin30SecondsAskOnce)
{
    const auto before = requests();
    VantriPositionsLoad::vantriPositions(&service, key0.address, "active");
    // The seed's active positions fill two pages: one request each.
    const auto pages = requests() - before;
    EXPECT_EQ(pages, 2);
    serviceClock.advance(29s);
    VantriPositionsLoad::vantriPositions(&service, key0.address, "active");
    EXPECT_EQ(requests(), before + pages);
    serviceClock.advance(1s);
    VantriPositionsLoad::vantriPositions(&service, key0.address, "active");
    EXPECT_EQ(requests(), before + 2 * pages);
}

TEST_F(VantriPositionsLoadTest, PagesAfterTheFirstAreFollowed)
{
    const auto seeded = VantriPositionsLoad::vantriPositions(&service, key0.address, "active").mapped.size();
    service.clear();
    // Marks the end of the log so far, so that the count below leaves out the page requests of the
    // first load.
    const auto earlier = rig.portal.requests().size();
    addActive(25, 500); // fourteen pages of the seed's two rows each
    auto list = VantriPositionsLoad::vantriPositions(&service, key0.address, "active");
    ASSERT_EQ(list.mapped.size(), seeded + 25);
    // The last row added is read; the vault holding's record comes last of all.
    ASSERT_GE(list.mapped.size(), 2u);
    EXPECT_EQ(list.mapped[list.mapped.size() - 2].id, 524);
    // Page 2 must be asked for once, not again for each later page. The search text would also
    // match page=20, so the count holds only while the list stays under twenty pages.
    int second = 0;
    const auto sent = rig.portal.requests();
    for (std::size_t i = earlier; i < sent.size(); ++i)
        if (sent[i].path == positionsPath && sent[i].target.find("page=2") != std::string::npos) ++second;
    EXPECT_EQ(second, 1);
}

TEST_F(VantriPositionsLoadTest, ThePageCountIsBounded)
{
    // A portal that claims a million pages, each with a row, is read no further than the bound.
    rig.portal.reply("GET", positionsPath, 200,
                     R"({"ok":true,"data":[{"id":1,"status":"active"}],"meta":{"page":1,"per_page":1,"total":1000000,"total_pages":1000000}})");
    // The same answer serves every page, so each request adds one row with id 1. Repeated ids are
    // not merged, which is why rows and requests both equal the bound.
    const auto before = requests();
    auto list = VantriPositionsLoad::vantriPositions(&service, key0.address, "active");
    EXPECT_EQ(list.mapped.size(), static_cast<std::size_t>(VantriPositionsLoad::maximumPages));
    EXPECT_EQ(requests() - before, VantriPositionsLoad::maximumPages);
}

// An answer may be refused with Error or read into lists of equal length. Any other exception
// escapes the catch and fails the test.
TEST_F(VantriPositionsLoadTest, HostileAnswersFailOrKeepRowsAndRecordsTogether)
{
    for (const auto& answer : test::hostileAnswers()) {
        service.clear();
        rig.portal.reply("GET", positionsPath, answer.status, answer.body, answer.contentType);
        try {
            auto list = VantriPositionsLoad::vantriPositions(&service, key0.address, "active");
            EXPECT_EQ(list.raw.size(), list.mapped.size()) << answer.name;
        } catch (const Error&) {
        }
        // An error status must throw, not merely be tolerated as above. The other status filter is
        // used so that this is a load of its own.
        if (answer.status >= 400) {
            EXPECT_THROW(VantriPositionsLoad::vantriPositions(&service, key0.address, "exited"), Error) << answer.name;
        }
    }
}

} // namespace
