/*
 * Checks RewardsClient against two local servers that share one state: XP reads and claims go to
 * the maker API, DAdi eligibility and wallet verification to the play API. The tests look at the
 * request each call sends, at the JSON it hands back, and at the text of the error it throws. Two
 * of them also assert that the other server received nothing, so a call sent to the wrong host
 * fails. dadiEligibility() passes errors on to its caller, while isDadiEligible() turns the same
 * answers into a plain yes or no.
 */
#include <gtest/gtest.h>

#include "BackendHostileAnswers.hpp"
#include "BackendTestSupport.hpp"

#include "Backend/RewardsClient.hpp"
#include "Encoding/TextCase.hpp"

using namespace kovra;
using namespace kovra::test;

namespace {

const std::string kXp = "/api/v2/generals/ulvar_fetchXUserXpRewards";
const std::string kDadi = "/api/v1/dadi/ulvar_isDadiUserWithThreeUniqueGames";

struct RewardsRig : MakerRig {
    StandinServer play{state, "play"};
    // Gone before the play server: a connection kept open would hold its stop.
    std::shared_ptr<URLSession> playSession = std::make_shared<URLSession>();
    // Declared after both servers and the session because it takes their addresses and the session
    // when it is built. Members are destroyed in reverse order, so the client goes first, then
    // playSession, then play.
    RewardsClient client{maker.url(), play.url(), playSession};
    DevWallet player = devWallet(0); // seeded as a DAdi player
    DevWallet stranger = devWallet(1);
};

} // namespace

TEST(RewardsClient, ReadsAndClaimsXpOnTheMakerAPI)
{
    RewardsRig rig;
    Json xp = rig.client.xpRewards(rig.player.address);
    EXPECT_EQ(rig.maker.last().target, kXp + "?walletAddress=" + rig.player.address);
    const Json* data = xp.find("data");
    ASSERT_TRUE(data);
    // The seeded player starts unclaimed at 0. The same read gives 1 after claimXp(), which shows
    // that the claim reached the server's state and not just that it was answered with success.
    EXPECT_EQ(*data->find("verifyStatus"), Json(0));
    // The claim needs the uuid from this answer, so the read has to come before claimXp().
    const std::string user = *data->find("uuid")->string();

    Json claimed = rig.client.claimXp(user, rig.player.address);
    EXPECT_EQ(*claimed.find("status")->string(), "success");
    // Parsing and dumping the sent body keeps its whitespace out of the comparison.
    EXPECT_EQ(Json::parse(rig.maker.last().body).dump(),
              R"({"userUuid":")" + user + R"(","walletAddress":")" + rig.player.address + R"("})");
    EXPECT_EQ(*rig.client.xpRewards(rig.player.address).find("data")->find("verifyStatus"), Json(1));
    // Nothing reached the play API.
    EXPECT_TRUE(rig.play.requests().empty());
}

TEST(RewardsClient, ChecksDadiEligibilityAndVerifiesTheWalletOnThePlayAPI)
{
    RewardsRig rig;
    Json eligible = rig.client.dadiEligibility(rig.player.address);
    EXPECT_EQ(rig.play.last().target, kDadi + "?address=" + rig.player.address);
    EXPECT_EQ(eligible.find("data")->boolean(), true);
    EXPECT_TRUE(rig.client.isDadiEligible(rig.player.address));
    EXPECT_FALSE(rig.client.isDadiEligible(rig.stranger.address));

    // The player's own key signs the fixed message, so the signature fits the player's address and
    // no other.
    const std::string signature =
        rig.player.signer->signMessage(rig.player.address, RewardsClient::dadiVerifyMessage);
    Json verified = rig.client.verifyDadiWallet(rig.player.address, signature);
    EXPECT_EQ(*verified.find("status")->string(), "success");
    // Another wallet's signature is refused by the play API.
    try {
        // The same signature was accepted a moment ago for the player, so the changed address is
        // the only reason for a refusal here.
        rig.client.verifyDadiWallet(rig.stranger.address, signature);
        // Reached only if the call returns. Without this line a missing exception would let the
        // test pass unnoticed.
        ADD_FAILURE() << "a foreign signature was accepted";
    } catch (const HTTPError& error) {
        // The error text joins the status code and the server's message, in the same form as the
        // 404 rows of the table further down.
        EXPECT_STREQ(error.what(), "HTTP 401: Signature does not match the address");
    }
    EXPECT_TRUE(rig.maker.requests().empty());
}

TEST(RewardsClient, ReadsEveryAnswerWhole)
{
    struct Row {
        std::string name;
        int status;
        std::string body;
        std::string xp;          // what xpRewards gives (or "throws …")
        std::string eligibility; // what dadiEligibility gives
        bool eligible;
    };
    // xpRewards() hands back whatever JSON arrived, so "[1,2]" stays a list and an empty body
    // becomes null. dadiEligibility() gives {} for both, because its result is an object. A
    // "status":"failure" inside a 200 is not treated as an error by either, and with "data":true
    // the wallet still counts as eligible. Where dadiEligibility() throws, isDadiEligible() is
    // expected to return false.
    const std::vector<Row> rows = {
        {"empty body", 200, "", "null", "{}", false},
        {"a list", 200, "[1,2]", "[1,2]", "{}", false},
        {"data true", 200, R"({"data":true})", R"({"data":true})", R"({"data":true})", true},
        {"data is the text true", 200, R"({"data":"true"})", R"({"data":"true"})", R"({"data":"true"})", false},
        {"data is 1", 200, R"({"data":1})", R"({"data":1})", R"({"data":1})", false},
        {"a failure inside a 200", 200, R"({"status":"failure","data":true})", R"({"status":"failure","data":true})",
         R"({"status":"failure","data":true})", true},
        {"not JSON", 200, "{oops", "throws Unexpected response: body is not JSON",
         "throws Unexpected response: body is not JSON", false},
        {"404 with a message", 404, R"({"message":"No such wallet"})", "throws HTTP 404: No such wallet",
         "throws HTTP 404: No such wallet", false},
        {"404 without one", 404, "", "throws HTTP 404", "throws HTTP 404", false},
    };
    // Folds a returned value and a thrown error into one string, so a single table column can hold
    // either: a 404 with a message becomes "throws HTTP 404: No such wallet".
    auto outcome = [](const std::function<Json()>& call) {
        try {
            return call().dump();
        } catch (const std::exception& error) {
            return std::string("throws ") + error.what();
        }
    };
    for (const Row& row : rows) {
        RewardsRig rig;
        // Both servers get the same answer, so each row compares how the two reads treat identical
        // input.
        rig.maker.reply("GET", kXp, row.status, row.body);
        rig.play.reply("GET", kDadi, row.status, row.body);
        EXPECT_EQ(outcome([&] { return rig.client.xpRewards(rig.player.address); }), row.xp) << row.name;
        EXPECT_EQ(outcome([&] { return rig.client.dadiEligibility(rig.player.address); }), row.eligibility) << row.name;
        EXPECT_EQ(rig.client.isDadiEligible(rig.player.address), row.eligible) << row.name;
    }
}

TEST(RewardsClient, HostileAnswers)
{
    RewardsRig rig;
    const auto expected = objectReadOutcomes();
    expectHostileAnswers(rig.play, "GET", kDadi, expected,
                         [&] { return rig.client.dadiEligibility(rig.player.address).dump(); });
    std::map<std::string, std::string> never;
    // isDadiEligible() must come out as false for each of these answers, whatever
    // dadiEligibility() does with them above.
    for (const HostileAnswer& answer : hostileAnswers()) never[answer.name] = "false";
    expectHostileAnswers(rig.play, "GET", kDadi, never,
                         [&] { return rig.client.isDadiEligible(rig.player.address) ? "true" : "false"; });
}
