// The portal welcome page's model over the application and the stand-in's portal: the routing
// table, the silent check that reuses the gate's session and never signs, "Get Started" signing
// once, its error texts, and work that ends after the wallet locked, the account switched or the
// page was left.
#include <gtest/gtest.h>

#include "FakePortalHost.hpp"
#include "Vantri/VantriPortalSession.hpp"
#include "Vantri/VantriSessionStore.hpp"
#include "Views/Portal/VantriWelcomeModel.hpp"
#include "WelcomeApp.hpp"

using namespace kovra;
using test::portal;
using test::until;

namespace {

using Result = VantriPortalSession::Result;

const char* welcome = VantriWelcomeModel::path;

// No page is made in the set-up: a test first arranges accounts, stored sessions and portal
// answers, then calls open(), because the silent check starts there at once.
class VantriWelcomeTest : public test::WelcomeApp {
protected:
    // Can be called again within a test. The new model replaces the former one, so a reference
    // from an earlier call must not be used afterwards.
    VantriWelcomeModel& open()
    {
        at(welcome);
        page = std::make_unique<VantriWelcomeModel>(*portalHost);
        page->start();
        return *page;
    }
    void TearDown() override
    {
        page.reset();
        WelcomeApp::TearDown();
    }
    // Neither the silent check nor a sign-in is running. Checks that lead to another page keep
    // checking() true, so those tests wait for the path instead.
    bool idle() const { return !page->checking() && !page->connecting(); }

    std::unique_ptr<VantriWelcomeModel> page;
};

std::optional<JsonObject> object(const char* json)
{
    // Null means that there was no such answer at all, which is not the same as an empty object.
    // Other texts in the table must be JSON objects, as the result is dereferenced directly.
    if (!json) return std::nullopt;
    return *Json::parse(json).object();
}

} // namespace

TEST(VantriWelcomeRoute, AgentNameOrPositionsLeadToThePortfolioElseToTheAgentPage)
{
    struct Case {
        const char* name;
        const char* connect; // the connect answer, none without a fresh sign-in
        const char* profile;
        bool depositMade; // in this run
        const char* route;
    };
    // The connect answer's user is asked for a name first, then the profile; positions or a
    // deposit also lead to the portfolio. A name counts only as non-empty text, so "" falls
    // through and 0 is none, whereas has_positions also accepts 1.
    const Case cases[] = {
        {"name from the connect answer's user", R"({"user":{"agent_name":"Kestrel"},"has_positions":false})", nullptr,
         false, "/vantri"},
        {"name from the profile", nullptr, R"({"agent_name":"Kestrel"})", false, "/vantri"},
        {"the user's empty name falls to the profile's", R"({"user":{"agent_name":""}})", R"({"agent_name":"Kestrel"})",
         false, "/vantri"},
        {"a user that is not an object is not read", R"({"user":"Kestrel"})", R"({"agent_name":null})", false,
         "/vantri/agent"},
        {"no name, positions in the connect answer", R"({"user":{"agent_name":""},"has_positions":true})",
         R"({"agent_name":null})", false, "/vantri"},
        {"has_positions is read loosely", R"({"user":{},"has_positions":1})", nullptr, false, "/vantri"},
        {"no name, no positions, a deposit made in this run", R"({"user":{},"has_positions":false})", R"({})", true,
         "/vantri"},
        {"a deposit alone, with a stored session", nullptr, R"({"agent_name":""})", true, "/vantri"},
        {"nothing known", R"({"user":{"agent_name":null},"has_positions":false})", R"({"agent_name":null})",
         false, "/vantri/agent"},
        {"no profile, no connect answer", nullptr, nullptr, false, "/vantri/agent"},
        {"a name of zero is not a name", nullptr, R"({"agent_name":0})", false, "/vantri/agent"},
    };
    for (const Case& c : cases) {
        Result result;
        result.connectResult = object(c.connect);
        result.profile = object(c.profile);
        EXPECT_EQ(VantriWelcomeModel::route(result, c.depositMade), QString::fromLatin1(c.route)) << c.name;
    }
}

TEST_F(VantriWelcomeTest, SilentCheckWithAStoredSessionRoutesWithoutASignature)
{
    struct Case {
        const char* name;
        int key;
        bool depositMade;
        const char* route;
    };
    // Key 0 holds an agent name in the seed and key 1 has none. The last two rows differ only in
    // the deposit, which alone turns the route from the agent page to the portfolio.
    const Case cases[] = {
        {"a named agent", 0, false, "/vantri"},
        {"no name, no positions", 1, false, "/vantri/agent"},
        {"no name, a deposit made in this run", 1, true, "/vantri"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto key = c.key == 0 ? key0 : key1;
        only(key);
        signIn(key);
        // Set in each row, also to false, because the hand-offs belong to the portal host and
        // outlive the page.
        portalHost->handoffs().depositMade = c.depositMade;
        // Counted after the arranging sign-in, which asks for a nonce itself; only what the page
        // does is measured.
        const int signedBefore = signIns();
        auto& m = open();
        EXPECT_TRUE(m.checking());
        // Waits for the path, as checking() stays true when the check succeeds and would never end
        // the wait.
        ASSERT_TRUE(until([&] { return path() != welcome; }));
        EXPECT_EQ(path(), c.route);
        EXPECT_TRUE(m.checking()) << "the checking view stays until the next page replaces it";
        EXPECT_EQ(signIns(), signedBefore);
        EXPECT_TRUE(m.error().isEmpty());
        // Replaced: the welcome page is not a step back.
        for (const auto& entry : app->shell().history()) EXPECT_NE(entry.path, welcome);
    }
}

TEST_F(VantriWelcomeTest, WithoutAUsableSessionTheCardShowsWithoutASignature)
{
    struct Case {
        const char* name;
        std::function<void()> arrange;
    };
    const Case cases[] = {
        {"no stored session", [] {}},
        {"the portal fails", [this] {
             signIn(key0);
             portal().portal.reply("GET", test::portalPath + "me", 500, R"({"ok":false,"error":"Internal failure"})");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Before arrange(), which may set a route of its own; the other order would remove it.
        portal().portal.clearRoutes();
        c.arrange();
        // arrange() may sign in, so the count is taken after it.
        const int signedBefore = signIns();
        auto& m = open();
        ASSERT_TRUE(until([&] { return !m.checking(); }));
        EXPECT_EQ(path(), welcome);
        // The silent check was not asked for by the user, so its failure shows the card without an
        // error line.
        EXPECT_TRUE(m.error().isEmpty());
        EXPECT_EQ(signIns(), signedBefore);
        EXPECT_EQ(m.walletName(), "Main");
    }
    // Every hostile answer of the profile leaves the card, unsigned.
    signIn(key0);
    for (const auto& hostile : test::hostileAnswers()) {
        SCOPED_TRACE(hostile.name);
        // Answers with status 200 are tried as well: a profile that cannot be used must neither
        // route nor lead to a signature.
        test::answerWith(portal().portal, "GET", test::portalPath + "me", hostile);
        const int signedBefore = signIns();
        auto& m = open();
        ASSERT_TRUE(until([&] { return !m.checking(); }));
        EXPECT_EQ(path(), welcome);
        EXPECT_EQ(signIns(), signedBefore);
    }
}

TEST_F(VantriWelcomeTest, GetStartedSignsInOnceAndRoutes)
{
    struct Case {
        const char* name;
        int key;
        const char* route;
    };
    const Case cases[] = {{"the seeded agent", 0, "/vantri"}, {"a new user", 1, "/vantri/agent"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        only(c.key == 0 ? key0 : key1);
        // With no stored session the silent check ends at the card, and Get Started has nothing to
        // reuse and must sign.
        AppStoreVantriSessions(stack.app).clear(c.key == 0 ? key0.address : key1.address);
        auto& m = open();
        ASSERT_TRUE(until([&] { return !m.checking(); }));
        const int signedBefore = signIns();
        m.getStarted();
        EXPECT_TRUE(m.connecting());
        ASSERT_TRUE(until([&] { return idle(); }));
        EXPECT_EQ(path(), c.route);
        // Exactly one nonce request: the sign-in is neither skipped nor repeated.
        EXPECT_EQ(signIns(), signedBefore + 1);
        EXPECT_TRUE(m.error().isEmpty());
    }
}

TEST_F(VantriWelcomeTest, GetStartedReusesAStoredSessionThatIsGoodAgain)
{
    // The profile fails at first, so the check stops at the card although the stored session is
    // good. Clearing the routes later makes the same session usable again.
    portal().portal.reply("GET", test::portalPath + "me", 503, "");
    signIn(key0);
    auto& m = open();
    ASSERT_TRUE(until([&] { return !m.checking(); }));
    portal().portal.clearRoutes();
    const int signedBefore = signIns();
    m.getStarted();
    ASSERT_TRUE(until([&] { return idle(); }));
    EXPECT_EQ(path(), "/vantri");
    // Get Started tries the stored session before it asks for a signature, so the count does not
    // move.
    EXPECT_EQ(signIns(), signedBefore);
}

TEST_F(VantriWelcomeTest, GetStartedShowsThePortalsRefusalAndCanRetry)
{
    // The portal refuses this third development account, so the sign-in itself fails and not the
    // check before it.
    only(test::devAccount(2), "Uninvited");
    auto& m = open();
    ASSERT_TRUE(until([&] { return !m.checking(); }));
    EXPECT_EQ(m.walletName(), "Uninvited");
    m.getStarted();
    ASSERT_TRUE(until([&] { return idle(); }));
    EXPECT_EQ(m.error().toStdString(), VantriPortalSession::deniedMessage());
    EXPECT_EQ(path(), welcome);
    // A retry clears the line while it runs.
    m.getStarted();
    EXPECT_TRUE(m.error().isEmpty());
    // The second refusal has to come in as well, which shows that the first one did not block the
    // button for good.
    ASSERT_TRUE(until([&] { return idle(); }));
    EXPECT_EQ(m.error().toStdString(), VantriPortalSession::deniedMessage());
}

TEST(VantriWelcomeNoClient, TheCheckShowsTheCardQuietlyAndGetStartedSaysSo)
{
    // This test has no fixture to start the application, so it asks for the Qt application itself.
    test::qtApp();
    test::FakePortalHost host;
    host.go(QString::fromLatin1(welcome));
    VantriWelcomeModel m(host);
    EXPECT_TRUE(m.checking()) << "nothing before it shows";
    m.start();
    // With no client there is nothing to wait for: the check ends inside start(), without the
    // event loop.
    EXPECT_FALSE(m.checking());
    EXPECT_TRUE(m.error().isEmpty());
    EXPECT_EQ(m.walletName(), "Connected wallet");
    m.getStarted();
    // The same lack that the silent check passes over is said aloud here, since the user pressed
    // the button.
    EXPECT_EQ(m.error(), "Failed to connect Vantri.");
    EXPECT_FALSE(m.connecting());
    // The one visit is the go() above; the model added none.
    EXPECT_EQ(host.visited.size(), 1u);
}

TEST_F(VantriWelcomeTest, NothingNavigatesWhileLockedAndTheCheckRunsAgainOnUnlock)
{
    signIn(key0);
    // Locked before the page opens, so the whole check runs behind the lock, with a session that
    // would otherwise lead to the portfolio.
    app->shell().setState(AuthSession::State::locked);
    auto& m = open();
    ASSERT_TRUE(until([&] { return portalRequests("GET", "me") > 0; }));
    ASSERT_TRUE(test::poolDrained()); // the check's answer has come
    EXPECT_EQ(path(), welcome);
    // The answer was good but could not be followed, so the checking view stays and the card does
    // not appear.
    EXPECT_TRUE(m.checking());
    m.backToWallet();
    EXPECT_EQ(path(), welcome);
    // Nobody presses anything here: the unlock alone starts the check again, and this time it may
    // navigate.
    app->shell().setState(AuthSession::State::unlocked);
    ASSERT_TRUE(until([&] { return path() != welcome; }));
    EXPECT_EQ(path(), "/vantri");
}

TEST_F(VantriWelcomeTest, BackToWalletOnlyWhileUnlocked)
{
    auto& m = open();
    ASSERT_TRUE(until([&] { return !m.checking(); }));
    app->shell().setState(AuthSession::State::locked);
    // Ignored while locked, and not remembered: after the unlock the step has to be asked for
    // again.
    m.backToWallet();
    EXPECT_EQ(path(), welcome);
    app->shell().setState(AuthSession::State::unlocked);
    m.backToWallet();
    EXPECT_EQ(path(), "/wallet");
    // A plain step: the welcome page stays in the history.
    EXPECT_EQ(app->shell().history().back().path, welcome);
}

TEST_F(VantriWelcomeTest, ASignInThatEndsAfterLockSwitchOrLeavingNavigatesNowhere)
{
    for (const auto& c : interruptions(welcome, key1)) {
        SCOPED_TRACE(c.name);
        // Each row starts afresh: unlocked, without the held route, with key0 active again after a
        // possible switch to key1, and with its session cleared so that Get Started has to sign
        // in.
        app->shell().setState(AuthSession::State::unlocked);
        portal().portal.clearRoutes();
        store({evmAccount(key0, "Main"), evmAccount(key1, "Second")}, 0);
        AppStoreVantriSessions(stack.app).clear(key0.address);
        auto& m = open();
        ASSERT_TRUE(until([&] { return !m.checking(); }));
        test::Gate gate;
        portal().hold("POST", test::portalPath + "auth/connect", gate);
        m.getStarted();
        // The interruption must fall while the connect request is waiting at the portal, so that
        // the sign-in ends after it.
        ASSERT_TRUE(gate.held(1));
        c.meanwhile();
        gate.open();
        ASSERT_TRUE(until([&] { return !m.connecting(); }));
        ASSERT_TRUE(test::poolDrained()); // whatever the sign-in's end started has ended
        // The lock and the account switch leave the window on the welcome page and leaving the
        // page keeps it on /wallet; a finished sign-in must not pull it to the portfolio.
        EXPECT_EQ(path(), c.stays);
    }
}
