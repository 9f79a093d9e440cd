#include <gtest/gtest.h>

#include "BackendHostileAnswers.hpp"
#include "BackendTestSupport.hpp"

#include "Backend/UlvarBackendAuth.hpp"
#include "Encoding/TextCase.hpp"

using namespace kovra;
using namespace kovra::test;
using namespace std::chrono_literals;

namespace {

const std::string kSignIn = "/api/v1/profile/ulvar_authProfileDetails";

struct AuthRig : MakerRig {
    UlvarBackendAuth auth{maker.url(), session, clock};
    DevWallet wallet = devWallet(0);

    // Copies the revealed token into an ordinary string so that results can be compared directly.
    // The signer is that of the rig's wallet whatever address is passed, so another address makes
    // a mismatch.
    std::optional<std::string> token(const std::string& address)
    {
        auto token = auth.token(address, *wallet.signer);
        return token ? std::optional<std::string>(std::string(token->reveal())) : std::nullopt;
    }
    std::optional<std::string> token() { return token(wallet.address); }
    int signIns() const { return count("POST", kSignIn); }
};

} // namespace

TEST(UlvarBackendAuth, SignsTheTimeStampedMessageAndTheStandInAcceptsTheSigner)
{
    AuthRig rig;
    auto token = rig.token();
    ASSERT_TRUE(token);
    EXPECT_FALSE(token->empty());
    // The stand-in recovered the signer and gave the wallet a session under that token.
    EXPECT_EQ(rig.state.sessionWallet(*token), TextCase::lower(rig.wallet.address));

    auto request = rig.maker.last();
    EXPECT_FALSE(request.hasHeader("Authorization"));
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    Json body = Json::parse(request.body);
    EXPECT_EQ(*body.find("walletAddress")->string(), rig.wallet.address); // as given, not lower-cased
    // The time in the message is the rig's clock in milliseconds: 1,800,000,000 s after the epoch.
    EXPECT_EQ(*body.find("message")->string(), "Ulvar Wallet Auth: 1800000000000");
    // 132 characters are "0x" and two hex digits for each of the 65 bytes of an Ethereum
    // signature.
    EXPECT_EQ(body.find("signatureHash")->string()->size(), 132u);
}

TEST(UlvarBackendAuth, ReusesTheTokenUntilItsLifetimeEnds)
{
    AuthRig rig;
    auto first = rig.token();
    ASSERT_TRUE(first);
    // One second short of 82,800 s (23 hours): the token is still reused. The next second reaches
    // the limit exactly, and the limit itself already counts as expired.
    rig.clock.advance(82'799s);
    EXPECT_EQ(rig.token(), first);
    EXPECT_EQ(rig.signIns(), 1);
    rig.clock.advance(1s);
    auto second = rig.token();
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    EXPECT_EQ(rig.signIns(), 2);
    // The second sign-in signs the new time: 1,800,000,000,000 ms plus 82,800,000 ms.
    EXPECT_EQ(*Json::parse(rig.maker.last().body).find("message")->string(), "Ulvar Wallet Auth: 1800082800000");
}

TEST(UlvarBackendAuth, MixedAndLowerCaseShareOneEntry)
{
    AuthRig rig;
    auto mixed = rig.token(rig.wallet.address);
    auto lower = rig.token(TextCase::lower(rig.wallet.address));
    EXPECT_EQ(mixed, lower);
    EXPECT_EQ(rig.signIns(), 1);
    // Only the digits are put in upper case; the prefix stays "0x". Clearing by this third
    // spelling must still hit the shared entry, which the second sign-in proves.
    rig.auth.clear(TextCase::upper(rig.wallet.address.substr(2)).insert(0, "0x"));
    rig.token();
    EXPECT_EQ(rig.signIns(), 2);
}

TEST(UlvarBackendAuth, AFailedSignInGivesNoTokenAndLeavesTheCacheAlone)
{
    AuthRig rig;
    auto cached = rig.token();
    ASSERT_TRUE(cached);
    // A wallet the signer does not hold: refused before anything is sent.
    EXPECT_FALSE(rig.token(devWallet(1).address));
    // Still the one sign-in that filled the cache, so the mismatch was found without a request.
    EXPECT_EQ(rig.signIns(), 1);
    // The stand-in refuses a signature that is not the named wallet's.
    rig.maker.on("POST", kSignIn, [&](const httplib::Request& request, httplib::Response& response) {
        Json body = Json::parse(request.body);
        body.set("walletAddress", rig.wallet.address);
        httplib::Request forged = request;
        forged.body = body.dump();
        standin::answer(standin::RouteSet::standard(), rig.state, "maker", forged, response);
    });
    // Here address and signer belong together, so the client's own check passes and the request
    // does reach the route above.
    const DevWallet other = devWallet(1);
    EXPECT_FALSE(rig.auth.token(other.address, *other.signer));
    rig.maker.clearRoutes();
    EXPECT_EQ(rig.token(), cached);
    // The first sign-in and the forged one. Reading the cached token again added none, so the
    // failure did not cost the first wallet its entry.
    EXPECT_EQ(rig.signIns(), 2);
}

TEST(UlvarBackendAuth, TakesTheTokenByTheAnswerRules)
{
    struct Row {
        std::string name;
        int status;
        std::string body;
        std::optional<std::string> token;
    };
    // A text token in data is taken first, even an empty one, which then gives no token instead of
    // falling back to the top-level one. With no token in data, or data that is no object, the
    // top-level token counts. The status field inside the body plays no part, but the HTTP status
    // does: 201 is accepted, 401 is not.
    const std::vector<Row> rows = {
        {"data token", 200, R"({"status":"success","data":{"token":"d1"}})", "d1"},
        {"empty data token wins over the top one", 200, R"({"data":{"token":""},"token":"t1"})", std::nullopt},
        {"top token when data has none", 200, R"({"data":{"other":1},"token":"t2"})", "t2"},
        {"status failure is not read", 200, R"({"status":"failure","token":"t3"})", "t3"},
        {"data is not an object", 200, R"({"data":"x","token":"t4"})", "t4"},
        {"token of another type", 200, R"({"data":{"token":7}})", std::nullopt},
        {"bare text", 200, R"("t5")", std::nullopt},
        {"created", 201, R"({"data":{"token":"t6"}})", "t6"},
        {"unauthorised with a token", 401, R"({"data":{"token":"t7"}})", std::nullopt},
    };
    for (const Row& row : rows) {
        // A new rig for each row, since a token cached by one row would answer for the next and
        // the count would run on.
        AuthRig rig;
        rig.maker.reply("POST", kSignIn, row.status, row.body);
        EXPECT_EQ(rig.token(), row.token) << row.name;
        // A token is cached; none leaves the next call to sign in again.
        rig.token();
        // For "d1" the second call is served from the cache, leaving one sign-in; for the 401 row
        // both calls go out, making two.
        EXPECT_EQ(rig.signIns(), row.token ? 1 : 2) << row.name;
    }
}

TEST(UlvarBackendAuth, HostileAnswersGiveNoToken)
{
    AuthRig rig;
    std::map<std::string, std::string> expected;
    for (const HostileAnswer& answer : hostileAnswers()) expected[answer.name] = "none";
    // One rig serves the whole run, so a token wrongly accepted from one answer would be cached
    // and show up in the cases after it as well.
    expectHostileAnswers(rig.maker, "POST", kSignIn, expected,
                         [&] { return rig.token() ? std::string("token") : std::string("none"); });
    // Nothing was cached on the way: the stand-in's own answer signs in now.
    EXPECT_TRUE(rig.token());
}
