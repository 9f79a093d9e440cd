// The agent-name page's model over the application and the stand-in's portal, on manual timers:
// when a check is asked and for which text, what its answers mean, late answers for older texts,
// the save on the portal and in the local sessions, its failures, and saves that end after the
// wallet locked, the account switched or the page was left.
#include <gtest/gtest.h>

#include "Encoding/TextCase.hpp"
#include "FakePortalHost.hpp"
#include "Vantri/VantriSessionStore.hpp"
#include "Views/Portal/VantriNameAgentModel.hpp"
#include "WelcomeApp.hpp"

using namespace kovra;
using namespace std::chrono_literals;
using test::portal;
using test::until;

namespace {

const char* agent = VantriNameAgentModel::path;
// Relative to test::portalPath: portalRequests() adds that prefix itself, while routes, gates and
// target comparisons need it written in front.
const std::string checkPath = "me/agent-name/check";

// Each test starts signed in as key1 and on the agent page, with a model of its own. The model's
// pause runs on manual timers, so no check leaves until a test advances them.
class VantriNameAgentTest : public test::WelcomeApp {
protected:
    void SetUp() override
    {
        WelcomeApp::SetUp();
        // The new user of the seed: allow-listed, no agent name, no positions.
        store({evmAccount(key1, "Second"), evmAccount(key0, "Main")}, 0);
        // The session has to be stored before a save: the PATCH takes its token from there, and
        // the name is written beside it.
        signIn(key1);
        at(agent);
        page = std::make_unique<VantriNameAgentModel>(*portalHost, timers);
        // Read last, so that whatever the sign-in and the opening of the page sent lies before
        // this index and checks() starts from zero.
        from = portal().portal.requests().size();
    }
    void TearDown() override
    {
        // The model was built on the base's portal host and timers, so it goes before the base
        // takes its own things down.
        page.reset();
        WelcomeApp::TearDown();
    }
    int checks() const { return portalRequests("GET", checkPath, from); }
    // Types the text, waits out the pause and the answer.
    void typed(const QString& text)
    {
        page->edit(text);
        timers.advance(VantriNameAgentModel::debounce);
        // The timers are manual but the answer comes over a real request, so the event loop has to
        // run. A text too short to be asked leaves checking() false, and the wait ends at once.
        EXPECT_TRUE(until([&] { return !page->checking(); }));
    }
    std::optional<std::string> storedName(const std::string& wallet) const
    {
        // A new store over the application's storage for each call, so the tests see what was
        // saved and not what the page remembers.
        return AppStoreVantriSessions(stack.app).agentName(wallet);
    }
    Json portalProfile(const std::string& wallet) const { return portal().state.profile(wallet); }

    std::unique_ptr<VantriNameAgentModel> page;
    std::size_t from = 0;
};

} // namespace

// canSubmit is a static rule over four inputs, so it needs neither application nor portal. Length
// is counted in visible characters after trimming: e with U+0301 is two code points but one
// character and is refused, while two emoji, four UTF-16 units, count as two and pass.
TEST(VantriNameAgentRules, CanSubmitNeedsTwoCharactersOnceTrimmedAFreeNameAndNothingRunning)
{
    struct Case {
        const char* name;
        QString text;
        // No value means that the portal has not said; it blocks the button just as false does.
        std::optional<bool> available;
        bool checking, submitting, can;
    };
    const Case cases[] = {
        {"two letters, free", "Al", true, false, false, true},
        {"spaces around two letters", "  Al \n", true, false, false, true},
        {"one letter", "A", true, false, false, false},
        {"one letter with spaces", " A  ", true, false, false, false},
        {"two code points, one character", QString::fromUtf8("e\u0301"), true, false, false, false},
        {"one emoji of several code points", QString::fromUtf8("\U0001F469\u200D\U0001F4BB"), true, false, false, false},
        {"two emoji", QString::fromUtf8("\U0001F98A\U0001F98A"), true, false, false, true},
        {"no-break spaces are white space", QString::fromUtf8("\u00A0A\u00A0"), true, false, false, false},
        {"taken", "Kestrel", false, false, false, false},
        {"unknown", "Kestrel", std::nullopt, false, false, false},
        {"a check running", "Nova", true, true, false, false},
        {"a save running", "Nova", true, false, true, false},
        {"empty", "", true, false, false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VantriNameAgentModel::canSubmit(c.text, c.available, c.checking, c.submitting), c.can) << c.name;
    // The em space U+2003 at the edge goes like the tab and the line breaks, while the space
    // between the words stays.
    EXPECT_EQ(VantriNameAgentModel::trimmed(QString::fromUtf8(" \t\u2003Nova Prime\n ")), "Nova Prime");
}

TEST_F(VantriNameAgentTest, QuickEditsSendOneRequestForTheFinalText)
{
    for (const char* text : {"N", "No", "Nov", "Nova", "Nova7"}) {
        page->edit(QString::fromLatin1(text));
        // Each edit starts the pause anew. The five edits take 3500 ms together, yet no text has
        // stood for more than 700 ms, so nothing is asked.
        timers.advance(700ms);
        EXPECT_FALSE(page->checking());
        EXPECT_EQ(page->statusLine(), VantriNameAgentModel::neutralLine);
    }
    EXPECT_EQ(checks(), 0);
    // Now 700 + 100 ms have passed since the last edit, which completes the pause for Nova7 alone.
    timers.advance(100ms);
    EXPECT_TRUE(page->checking());
    ASSERT_TRUE(until([&] { return !page->checking(); }));
    EXPECT_EQ(checks(), 1);
    EXPECT_EQ(portal().portal.requests().back().target, test::portalPath + checkPath + "?name=Nova7");
    EXPECT_EQ(page->available(), true);
    EXPECT_EQ(page->statusLine(), "Name is available.");
    EXPECT_TRUE(page->canSubmit());
    // Any edit forgets the answer until the next one.
    page->edit("Nova77");
    // The answer was for Nova7. Kept, it would let Nova77 be saved without having been asked
    // about.
    EXPECT_EQ(page->available(), std::nullopt);
    EXPECT_FALSE(page->canSubmit());
}

TEST_F(VantriNameAgentTest, OneCharacterSendsNoRequest)
{
    // Each text waits out the whole pause, so it is the length that stops the request and not the
    // timing. "  N  " is one character once trimmed.
    for (const char* text : {"N", "  N  ", "", "   "}) {
        typed(QString::fromLatin1(text));
        EXPECT_EQ(page->available(), std::nullopt) << text;
        EXPECT_FALSE(page->canSubmit()) << text;
    }
    EXPECT_EQ(checks(), 0);
}

TEST_F(VantriNameAgentTest, SpacesAroundTheNameAreNotAsked)
{
    typed("  Nova Prime  ");
    EXPECT_EQ(checks(), 1);
    // The outer spaces are gone before the request is built; the inner one is part of the name and
    // travels as %20.
    EXPECT_EQ(portal().portal.requests().back().target, test::portalPath + checkPath + "?name=Nova%20Prime");
}

TEST_F(VantriNameAgentTest, TheAnswerCountsOnlyAsABoolean)
{
    struct Case {
        const char* name;
        std::optional<std::string> data; // none: the stand-in's own answer
        const char* text;
        std::optional<bool> available;
    };
    const Case cases[] = {
        {"a free name", std::nullopt, "Nova", true},
        {"a name another profile holds, any case", std::nullopt, "kestrel", false},
        {"available as the text true", R"({"available":"true"})", "Nova", std::nullopt},
        {"available as a number", R"({"available":1})", "Nova", std::nullopt},
        {"no available key", R"({"name":"Nova","valid":true})", "Nova", std::nullopt},
        {"data is not an object", R"([true])", "Nova", std::nullopt},
        {"available null", R"({"available":null})", "Nova", std::nullopt},
        {"available false", R"({"available":false})", "Nova", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A route set for the former row would otherwise answer this one too, also where the
        // portal's own answer is wanted.
        portal().portal.clearRoutes();
        // The row gives only the data part: {"available":1} goes out as
        // {"ok":true,"data":{"available":1}}, a successful answer whose content alone is wrong.
        if (c.data) portal().portal.reply("GET", test::portalPath + checkPath, 200, R"({"ok":true,"data":)" + *c.data + "}");
        // One character sends no request and forgets the last answer, so what is read after the
        // second text cannot be left over from the former row.
        typed("x");
        typed(QString::fromLatin1(c.text));
        EXPECT_EQ(page->available(), c.available);
        // An empty optional is not equal to true, so the unknown rows expect a disabled button as
        // the taken ones do.
        EXPECT_EQ(page->canSubmit(), c.available == true);
    }
    // This reads the line left by the last row, whose answer was false; a row added after that one
    // would change it.
    EXPECT_EQ(page->statusLine(), "This name is already taken. Try another.");
    for (const auto& hostile : test::hostileAnswers()) {
        SCOPED_TRACE(hostile.name);
        test::answerWith(portal().portal, "GET", test::portalPath + checkPath, hostile);
        typed("x");
        typed("Nova");
        EXPECT_EQ(page->available(), std::nullopt);
        // A failed check is quiet: the name stays unknown and the button off, but no error is
        // shown. Only a save fills error().
        EXPECT_TRUE(page->error().isEmpty());
    }
}

TEST_F(VantriNameAgentTest, ALateAnswerForAnOlderTextIsDropped)
{
    struct Case {
        const char* name;
        const char* asked;
        const char* typedAfter;
        bool freeAfter;
    };
    const Case cases[] = {
        {"a taken name's answer after a free name was typed", "Kestrel", "Nova", true},
        {"a free name's answer cannot enable the button for a taken one", "Nova", "Kestrel", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::Gate gate;
        portal().hold("GET", test::portalPath + checkPath, gate);
        page->edit(QString::fromLatin1(c.asked));
        timers.advance(VantriNameAgentModel::debounce);
        // The request must have reached the portal before the text changes; otherwise there would
        // be no late answer to drop.
        ASSERT_TRUE(gate.held(1));
        page->edit(QString::fromLatin1(c.typedAfter));
        // The edit itself ends the check for the older text, without waiting for its answer.
        EXPECT_FALSE(page->checking());
        // Put back before the gate opens, so that the check for the newer text further down is
        // answered without being held.
        portal().restore("GET", test::portalPath + checkPath);
        gate.open();
        ASSERT_TRUE(test::poolDrained()); // the answer for the name no longer typed has come, and is dropped
        EXPECT_EQ(page->available(), std::nullopt);
        EXPECT_EQ(page->statusLine(), VantriNameAgentModel::neutralLine);
        EXPECT_FALSE(page->canSubmit());
        // submit() keeps the rule itself: with no answer for the present text it starts nothing,
        // even when called past the disabled button.
        page->submit();
        EXPECT_FALSE(page->submitting());
        // The text in the field gets its own answer.
        timers.advance(VantriNameAgentModel::debounce);
        // The timers stood still while the late answer came in, so the newer text's check leaves
        // only now and this result can only be its own.
        ASSERT_TRUE(until([&] { return !page->checking(); }));
        EXPECT_EQ(page->available(), c.freeAfter);
    }
}

TEST_F(VantriNameAgentTest, ATrimmedNameIsSavedOnThePortalAndLocallyThenThePortfolioOpens)
{
    typed("  Nova Prime  ");
    ASSERT_TRUE(page->canSubmit());
    page->submit();
    EXPECT_TRUE(page->submitting());
    // The name is still free, but a running save blocks a second one.
    EXPECT_FALSE(page->canSubmit());
    ASSERT_TRUE(until([&] { return !page->submitting(); }));
    EXPECT_TRUE(page->error().isEmpty());
    EXPECT_EQ(path(), "/vantri");
    EXPECT_EQ(JS::string(portalProfile(key1.address).find("agent_name")), "Nova Prime");
    EXPECT_EQ(storedName(key1.address), "Nova Prime");
    EXPECT_EQ(storedName(key0.address), std::nullopt);
    // The token saved at sign-in stays beside the name.
    EXPECT_TRUE(AppStoreVantriSessions(stack.app).token(key1.address));
    // Replaced: the agent page is no step back.
    for (const auto& entry : app->shell().history()) EXPECT_NE(entry.path, agent);
}

TEST_F(VantriNameAgentTest, APortalSaveFailureShowsThePortalsWordsElseTheFallback)
{
    struct Case {
        const char* name;
        test::HostileAnswer answer;
        const char* error;
    };
    const Case cases[] = {
        {"the portal's message", {"400", 400, R"({"ok":false,"error":"Agent name is reserved"})"}, "Agent name is reserved"},
        {"a refusal in the error object", {"422", 422, R"({"ok":false,"error":{"message":"Too long"}})"}, "Too long"},
    };
    // Typed once for all rows: a failed save keeps the name's answer, so each row can press again
    // without a new check.
    typed("Nova");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::answerWith(portal().portal, "PATCH", test::portalPath + "me", c.answer);
        page->submit();
        ASSERT_TRUE(until([&] { return !page->submitting(); }));
        EXPECT_EQ(page->error(), c.error);
        EXPECT_EQ(path(), agent);
        EXPECT_EQ(page->available(), true) << "the user can press again";
        EXPECT_EQ(storedName(key1.address), std::nullopt);
    }
    for (const auto& hostile : test::hostileAnswers()) {
        SCOPED_TRACE(hostile.name);
        // Only answers that refuse by their status are looked at here; those with status 200 are
        // passed over.
        if (hostile.status == 200) continue;
        test::answerWith(portal().portal, "PATCH", test::portalPath + "me", hostile);
        page->submit();
        ASSERT_TRUE(until([&] { return !page->submitting(); }));
        EXPECT_FALSE(page->error().isEmpty());
        EXPECT_EQ(path(), agent);
        EXPECT_EQ(storedName(key1.address), std::nullopt);
    }
}

TEST_F(VantriNameAgentTest, AFailingLocalSaveShowsItsSentenceStaysAndWritesNothing)
{
    typed("Nova");
    ASSERT_TRUE(page->canSubmit());
    // Replaced only after the name was found free, so that it is the save that meets the
    // unreadable sessions. The value is a string where an object of sessions belongs.
    stack.app->setObject(std::string(AppStoreVantriSessions::key), Json("not an object"));
    page->submit();
    ASSERT_TRUE(until([&] { return !page->submitting(); }));
    EXPECT_EQ(page->error().toStdString(), VantriSessionError::unreadable);
    EXPECT_EQ(path(), agent);
    // What cannot be read is left exactly as it was, not replaced by a fresh object holding just
    // this name.
    EXPECT_EQ(stack.app->object(std::string(AppStoreVantriSessions::key)), Json("not an object"));
    // Without the saved sessions the request has no token to go with: nothing reached the portal.
    EXPECT_NE(JS::string(portalProfile(key1.address).find("agent_name")), "Nova");
    // Pressing again clears the line while it runs.
    page->submit();
    EXPECT_TRUE(page->error().isEmpty());
    // Waited out so that no save is still running when the fixture is taken down.
    ASSERT_TRUE(until([&] { return !page->submitting(); }));
}

TEST_F(VantriNameAgentTest, ASaveThatEndsAfterLockSwitchOrLeavingNavigatesNowhereAndKeepsItsAccount)
{
    for (const auto& c : interruptions(agent, key0)) {
        SCOPED_TRACE(c.name);
        // The rows share one application, so each first undoes the former interruption: unlocked
        // again, key1 active again, back on the agent page, and the held route removed.
        app->shell().setState(AuthSession::State::unlocked);
        app->activeAccount().activateAccount(evmAccount(key1, "Second").info(), "");
        at(agent);
        portal().portal.clearRoutes();
        // The name goes first, then the wallet. Emptying it makes the check at the end prove this
        // row's save and not an earlier one.
        AppStoreVantriSessions(stack.app).setAgentName("", key1.address);
        // Each row saves a name of its own, such as "another-account", so none is taken by the row
        // before.
        typed(QString::fromLatin1(c.name).replace(' ', '-'));
        ASSERT_EQ(page->available(), true);
        test::Gate gate;
        portal().hold("PATCH", test::portalPath + "me", gate);
        page->submit();
        // The save is on its way at the portal before the interruption happens, so it ends after
        // it.
        ASSERT_TRUE(gate.held(1));
        c.meanwhile();
        gate.open();
        ASSERT_TRUE(until([&] { return !page->submitting(); }));
        EXPECT_EQ(path(), c.stays);
        // The name belongs to the wallet that began the save, even when another account is active
        // by the time the portal answers.
        EXPECT_EQ(storedName(key1.address), QString::fromLatin1(c.name).replace(' ', '-').toStdString());
        EXPECT_EQ(storedName(key0.address), std::nullopt);
    }
}

TEST_F(VantriNameAgentTest, WithoutAPortalClientNoNameCanBeSaved)
{
    // This host is given no portal client. The model is a second one beside the fixture's page and
    // shares only the timers.
    test::FakePortalHost host;
    VantriNameAgentModel m(host, timers);
    m.edit("Nova");
    timers.advance(VantriNameAgentModel::debounce);
    EXPECT_FALSE(m.checking());
    EXPECT_EQ(m.available(), std::nullopt);
    // Without a client the name was never found free, so the save does not start.
    m.submit();
    EXPECT_FALSE(m.submitting());
}

TEST_F(VantriNameAgentTest, TheBackArrowTakesOneStepBack)
{
    // The set-up has already opened the agent page; going through /wallet first gives the step
    // back a known target.
    at("/wallet");
    at(agent);
    page->back();
    EXPECT_EQ(path(), "/wallet");
}
