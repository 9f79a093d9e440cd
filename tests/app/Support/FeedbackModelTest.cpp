// The feedback page's model over the application and the stand-in's portal: when it has no portal
// session (and then sends nothing), the survey with the wallet's earlier answers, the panels of
// every failure, the submission with its body, its required-answer check and its failures, and
// answers that arrive for an account or a survey no longer shown.
#include <QThreadPool>
#include <gtest/gtest.h>

#include "../Portal/FakePortalHost.hpp"
#include "FeedbackApp.hpp"

using namespace kovra;
using test::portal;
using test::until;
using Status = FeedbackModel::Status;
using FeedbackForm::Value;

namespace {

class FeedbackModelTest : public test::FeedbackApp {};

Json parsed(const std::string& text)
{
    return Json::parse(text);
}

// The survey of the portal's own seed, the seed wallet's earlier answers.
const FeedbackForm::Responses seedAnswers = {
    {"101", {4, {}, {}}},
    {"102", {9, {}, {}}},
    {"103", {std::nullopt, {"Balance Yield"}, {}}},
    {"201", {std::nullopt, {"Faster withdrawals", "Better reports"}, {}}},
    {"202", {std::nullopt, {}, "The weekly summary e-mail would help."}},
};

} // namespace

TEST_F(FeedbackModelTest, WithoutAPortalSessionItSaysSoAndSendsNothing)
{
    struct Case {
        const char* name;
        std::function<PortalHost&()> host;
    };
    // Each fake lacks one thing: this one has a public key but no client, the next has a client
    // but no account or key. A noSession result therefore points at a single cause.
    test::FakePortalHost noClient;
    noClient.setPublicKey(key0.address);
    test::FakePortalHost noWallet;
    noWallet.client = app->hub().vantri();
    // The fixture's own host stays last in the table. The page opened in the final pass lives
    // until TearDown, so a page left on one of the local fakes would outlive its host.
    const Case cases[] = {
        {"no portal client", [&]() -> PortalHost& { return noClient; }},
        {"no account and no public key", [&]() -> PortalHost& { return noWallet; }},
        {"no stored session for the wallet", [&]() -> PortalHost& { return *portalHost; }},
    };
    for (const Case& c : cases) {
        auto& m = open(c.host());
        ASSERT_TRUE(loaded()) << c.name;
        EXPECT_EQ(m.status(), Status::noSession) << c.name;
        EXPECT_FALSE(m.errorMessage()) << c.name;
        EXPECT_EQ(loads(), 0) << c.name;
        EXPECT_EQ(signIns(), 0) << c.name << ": the page never signs in";
    }
}

TEST_F(FeedbackModelTest, TheSurveyWithTheWalletsEarlierAnswers)
{
    signIn(key0);
    auto& m = open();
    // Nothing has run the event loop since open(), so the loading state can be checked here before
    // an answer is applied.
    EXPECT_EQ(m.status(), Status::loading);
    ASSERT_TRUE(loaded());
    ASSERT_EQ(m.status(), Status::ready);
    EXPECT_EQ(m.heading(), "How is Vantri working for you?");
    EXPECT_EQ(m.categories().size(), 2U);
    EXPECT_TRUE(m.alreadySubmitted());
    EXPECT_EQ(m.responses(), seedAnswers);
    EXPECT_EQ(m.note("experience"), "Charts load slowly on the first visit.");
    EXPECT_EQ(m.note("roadmap"), "");
    EXPECT_EQ(m.submitLabel(), "Update feedback");
    EXPECT_EQ(loads(), 1);

    // Another wallet has not answered.
    signIn(key1);
    // The index 1 makes the second account active. The test doesn't call load(): the page has to
    // notice the switch and ask again by itself, and key1's session is stored beforehand so that
    // this second load can succeed.
    store({evmAccount(key0, "Main"), evmAccount(key1, "Second")}, 1);
    // Both halves are needed. The page is still settled on the first survey just after the switch,
    // and a count of 2 says only that the request arrived, not that its answer was applied.
    ASSERT_TRUE(until([&] { return loads() == 2 && settled(); }));
    EXPECT_EQ(m.status(), Status::ready);
    EXPECT_FALSE(m.alreadySubmitted());
    EXPECT_TRUE(m.responses().empty());
    EXPECT_EQ(m.submitLabel(), "Submit feedback");
}

TEST_F(FeedbackModelTest, EachLoadFailureHasItsPanel)
{
    signIn(key0);
    struct Case {
        const char* name;
        int status;
        const char* body;
        Status want;
        const char* message; // the error panel's, "" for none
    };
    // The status code decides the panel, not the text: 403 gives noSession, while a 500 whose
    // message contains 401 stays an error and shows that message. With no body to quote, the 503
    // falls back to a sentence built from the code. A missing or malformed cycle counts as empty,
    // but a cycle object without categories is still ready.
    const Case cases[] = {
        {"no cycle", 200, R"({"ok":true,"data":{"cycle":null,"categories":[{"title":"Old"}]}})", Status::empty, ""},
        {"a cycle that is no object", 200, R"({"ok":true,"data":{"cycle":"12"}})", Status::empty, ""},
        {"data that is no object", 200, R"({"ok":true,"data":[1]})", Status::empty, ""},
        {"a cycle without categories", 200, R"({"ok":true,"data":{"cycle":{"cycle_id":3}}})", Status::ready, ""},
        {"the session refused", 403, R"({"ok":false,"error":{"message":"Forbidden"}})", Status::noSession, ""},
        {"a message holding 401 is no sign-in matter", 500,
         R"({"ok":false,"error":{"message":"Vault 401 is being rebalanced"}})", Status::error, "Vault 401 is being rebalanced"},
        {"nor one holding 403", 400, R"({"ok":false,"error":{"message":"Amount 403 is too small"}})", Status::error,
         "Amount 403 is too small"},
        {"a status without a message", 503, "", Status::error, "Vantri API error: 503"},
    };
    for (const Case& c : cases) {
        portal().portal.reply("GET", test::activePath, c.status, c.body);
        // A new model for each case keeps the status and message of the previous one from leaking
        // into this one.
        auto& m = open();
        ASSERT_TRUE(loaded()) << c.name;
        EXPECT_EQ(m.status(), c.want) << c.name;
        EXPECT_EQ(m.errorMessage().value_or(""), c.message) << c.name;
        if (c.want == Status::error) {
            EXPECT_EQ(m.errorPanelMessage(), c.message) << c.name;
        }
    }
    // A failure of the transport has the page's own sentence.
    test::answerWith(portal().portal, "GET", test::activePath, test::hostile("huge body"));
    auto& m = open();
    ASSERT_TRUE(loaded());
    EXPECT_EQ(m.status(), Status::error);
    EXPECT_EQ(m.errorPanelMessage(), "Failed to load feedback");
}

TEST_F(FeedbackModelTest, AFailedLoadAfterAGoodOneKeepsTheAnswersTyped)
{
    signIn(key0);
    auto& m = open();
    ASSERT_TRUE(loaded());
    m.setResponse("101", {2, {}, {}});
    m.setNote("roadmap", "Typed");
    portal().portal.reply("GET", test::activePath, 500, R"({"ok":false,"error":{"message":"Down"}})");
    // The wait after this works only because load() leaves the ready state before it returns;
    // otherwise loaded() would succeed at once on the old status.
    m.load();
    ASSERT_TRUE(loaded());
    EXPECT_EQ(m.status(), Status::error);
    // A failed load drops what came from the portal (cycle, categories, the submitted mark) but
    // not the form: 101 keeps the typed 2 rather than the stored 4.
    EXPECT_FALSE(m.cycle());
    EXPECT_TRUE(m.categories().empty());
    EXPECT_FALSE(m.alreadySubmitted());
    EXPECT_EQ(*m.response("101"), (Value{2, {}, {}}));
    EXPECT_EQ(m.note("roadmap"), "Typed");
    // Nothing to submit without a cycle.
    m.submit();
    EXPECT_FALSE(m.submitting());
    EXPECT_EQ(submissions(), 0);
}

TEST_F(FeedbackModelTest, SubmitSendsTheBodyAndKeepsTheForm)
{
    signIn(key1);
    // The second wallet has no earlier answers, so the body checked below holds just what this
    // test enters.
    store({evmAccount(key0, "Main"), evmAccount(key1, "Second")}, 1);
    auto& m = open();
    ASSERT_TRUE(loaded());
    ASSERT_EQ(m.status(), Status::ready);
    m.setResponse("101", {5, {}, {}});
    // Zero is a real answer and must not be taken for a missing one: the body below carries
    // scale_value 0 for question 102.
    m.setResponse("102", {0, {}, {}});
    m.setResponse("103", {std::nullopt, {"Ultra Safe"}, {}});
    m.setResponse("201", {std::nullopt, {"Mobile app", "", "Better reports"}, {}});
    // Whitespace alone counts as no answer, so question 202 is absent from the body, and submit()
    // still goes through without it.
    m.setResponse("202", {std::nullopt, {}, "  \n "});
    m.setNote("experience", "  Smooth \n");
    m.setNote("roadmap", "   ");
    m.submit();
    EXPECT_TRUE(m.submitting());
    EXPECT_EQ(m.submitLabel(), "Submitting…");
    ASSERT_TRUE(until([&] { return !m.submitting(); }));
    EXPECT_FALSE(m.submitError()) << m.submitError().value_or("").toStdString();
    EXPECT_TRUE(m.submittedNow());
    EXPECT_TRUE(m.alreadySubmitted());
    EXPECT_EQ(m.status(), Status::ready);
    EXPECT_EQ(m.submitLabel(), "Update feedback");
    ASSERT_EQ(submissions(), 1);
    // Taken before the load() further down, which sends another request.
    const auto sent = portal().portal.last();
    EXPECT_EQ(sent.path, test::submitPath);
    // Key by key: numeric ids go back as numbers, blank texts and empty options stay home.
    const Json body = parsed(sent.body);
    EXPECT_EQ(*body.find("cycle_id"), Json(12));
    EXPECT_EQ(body.find("category_notes")->dump(), R"({"experience":"Smooth"})");
    EXPECT_EQ(body.find("responses")->dump(),
              R"([{"question_version_id":101,"scale_value":5},{"question_version_id":102,"scale_value":0},)"
              R"({"question_version_id":103,"selected_values":["Ultra Safe"]},)"
              R"({"question_version_id":201,"selected_values":["Mobile app","Better reports"]}])");
    // Three keys in all: cycle_id, category_notes and responses, so an extra field added to the
    // body fails here.
    EXPECT_EQ(body.object()->size(), 3U);
    // The answers stay as sent; the portal has them as the wallet's now.
    EXPECT_EQ(*m.response("201"), (Value{std::nullopt, {"Mobile app", "", "Better reports"}, {}}));
    // Reloading swaps the local form for the portal's copy. The empty option in 201 was kept
    // locally after the submission but not sent, so the list goes from three entries to two.
    m.load();
    ASSERT_TRUE(loaded());
    EXPECT_FALSE(m.submittedNow()) << "a new load starts without the thanks";
    EXPECT_TRUE(m.alreadySubmitted());
    EXPECT_EQ(*m.response("201"), (Value{std::nullopt, {"Mobile app", "Better reports"}, {}}));
}

TEST_F(FeedbackModelTest, SubmitFailuresAreShownAndTheAnswersStay)
{
    signIn(key1);
    store({evmAccount(key0, "Main"), evmAccount(key1, "Second")}, 1);
    auto& m = open();
    ASSERT_TRUE(loaded());

    // A required answer missing: the sentence, and nothing sent.
    m.setResponse("101", {3, {}, {}});
    // The required-answer check runs inside submit() before any request, so the result can be read
    // at once without waiting. Question 102 is still unanswered here.
    m.submit();
    EXPECT_FALSE(m.submitting());
    EXPECT_EQ(m.submitError().value_or(""), R"(Required: "How likely are you to recommend Vantri to a friend?")");
    EXPECT_EQ(submissions(), 0);

    m.setResponse("102", {7, {}, {}});
    m.setResponse("201", {std::nullopt, {"Mobile app"}, {}});
    struct Case {
        const char* name;
        std::function<void()> arrange;
        const char* message;
    };
    const Case cases[] = {
        {"the portal's message", [] { portal().portal.reply("POST", test::submitPath, 409, R"({"ok":false,"error":{"message":"Survey closed"}})"); },
         "Survey closed"},
        {"an empty message stays empty", [] { portal().portal.reply("POST", test::submitPath, 400, R"({"ok":false,"error":{"message":""}})"); },
         "Vantri API error: 400"},
        {"a transport failure", [] { test::answerWith(portal().portal, "POST", test::submitPath, test::hostile("huge body")); },
         "Submit failed"},
    };
    // The cases share one model and one set of answers, so each pass also shows that the failure
    // before it left the form fit to submit again.
    for (const Case& c : cases) {
        c.arrange();
        m.submit();
        ASSERT_TRUE(until([&] { return !m.submitting(); })) << c.name;
        EXPECT_EQ(m.submitError().value_or(""), c.message) << c.name;
        EXPECT_FALSE(m.submittedNow()) << c.name;
        EXPECT_FALSE(m.alreadySubmitted()) << c.name;
        EXPECT_EQ(*m.response("102"), (Value{7, {}, {}})) << c.name;
    }
    // The next submission clears the notice.
    portal().portal.clearRoutes();
    m.submit();
    // Checked before the wait, because the old notice has to go when the submission starts, not
    // when it succeeds.
    EXPECT_FALSE(m.submitError());
    ASSERT_TRUE(until([&] { return !m.submitting(); }));
    EXPECT_TRUE(m.submittedNow());
}

TEST_F(FeedbackModelTest, TwoQuickPressesSubmitOnce)
{
    signIn(key0);
    auto& m = open();
    ASSERT_TRUE(loaded());
    test::Gate gate;
    // Holding the reply keeps the first submission in flight, so the second press falls while
    // submitting() is still true and must be ignored.
    portal().hold("POST", test::submitPath, gate);
    m.submit();
    m.submit();
    ASSERT_TRUE(gate.held(1));
    gate.open();
    ASSERT_TRUE(until([&] { return !m.submitting(); }));
    EXPECT_EQ(submissions(), 1);
    EXPECT_TRUE(m.submittedNow());
}

TEST_F(FeedbackModelTest, AnAccountSwitchDuringASlowLoadShowsTheNewAccountsSurveyOnly)
{
    signIn(key0);
    signIn(key1);
    // The first account's answer is held until the second account's has been shown.
    test::Gate gate;
    // The flag is shared and atomic because the route's handler keeps its own copy and runs on the
    // server's side, apart from the test's thread. The first exchange(false) returns true and that
    // request waits; the second load gets false and is answered straight away.
    auto first = std::make_shared<std::atomic<bool>>(true);
    portal().portal.on("GET", test::activePath, [first, wait = gate.waiter()](const httplib::Request& request,
                                                                             httplib::Response& response) {
        if (first->exchange(false)) wait();
        standin::answer(standin::RouteSet::standard(), portal().state, "portal", request, response);
    });
    auto& m = open();
    ASSERT_TRUE(gate.held(1));
    store({evmAccount(key0, "Main"), evmAccount(key1, "Second")}, 1);
    // The first load is still held, so settling here can come only from the second account's
    // answer.
    ASSERT_TRUE(until([&] { return settled(); }));
    EXPECT_FALSE(m.alreadySubmitted());
    gate.open();
    // Whatever the first load brings back now is not this account's.
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(5000));
    // Once the workers have ended, a late result may still be queued for this thread. Delivering
    // it now makes the checks below meet it; without this step they could pass before it arrived.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(loads(), 2);
    EXPECT_EQ(m.status(), Status::ready);
    EXPECT_FALSE(m.alreadySubmitted());
    // The first account has stored answers and a submitted mark, so a late result wrongly applied
    // would show in these two checks.
    EXPECT_TRUE(m.responses().empty());
}

TEST_F(FeedbackModelTest, ASubmissionForASurveyNoLongerShownIsNotApplied)
{
    signIn(key0);
    signIn(key1);
    auto& m = open();
    ASSERT_TRUE(loaded());
    test::Gate gate;
    portal().hold("POST", test::submitPath, gate);
    // The seed wallet's earlier answers already satisfy the required-answer check, so the form can
    // be sent unchanged.
    m.submit();
    ASSERT_TRUE(gate.held(1));
    // Another account's survey replaces the one the submission was built from.
    store({evmAccount(key0, "Main"), evmAccount(key1, "Second")}, 1);
    ASSERT_TRUE(until([&] { return settled() && loads() == 2; }));
    gate.open();
    // The outcome is dropped, yet submitting() must still turn false, or the new account's form
    // would stay blocked.
    ASSERT_TRUE(until([&] { return !m.submitting(); }));
    EXPECT_FALSE(m.submittedNow());
    EXPECT_FALSE(m.alreadySubmitted());
    EXPECT_FALSE(m.submitError());
}

TEST_F(FeedbackModelTest, NavigationOnlyWhileUnlocked)
{
    test::FakePortalHost host;
    // The model is not started, as navigation needs no survey. It is declared after the host, so
    // it is destroyed first.
    FeedbackModel m(host);
    m.cancel();
    m.connectWallet();
    EXPECT_EQ(host.visited, (std::vector<QString>{"/vantri", "/vantri/welcome"}));
    host.setState(AuthSession::State::locked);
    m.cancel();
    m.connectWallet();
    // Still the two visits made while unlocked: both calls made in the locked state added nothing.
    EXPECT_EQ(host.visited.size(), 2U);
}
