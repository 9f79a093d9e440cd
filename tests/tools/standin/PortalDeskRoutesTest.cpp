// The stand-in's support, announcement, feedback, explorer, scan and refund routes as a whole:
// which need a session and the allow-list, which are public, what the control routes script and
// what a reset takes back to the seed.
#include <gtest/gtest.h>

#include "Encoding/TextCase.hpp"
#include "PortalCalls.hpp"
#include "TestSupport.hpp"

using namespace kovra;
using namespace kovra::standin;

namespace {

using test::Answer;
using test::devKey;

// Drives the desk's routes over HTTP against the one State that the portal and control servers
// share, so a control call or a step of the clock shows in the next portal answer. Tests that need
// a session get its token from signIn and pass it to each call; leaving the token out is how the
// public routes are tried. The fixture is built anew for each test, but inside a test the order
// counts: later figures build on the tickets, read marks and answers that earlier calls left
// behind. Keys 0 and 1 are on the allow-list and key 2 is not.
class PortalDeskRoutes : public test::PortalCalls {};

// Ends in a slash, so the paths added to it start without one. The explorer, scan and email routes
// lie outside this prefix and are written out in full.
const std::string p = "/api/v2/portal/";

} // namespace

// Refusals are checked in two layers: without a token the session check answers, and with a valid
// token of a wallet off the list the allow-list answers.
TEST_F(PortalDeskRoutes, TheDeskNeedsASessionAndTheAllowListTheExplorerAndScansDoNot)
{
    // The calls below send no body or an empty one, so these routes must refuse before they look
    // at what was sent.
    const std::vector<std::pair<std::string, std::string>> signedInRoutes = {
        {"GET", p + "support/tickets"},          {"POST", p + "support/tickets"},
        {"GET", p + "support/tickets/501"},      {"POST", p + "support/tickets/501/messages"},
        {"POST", p + "support/tickets/501/close"}, {"POST", p + "support/tickets/502/feedback"},
        {"GET", p + "support/unread-count"},     {"POST", p + "support/upload"},
        {"GET", p + "support/attachments/att_1"}, {"GET", p + "announcements"},
        {"POST", p + "announcements/fees-2026-12/read"}, {"GET", p + "feedback/active"},
        {"POST", p + "feedback/submit"},         {"POST", p + "deposits/9001/refund"},
    };
    // Signing in does not depend on the allow-list, so this token is valid and the 403 below can
    // only come from the list, not from a missing session.
    const std::string offList = signIn(2);
    for (const auto& [method, path] : signedInRoutes) {
        EXPECT_EQ(call(method, path).message(), "Missing session token") << path;
        // Wrapping the empty object in std::optional gives both arms of the conditional a common
        // type, since nullopt converts to it.
        Answer refused = call(method, path, offList, method == "POST" ? std::optional(Json::emptyObject()) : std::nullopt);
        EXPECT_EQ(refused.status, 403) << path;
    }
    for (const char* path : {"/api/explorer/overview", "/api/explorer/vaults", "/api/explorer/pool-discovery"})
        EXPECT_EQ(call("GET", path).status, 200) << path;
    EXPECT_EQ(call("POST", "/api/il-estimate", {}, Json::objectOf({{"wallet", devKey(0).address}})).status, 200);

    // The refund of a deposit the portal completed, of none, and of one whose chain is not running.
    const std::string token = signIn(0);
    // Sent without a body, which the route accepts: the refusal is about the deposit's status.
    EXPECT_EQ(call("POST", p + "deposits/9001/refund", token).message(), "Only a pending or failed deposit can be refunded");
    EXPECT_EQ(call("POST", p + "deposits/1/refund", token).status, 404);
    // A deposit just recorded, with the clock standing still, gets past the status check that
    // stopped 9001 and so reaches the check of the chain.
    Answer created = call("POST", p + "deposits", token,
                          Json::objectOf({{"amount_usdt", 100}, {"source_chain", "bsc"}, {"tx_hash", "0x" + std::string(64, 'c')}}));
    const std::string id = std::to_string(*created.data().find("id")->exactInt64());
    EXPECT_EQ(call("POST", p + "deposits/" + id + "/refund", token).message(), "The vault's chain is not running");
    // The same deposit now gets another message, so the body is checked before the chain. A body
    // may be left out, but one that is sent has to be an object.
    EXPECT_EQ(call("POST", p + "deposits/" + id + "/refund", token, Json(JsonArray{})).message(),
              "The body must be a JSON object");
}

TEST_F(PortalDeskRoutes, ScansAndEmailsAsTheControlRoutesAndTheSeedSay)
{
    struct Case {
        Json body;
        int status;
    };
    // Only the first script is taken. The others each break one rule: an unknown outcome, a count
    // below 1, a message that is no text, and no outcome at all.
    const std::vector<Case> scripts = {
        {Json::objectOf({{"outcome", "error_event"}, {"message", "busy"}, {"count", 2}}), 200},
        {Json::objectOf({{"outcome", "explode"}}), 400},
        {Json::objectOf({{"outcome", "end"}, {"count", 0}}), 400},
        {Json::objectOf({{"outcome", "end"}, {"message", 5}}), 400},
        {Json::emptyObject(), 400},
    };
    for (const Case& c : scripts) EXPECT_EQ(controlCall("scan", c.body).status, c.status) << c.body.dump();
    // A count of 2 is stored as two entries, and the four refused scripts add none.
    EXPECT_EQ(state.desk().read().find("scanScript")->size(), 2u);

    // One character on each side of the @ is enough. The last address is well formed but 250 + 5 =
    // 255 characters long, so its length is what gets it refused.
    const std::vector<std::pair<std::string, int>> emails = {
        {"a@b", 200}, {"a@", 400}, {"@b", 400}, {"ab", 400}, {"", 400}, {std::string(250, 'a') + "@b.io", 400}};
    for (const auto& [email, status] : emails)
        EXPECT_EQ(call("POST", "/api/submit-email", {}, Json::objectOf({{"email", email}, {"wallet", "0xabc"}})).status, status) << email;
    // The email is good here; the missing wallet is what fails.
    EXPECT_EQ(call("POST", "/api/submit-email", {}, Json::objectOf({{"email", "a@b"}})).status, 400);

    const std::string wallet = devKey(1).address;
    // Has to run before the save below, while nothing is stored for this wallet.
    EXPECT_EQ(call("POST", "/api/il-estimate", {}, Json::objectOf({{"wallet", wallet}})).body, Json());
    EXPECT_EQ(call("POST", "/api/save-scan", {}, Json::objectOf({{"wallet", wallet}, {"wallet_type", "evm"}})).status, 400);
    EXPECT_EQ(call("POST", "/api/save-scan", {},
                   Json::objectOf({{"wallet", wallet}, {"wallet_type", "evm"}, {"scan_results", Json::objectOf({{"net_usd", 3}})}}))
                  .status,
              200);
    // Saved under the address in any letter case.
    Answer cached = call("POST", "/api/il-estimate", {}, Json::objectOf({{"wallet", TextCase::lower(wallet)}}));
    EXPECT_EQ(*cached.body.find("scan_results"), Json::objectOf({{"net_usd", 3}}));
    // The answer gives the wallet in lower case, though the save sent it as devKey spells it.
    EXPECT_EQ(*cached.body.find("wallet"), Json(TextCase::lower(wallet)));
}

TEST_F(PortalDeskRoutes, AResetTakesTheDeskBackToTheSeed)
{
    // The changes that follow touch tickets, read marks, emails, scans and the scan script in
    // turn, so a store the reset forgot would show up at the end.
    const std::string token = signIn(0);
    ASSERT_EQ(call("POST", p + "support/tickets", token,
                   Json::objectOf({{"subject", "New"}, {"description", "Text"}, {"attachments", Json::emptyArray()}}))
                  .status,
              201);
    call("POST", p + "announcements/fees-2026-12/read", token);
    call("POST", "/api/submit-email", {}, Json::objectOf({{"email", "a@b"}, {"wallet", "0xabc"}}));
    call("POST", "/api/save-scan", {}, Json::objectOf({{"wallet", "0xabc"}, {"wallet_type", "evm"}, {"scan_results", Json::emptyObject()}}));
    controlCall("scan", Json::objectOf({{"outcome", "drop"}}));
    // Three seeded tickets and the new one make 4, which proves there was something to take back.
    EXPECT_EQ(call("GET", p + "support/tickets", token).data().find("tickets")->size(), 4u);

    EXPECT_EQ(controlCall("reset", Json::emptyObject()).status, 200);
    // A reset ends the sessions too, so the first token would be refused from here on.
    const std::string again = signIn(0);
    EXPECT_EQ(call("GET", p + "support/tickets", again).data().find("tickets")->size(), 3u);
    EXPECT_EQ(*call("GET", p + "announcements", again).data().find("announcements")->array()->at(0).find("is_read"), Json(false));
    // Kept in a named value because find returns pointers into it.
    const Json desk = state.desk().read();
    EXPECT_EQ(desk.find("emails")->size(), 0u);
    EXPECT_EQ(desk.find("scanScript")->size(), 0u);
    EXPECT_EQ(desk.find("scans")->size(), 1u); // the seeded one
}

TEST_F(PortalDeskRoutes, AnnouncementsReadMarksAndPublishing)
{
    const std::string token = signIn(0);
    // Dereferences each lookup unchecked, so it needs an answer with an announcements array whose
    // items all have a text title.
    auto titles = [&](const Json& data) {
        std::vector<std::string> out;
        for (const Json& item : *data.find("announcements")->array()) out.push_back(*item.find("title")->string());
        return out;
    };
    Json data = call("GET", p + "announcements", token).data();
    // Newest first, the undated one last; the seed's read one is read for every wallet.
    EXPECT_EQ(titles(data), (std::vector<std::string>{"Lower withdrawal fees", "The Brisel vault is open",
                                                       "Maintenance on 28 November", "Scheduled upgrades",
                                                       "Welcome to the desktop portal"}));
    // Five are listed and the seed marks one as read, which leaves 4.
    EXPECT_EQ(*data.find("unread_count"), Json(4));
    // Refers into data, so it must not be used once data is assigned again below.
    const JsonArray& items = *data.find("announcements")->array();
    EXPECT_EQ(*items[1].find("image_path"), Json("/static/announcements/vault.svg"));
    EXPECT_EQ(*items[2].find("is_read"), Json(true));
    EXPECT_EQ(*items[2].find("read_at"), Json("2026-11-25T13:00:00Z"));
    // A field the seed does not give is left out of the item, not sent as null.
    EXPECT_EQ(items[3].find("announcement_id"), nullptr);
    EXPECT_EQ(items[4].find("published_at"), nullptr);

    // A read mark carries its time, once; another wallet keeps its own state.
    EXPECT_EQ(call("POST", p + "announcements/fees-2026-12/read", token).status, 200);
    // Without this step both marks would carry the same time, and the read_at check below could
    // not tell the first from a later one.
    clock.advance(std::chrono::seconds(60));
    EXPECT_EQ(call("POST", p + "announcements/fees-2026-12/read", token).status, 200);
    EXPECT_EQ(call("POST", p + "announcements/none/read", token).status, 404);
    data = call("GET", p + "announcements", token).data();
    // One less than the 4 before: the second mark and the unknown id change nothing.
    EXPECT_EQ(*data.find("unread_count"), Json(3));
    EXPECT_EQ(*data.find("announcements")->array()->at(0).find("read_at"), Json(State::isoTime(Clock::WallTime(std::chrono::seconds(1'800'000'000)))));
    EXPECT_EQ(*call("GET", p + "announcements", signIn(1)).data().find("unread_count"), Json(4));

    // Published while running: listed first and unread; an id is taken once.
    Json entry = Json::objectOf({{"id", "live-1"}, {"title", "Live"}, {"body", "Now"}});
    EXPECT_EQ(controlCall("announcements", entry).status, 200);
    EXPECT_EQ(controlCall("announcements", entry).status, 409);
    EXPECT_EQ(controlCall("announcements", Json::objectOf({{"id", "x"}})).status, 400);
    data = call("GET", p + "announcements", token).data();
    // The entry gave no time yet comes first, unlike the seed's undated one, which stays last.
    EXPECT_EQ(titles(data).front(), "Live");
    // The 3 left unread and the new one; the duplicate and the incomplete entry added nothing.
    EXPECT_EQ(*data.find("unread_count"), Json(4));
    EXPECT_EQ(call("POST", p + "announcements/live-1/read", token).status, 200);

    // Fetched without a token, at the path that image_path gave above.
    Answer picture = call("GET", "/static/announcements/vault.svg");
    EXPECT_EQ(picture.status, 200);
}

TEST_F(PortalDeskRoutes, TheSurveyWithEarlierAnswersAndItsSubmissionChecks)
{
    // Key 0 has a submission in the seed and key 1 has none, so the two show both forms of the
    // answer.
    const std::string seedWallet = signIn(0);
    Answer active = call("GET", p + "feedback/active", seedWallet);
    ASSERT_EQ(active.status, 200) << active.body.dump();
    // Compares the dumped text, so the order of the members counts as well as their values.
    EXPECT_EQ(active.data().find("cycle")->dump(),
              R"({"cycle_id":12,"title":"How is Vantri working for you?","starts_at":"2026-11-01T00:00:00Z","ends_at":"2027-06-30T23:59:59Z"})");
    EXPECT_EQ(active.data().find("categories")->array()->size(), 2U);
    EXPECT_EQ(*active.data().find("already_submitted"), Json(true));
    EXPECT_EQ(active.data().find("previous_submission")->find("responses_by_version")->find("101")->dump(), R"({"scale_value":4})");

    const std::string other = signIn(1);
    active = call("GET", p + "feedback/active", other);
    EXPECT_EQ(*active.data().find("already_submitted"), Json(false));
    // The member is there and null, not left out.
    EXPECT_TRUE(active.data().find("previous_submission")->isNull());

    // Pastes its arguments in as raw JSON, so both must be valid JSON text. The cycle is fixed at
    // 12; cases that need another cycle or lack a member parse their own text.
    auto body = [](const char* responses, const char* notes = "{}") {
        return Json::parse(std::string(R"({"cycle_id":12,"responses":)") + responses + R"(,"category_notes":)" + notes + "}");
    };
    // The smallest set the survey takes, without brackets so that a case can append to it. The 0
    // for question 102 is a real answer, as its scale starts at 0, and must not count as left out.
    const std::string required = R"({"question_version_id":101,"scale_value":5},{"question_version_id":102,"scale_value":0},)"
                                 R"({"question_version_id":201,"selected_values":["Mobile app"]})";
    struct Case {
        const char* name;
        Json body;
        const char* message; // "" when taken
    };
    // A bad response is reported before a missing one: the row with scale 6 also leaves out 102
    // and 201, yet its message is about the range. With a good 101 alone, the first required
    // question still open, 102, is named.
    const Case cases[] = {
        {"not an object", Json::emptyArray(), "The body must be a JSON object"},
        {"another cycle", Json::parse(R"({"cycle_id":"12","responses":[]})"), "cycle_id must name the open survey"},
        {"no responses", Json::parse(R"({"cycle_id":12})"), "responses must be an array"},
        {"a version id as text", body(R"([{"question_version_id":"101","scale_value":5}])"),
         "Each response names a question of the survey"},
        {"a required question left out", body(R"([{"question_version_id":101,"scale_value":5}])"),
         R"(Answer "How likely are you to recommend Vantri to a friend?")"},
        {"a scale out of range", body(R"([{"question_version_id":101,"scale_value":6}])"),
         R"("The portal makes my positions easy to follow." takes a whole number from 1 to 5)"},
        {"a fractional point", body(R"([{"question_version_id":102,"scale_value":7.5}])"),
         R"("How likely are you to recommend Vantri to a friend?" takes a whole number from 0 to 10)"},
        {"two fields", body(R"([{"question_version_id":101,"scale_value":5,"text_value":"x"}])"),
         R"("The portal makes my positions easy to follow." takes "scale_value" alone)"},
        {"two options of a single choice", body(R"([{"question_version_id":103,"selected_values":["Ultra Safe","None yet"]}])"),
         R"("Which strategy do you use most?" takes one of its options)"},
        {"an option of its own", body(R"([{"question_version_id":201,"selected_values":["Cats"]}])"),
         R"("What should we build next?" takes some of its options)"},
        {"an option twice", body(R"([{"question_version_id":201,"selected_values":["Mobile app","Mobile app"]}])"),
         R"("What should we build next?" takes some of its options)"},
        {"a blank text", body(R"([{"question_version_id":202,"text_value":"  "}])"),
         R"("Anything else you would like to tell us?" takes a text of 1 to 2000 characters)"},
        {"answered twice", body(("[" + required + R"(,{"question_version_id":101,"scale_value":1}])").c_str()),
         R"("The portal makes my positions easy to follow." is answered twice)"},
        {"a note that is no text", body(("[" + required + "]").c_str(), R"({"experience":5})"),
         "A note is a text of at most 2000 characters"},
        {"the required ones", body(("[" + required + "]").c_str(), R"({"roadmap":"Soon"})"), ""},
    };
    for (const Case& c : cases) {
        Answer answer = call("POST", p + "feedback/submit", other, c.body);
        EXPECT_EQ(answer.message(), c.message) << c.name;
        // An empty message starts with the terminating zero, so the test is false and 200 is
        // expected.
        EXPECT_EQ(answer.status, *c.message ? 400 : 200) << c.name;
    }
    active = call("GET", p + "feedback/active", other);
    ASSERT_EQ(active.status, 200);
    EXPECT_EQ(*active.data().find("already_submitted"), Json(true));
    // Holds just what the last case sent, so none of the refused tries left an answer or a note
    // behind.
    EXPECT_EQ(active.data().find("previous_submission")->dump(),
              R"({"responses_by_version":{"101":{"scale_value":5},"102":{"scale_value":0},"201":{"selected_values":["Mobile app"]}},)"
              R"("category_notes":{"roadmap":"Soon"}})");
    // Again while the cycle is open; after it ends there is none.
    EXPECT_EQ(call("POST", p + "feedback/submit", other, body(("[" + required + "]").c_str())).status, 200);
    // The survey ends less than 167 days after the fixture's start time, so 200 days go well past
    // it.
    clock.advance(std::chrono::hours(24 * 200));
    // A new session, so that the answers below depend on the survey's end and not on the age of
    // the old token.
    const std::string later = signIn(1);
    active = call("GET", p + "feedback/active", later);
    ASSERT_EQ(active.status, 200);
    // A closed survey is still a 200, with a null cycle and no categories.
    EXPECT_TRUE(active.data().find("cycle")->isNull());
    EXPECT_TRUE(active.data().find("categories")->array()->empty());
    // The body names cycle 12 and answers nothing, but the closed survey is reported before any
    // missing answer.
    EXPECT_EQ(call("POST", p + "feedback/submit", later, body("[]")).message(), "No feedback survey is open");
}
