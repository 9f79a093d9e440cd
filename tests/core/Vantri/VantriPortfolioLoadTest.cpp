// The portfolio snapshot load over the stand-in's portal (the fake-server kit on a manual clock):
// its six requests, which failures fail it and which degrade, the Brisel holding and its preview,
// one sign-in for an expired session, cancellation, and hostile answers on every route.
#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <map>
#include <mutex>
#include <set>

#include "Encoding/JS.hpp"
#include "PortalRig.hpp"
#include "TestSupport.hpp"
#include "Vantri/VantriPortfolio.hpp"
#include "VantriTestSupport.hpp"

using namespace kovra;
using namespace kovra::VantriPortfolio;
using namespace std::chrono_literals;

namespace {

const std::string p = "/api/v2/portal/";
const std::string summaryPath = p + "portfolio/summary";
const std::string positionsPath = p + "positions";
const std::string withdrawPath = p + "withdraw/requests";
const std::string repositionPath = p + "reposition/requests";
const std::string holdingsPath = p + "brisel/holdings";
const std::string detailsPath = p + "positions/details";
const std::vector<std::string> fivePaths = {summaryPath, positionsPath, withdrawPath, repositionPath, holdingsPath};

// Holds the requests that arrive until `expected` of them are there (bounded, so a broken test ends).
class Meeting {
public:
    explicit Meeting(int expected) : expected_(expected) {}
    bool arrive()
    {
        std::unique_lock lock(mutex_);
        ++arrived_;
        changed_.notify_all();
        return changed_.wait_for(lock, 60s, [&] { return arrived_ >= expected_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int expected_;
    int arrived_ = 0;
};

// What a load ended with.
struct Result {
    std::optional<Snapshot> snapshot;
    std::optional<LoadError::Kind> error;
    bool cancelled = false;
};

class PortfolioLoad : public ::testing::Test {
protected:
    // Declared before the portal, so that it outlives the server threads that wait on it.
    test::Gate gate;
    test::PortalRig rig;
    std::shared_ptr<VantriClient> shared = rig.makeClient();
    std::shared_ptr<VantriClient> client = shared->forWallet(test::devAccount(0).address); // key0's requests
    test::DevAccount key0 = test::devAccount(0);
    const double now = std::chrono::duration<double, std::milli>(rig.clock.now().time_since_epoch()).count();

    void SetUp() override { client->signAndConnect(key0.address, "bsc", key0.signer().sign); }

    Result run(bool live = false)
    {
        Result result;
        try {
            result.snapshot = load(*client, live, now);
        } catch (const LoadError& error) {
            result.error = error.kind();
        } catch (const CancelledError&) {
            result.cancelled = true;
        }
        return result;
    }

    // The stand-in's own answer.
    void standin(const httplib::Request& request, httplib::Response& response)
    {
        standin::answer(standin::RouteSet::standard(), rig.state, "portal", request, response);
    }
    // The targets (path and query) sent to a path, in order.
    std::vector<std::string> targets(const std::string& path) const
    {
        std::vector<std::string> out;
        for (const auto& request : rig.portal.requests())
            if (request.path == path) out.push_back(request.target);
        return out;
    }
};

std::vector<std::string> ids(const std::vector<Position>& positions)
{
    std::vector<std::string> out;
    for (const Position& position : positions) out.push_back(position.id);
    return out;
}

} // namespace

TEST_F(PortfolioLoad, TheSeededPortfolioInSixRequests)
{
    Result result = run();
    ASSERT_TRUE(result.snapshot) << "failed with " << (result.error ? *result.error : -1);
    const Snapshot& s = *result.snapshot;

    EXPECT_EQ(targets(summaryPath), std::vector<std::string>{summaryPath + "?live_fee_source=cache"});
    EXPECT_EQ(targets(positionsPath), std::vector<std::string>{positionsPath + "?page=1&per_page=50&status=active"});
    EXPECT_EQ(targets(withdrawPath), std::vector<std::string>{withdrawPath + "?status=pending"});
    EXPECT_EQ(targets(repositionPath), std::vector<std::string>{repositionPath});
    EXPECT_EQ(targets(holdingsPath), std::vector<std::string>{holdingsPath});
    EXPECT_EQ(targets(detailsPath), std::vector<std::string>{detailsPath + "?ids=101%2C102&live_fee_source=cache"});
    EXPECT_EQ(rig.portal.requests().size(), 2u + 6u); // the sign-in's two, then the load's six

    // The summary is the answer's data; the ledgers' pools (the Capital-Safe record's, then the
    // vault holding's), then the details' pools (idle cash left out), each with its own fees.
    EXPECT_EQ(*s.summary.find("total_deployed_live_usdt"), Json(1200.0 + 400 + 250 + 150 + 938.1 + 537.5 + 490.15 + 259.75 + 1046.3));
    EXPECT_FALSE(s.summary.find("status"));
    EXPECT_EQ(ids(s.positions), (std::vector<std::string>{
                                    "0xbebc44782c7db0a1a60cb6fe97d0b483032ff1c7", "0xc31e54c7a869b9fcbecc14363cf510d1c41fa443",
                                    "ledger:brisel-seeker:1-Brisel vault", "0x36696169c63e42cd08ce11f5deebbcebae652050",
                                    "0x92b7807bf19b7dddf89b706143896d05228f3121", "0x2b9a41e5f6d9c0c1f8e4a7d3b6c5e2f1a0d9c8b7",
                                    "0x5c8d3e9f0a1b2c4d6e7f8091a2b3c4d5e6f70819", "0xc6962004f452be9203591991d15f6b388e09e8d0",
                                    "0xb0f6ca40411360c03d41c5ffc5f179b8403cdcf8"}));
    std::vector<std::string> strategies;
    double fees = 0;
    for (const Position& position : s.positions) {
        strategies.push_back(position.strategy);
        fees += position.fees;
        EXPECT_EQ(position.top, position.pair == "ARB/USDC") << position.id; // the highest APR, 31.4
    }
    EXPECT_EQ(strategies, (std::vector<std::string>{"capital-safe", "capital-safe", "brisel-seeker", "ultra-safe", "ultra-safe",
                                                    "ultra-safe", "ultra-safe", "balance-yield", "balance-yield"}));
    EXPECT_NEAR(fees, JS::number(s.summary.find("displayed_fees_usdt")), 1e-9);
    EXPECT_EQ(s.positions[0].network, "mainnet");
    EXPECT_EQ(s.positions[0].duration, "122d 21h"); // 2026-09-14T10:05Z to 2027-01-15T08:00Z

    ASSERT_EQ(s.pendingRequests.size(), 2u);
    EXPECT_EQ(*s.pendingRequests[1].find("status"), Json("processing"));
    EXPECT_EQ(s.repositionBufferUsd, 85.4);
    EXPECT_FALSE(s.briselPreview);
    EXPECT_EQ(s.briselSummary.currentValueUsd, 1046.3);
    EXPECT_EQ(s.briselSummary.ageDays, 64);

    // The derived views over it: "arb" and "arbitrum" pools of one pair share a group.
    auto rows = groups(s.positions);
    EXPECT_EQ(rows.size(), 8u);
    auto pooled = std::find_if(rows.begin(), rows.end(), [](const Group& g) { return g.id == "WETH/USDC|arbitrum|uniswap"; });
    ASSERT_NE(pooled, rows.end());
    EXPECT_EQ(pooled->positions.size(), 2u);
    EXPECT_EQ(pooled->network, "arb");
    Stats figures = stats(&s.summary, s.positions, s.repositionBufferUsd);
    EXPECT_EQ(figures.netDepositsUsd, 4500 - 1018.4);
    ASSERT_EQ(figures.feeAprItems.size(), 2u);
    EXPECT_EQ(figures.feeAprItems[1].name, "Brisel");
    EXPECT_EQ(strategyCards(s.positions).size(), 4u); // the vault's among them
}

TEST_F(PortfolioLoad, ALiveLoadAsksForRecomputedFees)
{
    ASSERT_TRUE(run(true).snapshot);
    EXPECT_EQ(targets(summaryPath), std::vector<std::string>{summaryPath + "?live_fee_source=recompute"});
    EXPECT_EQ(targets(detailsPath), std::vector<std::string>{detailsPath + "?ids=101%2C102&live_fee_source=recompute"});
}

TEST_F(PortfolioLoad, TheFiveRequestsAreInFlightTogether)
{
    // Each answer waits until all five requests have arrived; one sent after another's answer
    // would wait in vain and get 503.
    Meeting meeting(5);
    for (const std::string& path : fivePaths)
        rig.portal.on("GET", path, [&](const httplib::Request& request, httplib::Response& response) {
            if (!meeting.arrive()) {
                response.status = 503;
                return;
            }
            standin(request, response);
        });
    Result result = run();
    ASSERT_TRUE(result.snapshot);
    EXPECT_EQ(result.snapshot->pendingRequests.size(), 2u);
    EXPECT_EQ(result.snapshot->briselSummary.currentValueUsd, 1046.3);
    EXPECT_EQ(targets(detailsPath).size(), 1u);
}

TEST_F(PortfolioLoad, NoDetailsWithoutAllDigitIds)
{
    rig.portal.reply("GET", positionsPath, 200,
                     R"({"ok":true,"data":[{"id":"ledger:7","pools":[{"pair":"A/B","current_value_usd":5}]},)"
                     R"({"id":"17a"},{"id":"12 "},{"id":-4},{"is_ledger_position":true,"id":"x","pools":[]}]})");
    Result result = run();
    ASSERT_TRUE(result.snapshot);
    EXPECT_TRUE(targets(detailsPath).empty());
    EXPECT_EQ(ids(result.snapshot->positions), (std::vector<std::string>{"ledger:7-A/B"}));
}

TEST_F(PortfolioLoad, AFailedSummaryIsToldOnlyAfterAllFiveAnswers)
{
    rig.portal.reply("GET", summaryPath, 500, R"({"ok":false,"error":{"message":"down"}})");
    rig.hold("GET", holdingsPath, gate);
    auto loading = std::async(std::launch::async, [&] { return run(); });
    ASSERT_TRUE(gate.held(1));
    EXPECT_EQ(loading.wait_for(150ms), std::future_status::timeout);
    gate.open();
    Result result = loading.get();
    ASSERT_TRUE(result.error);
    EXPECT_EQ(*result.error, LoadError::summary);
    EXPECT_STREQ(LoadError(LoadError::summary).what(), "Failed to load portfolio summary.");
    EXPECT_TRUE(targets(detailsPath).empty());
}

TEST_F(PortfolioLoad, AFailingSummaryOrPositionsRequestCancelsTheRest)
{
    // An answer too large to take fails the request itself, as a lost connection would.
    const std::string tooLarge = std::string(VantriClient::maximumAnswerBytes + 1, ' ');
    for (const std::string& failing : {positionsPath, summaryPath}) {
        test::Gate never;
        test::PortalRig fresh;
        auto other = fresh.makeClient();
        other->signAndConnect(key0.address, "bsc", key0.signer().sign);
        fresh.portal.reply("GET", failing, 200, tooLarge);
        for (const std::string& path : {withdrawPath, repositionPath, holdingsPath}) fresh.hold("GET", path, never);
        auto loading = std::async(std::launch::async, [&]() -> std::optional<LoadError::Kind> {
            try {
                load(*other, false, now);
            } catch (const LoadError& error) {
                return error.kind();
            }
            return std::nullopt;
        });
        ASSERT_TRUE(never.held(3));
        // The three held requests are cancelled, not awaited to the end.
        ASSERT_EQ(loading.wait_for(30s), std::future_status::ready) << failing;
        EXPECT_EQ(loading.get(), LoadError::network) << failing;
        EXPECT_STREQ(LoadError(LoadError::network).what(), "Network error loading portfolio.");
        never.open();
    }
}

TEST_F(PortfolioLoad, TheHoldingsAnswerAndItsPreview)
{
    struct Case {
        std::string name;
        int status;
        std::string body;
        double currentValue;
        bool preview;
        bool failed; // the card says the holding could not be loaded, never an empty holding
    };
    const std::string huge(VantriClient::maximumAnswerBytes + 1, ' ');
    const std::vector<Case> cases = {
        {"404", 404, R"({"ok":false,"error":{"message":"Not Found"}})", 4478.62, true, false},
        {"405", 405, "", 4478.62, true, false},
        {"501", 501, "", 4478.62, true, false},
        // An answer that cannot be read is no missing endpoint: never the demo holding.
        {"ok without data", 200, R"({"ok":true})", 0, false, true},
        {"a body that is no JSON", 200, "<html>4478.62</html>", 0, false, true},
        {"data of another type", 200, R"({"ok":true,"data":[4478.62]})", 0, false, true},
        {"500", 500, R"({"ok":false,"error":"Internal failure"})", 0, false, true},
        // The portal's word that the wallet holds nothing in the vault.
        {"data null", 200, R"({"ok":true,"data":null})", 0, false, false},
        {"cost basis only", 200, R"({"ok":true,"data":{"cost_basis_usd":800}})", 0, false, false},
        {"a holding", 200, R"({"ok":true,"data":{"total_deposited_usd":1000,"current_value_usd":1100}})", 1100, false, false},
        // No answer at all says nothing about the endpoint: never the demo holding as the user's.
        {"no answer", 200, huge, 0, false, true},
    };
    for (const Case& c : cases) {
        rig.portal.reply("GET", holdingsPath, c.status, c.body);
        Result result = run();
        ASSERT_TRUE(result.snapshot) << c.name;
        EXPECT_EQ(result.snapshot->briselSummary.currentValueUsd, c.currentValue) << c.name;
        EXPECT_EQ(result.snapshot->briselPreview, c.preview) << c.name;
        EXPECT_EQ(result.snapshot->briselFailed, c.failed) << c.name;
        if (!c.preview && c.currentValue == 0) {
            EXPECT_EQ(result.snapshot->briselSummary, BriselSummary::empty) << c.name;
        }
    }

    // With previews switched off in the bundle settings, a missing endpoint shows no holding.
    rig.portal.reply("GET", holdingsPath, 404, "");
    const Result off = test::withoutPortalPreviews([&] { return run(); });
    ASSERT_TRUE(off.snapshot);
    EXPECT_FALSE(off.snapshot->briselPreview);
    EXPECT_FALSE(off.snapshot->briselFailed);
    EXPECT_EQ(off.snapshot->briselSummary, BriselSummary::empty);
}

TEST_F(PortfolioLoad, FiveExpiredRequestsSignInOnce)
{
    rig.state.expireSessions(std::nullopt);
    const int signInsBefore = rig.signIns();
    // All five go out with the expired token and are refused together.
    Meeting meeting(5);
    std::mutex mutex;
    std::set<std::string> refusedOnce;
    for (const std::string& path : fivePaths)
        rig.portal.on("GET", path, [&, path](const httplib::Request& request, httplib::Response& response) {
            bool first;
            {
                std::lock_guard lock(mutex);
                first = refusedOnce.insert(path).second;
            }
            if (first && !meeting.arrive()) {
                response.status = 503;
                return;
            }
            standin(request, response);
        });
    Result result = run();
    ASSERT_TRUE(result.snapshot);
    EXPECT_EQ(rig.signIns() - signInsBefore, 1);
    EXPECT_EQ(rig.providerCalls.load(), 1);
    for (const std::string& path : fivePaths) EXPECT_EQ(targets(path).size(), 2u) << path; // refused, then repeated
    EXPECT_EQ(result.snapshot->positions.size(), 9u);
}

TEST_F(PortfolioLoad, EveryRequestIsForTheWalletTheLoadStartedWith)
{
    test::DevAccount key1 = test::devAccount(1);
    const std::string token0 = *rig.sessions->token(key0.address);
    for (const std::string& path : fivePaths) rig.hold("GET", path, gate);
    // Another wallet signs in while the five are out.
    auto loading = std::async(std::launch::async, [&] { return run(); });
    ASSERT_TRUE(gate.held(5));
    shared->signAndConnect(key1.address, "bsc", key1.signer().sign);
    gate.open();
    Result result = loading.get();
    ASSERT_TRUE(result.snapshot);
    EXPECT_EQ(result.snapshot->positions.size(), 9u); // key0's portfolio; key1 has none
    for (const auto& request : rig.portal.requests())
        if (request.path.find("/auth/") == std::string::npos) {
            EXPECT_EQ(request.header("X-Session-Token"), token0) << request.path;
        }
}

TEST_F(PortfolioLoad, ACancelledLoadEndsWithoutItsAnswers)
{
    rig.hold("GET", summaryPath, gate);
    CancelToken token;
    auto loading = std::async(std::launch::async, [&] {
        CancelScope scope(token);
        return run();
    });
    ASSERT_TRUE(gate.held(1));
    token.cancel();
    ASSERT_EQ(loading.wait_for(30s), std::future_status::ready);
    Result result = loading.get();
    EXPECT_TRUE(result.cancelled);
    EXPECT_FALSE(result.snapshot);
    gate.open();
}

TEST_F(PortfolioLoad, HostileAnswersOnEveryRouteFallBack)
{
    enum Outcome { loads, summaryError, positionsError, networkError };
    const std::map<std::string, Outcome> summaryOutcomes = {
        {"huge body", networkError},          {"400 with a message", summaryError}, {"404 without a message", summaryError},
        {"500 with a message", summaryError}, {"503 without a message", summaryError}, {"HTML error page", summaryError},
        // A success that cannot be read is no summary: the page keeps what it showed, never zeros.
        {"bad JSON", summaryError},           {"wrong types", summaryError},        {"top-level array", summaryError},
        {"empty body", summaryError},         {"slow", summaryError}};
    for (const std::string& path : fivePaths) {
        for (const test::HostileAnswer& hostile : test::hostileAnswers()) {
            const std::string name = path + ": " + hostile.name;
            test::answerWith(rig.portal, "GET", path, hostile);
            Outcome expected = loads;
            if (path == summaryPath && summaryOutcomes.count(hostile.name)) expected = summaryOutcomes.at(hostile.name);
            // Positions that cannot be read fail the load: never a portfolio of the summary's rows alone.
            if (path == positionsPath) expected = hostile.name == "huge body" ? networkError : positionsError;
            Result result = run();
            if (expected == summaryError) {
                EXPECT_EQ(result.error, LoadError::summary) << name;
            }
            if (expected == positionsError) {
                EXPECT_EQ(result.error, LoadError::positions) << name;
            }
            if (expected == networkError) {
                EXPECT_EQ(result.error, LoadError::network) << name;
            }
            if (expected != loads) continue;
            ASSERT_TRUE(result.snapshot) << name;
            const Snapshot& s = *result.snapshot;
            EXPECT_TRUE(s.summary.isObject()) << name;
            if (path == withdrawPath) {
                EXPECT_TRUE(s.pendingRequests.empty()) << name;
            }
            if (path == repositionPath) {
                EXPECT_EQ(s.repositionBufferUsd, 0) << name;
            }
            if (path == holdingsPath) {
                // Only the portal's word that the endpoint is missing shows the marked preview.
                const bool missing = hostile.name == "404 without a message";
                EXPECT_EQ(s.briselPreview, missing) << name;
                // Every other answer but the portal's null for no holding is an error on the card.
                EXPECT_EQ(s.briselFailed, !missing && hostile.name != "slow") << name;
                if (!missing) {
                    EXPECT_EQ(s.briselSummary, BriselSummary::empty) << name;
                }
            }
        }
        rig.restore("GET", path);
    }
    // Hostile details: the rows that needed them give nothing, the rest stands.
    for (const test::HostileAnswer& hostile : test::hostileAnswers()) {
        test::answerWith(rig.portal, "GET", detailsPath, hostile);
        Result result = run();
        ASSERT_TRUE(result.snapshot) << hostile.name;
        EXPECT_EQ(result.snapshot->positions.size(), 3u) << hostile.name; // the ledgers' pools: Capital-Safe's two, the vault's
    }
}

TEST_F(PortfolioLoad, AnswersReadAsThePortalWritesThem)
{
    struct Case {
        std::string name;
        std::string path;
        std::string body;
        std::function<void(const Snapshot&)> check;
    };
    const std::vector<Case> cases = {
        {"a summary without data is the answer itself", summaryPath, R"({"ok":true,"total_invested_usdt":5})",
         [](const Snapshot& s) {
             EXPECT_EQ(s.summary, Json::parse(R"({"ok":true,"total_invested_usdt":5,"status":200})"));
         }},
        {"pending requests that are rows", withdrawPath, R"({"ok":true,"data":{"requests":[{"id":1},2,null,{"id":3}]}})",
         [](const Snapshot& s) { EXPECT_EQ(Json(s.pendingRequests), Json::parse(R"([{"id":1},{"id":3}])")); }},
        {"pending requests of a failed answer", withdrawPath, R"({"ok":false,"data":{"requests":[{"id":1}]}})",
         [](const Snapshot& s) { EXPECT_TRUE(s.pendingRequests.empty()); }},
        {"a buffer as text", repositionPath, R"({"ok":true,"data":{"buffer_usd":"12.5"}})",
         [](const Snapshot& s) { EXPECT_EQ(s.repositionBufferUsd, 12.5); }},
        {"a buffer beside data 0", repositionPath, R"({"ok":true,"data":0,"buffer_usd":7})",
         [](const Snapshot& s) { EXPECT_EQ(s.repositionBufferUsd, 7); }},
        {"a buffer of a failed answer", repositionPath, R"({"ok":false,"buffer_usd":"3"})",
         [](const Snapshot& s) { EXPECT_EQ(s.repositionBufferUsd, 3); }},
        {"an infinite buffer", repositionPath, R"({"ok":true,"data":{"buffer_usd":"Infinity"}})",
         [](const Snapshot& s) { EXPECT_EQ(s.repositionBufferUsd, 0); }},
        {"the later of two details with one id", detailsPath,
         R"({"ok":true,"data":{"items":[{"id":101,"pools":[{"pair":"OLD/ONE","current_value_usd":5}]},)"
         R"({"id":"101","pools":[{"pair":"NEW/ONE","current_value_usd":6}]},{"id":null,"pools":[]},7]}})",
         [](const Snapshot& s) {
             std::vector<std::string> pairs;
             for (const Position& position : s.positions) pairs.push_back(position.pair);
             EXPECT_EQ(pairs, (std::vector<std::string>{"USDC/USDT", "WETH/USDC", "Brisel vault", "NEW/ONE"}));
         }},
    };
    for (const Case& c : cases) {
        rig.portal.reply("GET", c.path, 200, c.body);
        Result result = run();
        ASSERT_TRUE(result.snapshot) << c.name;
        SCOPED_TRACE(c.name);
        c.check(*result.snapshot);
        rig.restore("GET", c.path);
    }
    // Positions answers: a list in any of its places loads, even an empty one; anything else is no list.
    struct ListCase {
        const char* body;
        bool loads;
    };
    const ListCase lists[] = {
        {R"({"ok":true,"data":[]})", true},
        {R"({"ok":true,"data":{"items":[]}})", true},
        {R"({"ok":true,"data":{"positions":[],"items":null}})", true},
        {R"({"ok":true,"data":{}})", false},
        {R"({"ok":true,"data":{"positions":{"id":1}}})", false},
        {R"({"ok":true})", false},
        {R"({"ok":false,"data":[]})", false},
    };
    for (const ListCase& c : lists) {
        rig.portal.reply("GET", positionsPath, 200, c.body);
        const Result result = run();
        EXPECT_EQ(result.snapshot.has_value(), c.loads) << c.body;
        if (!c.loads) {
            EXPECT_EQ(result.error, LoadError::positions) << c.body;
        }
    }
    EXPECT_STREQ(LoadError(LoadError::positions).what(), "Failed to load portfolio positions.");
    rig.restore("GET", positionsPath);

    // A summary whose data is a list is no summary: the load fails as the summary, never shows zeros.
    rig.portal.reply("GET", summaryPath, 200, R"({"ok":true,"data":[{"total_invested_usdt":5}]})");
    EXPECT_EQ(run().error, LoadError::summary);
    rig.restore("GET", summaryPath);
}
