// The rewards pages and the live fee counter switch over the stand-in's rewards, play and portal
// routes (single routes replaced by hostile or held answers), a real session over a temporary
// data folder, and the pages' real widgets offscreen.
#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <set>
#include <sstream>

#include <QLabel>

#include "Backend/RewardsClient.hpp"
#include "Keys/Accounts.hpp"
#include "Kit/Button.hpp"
#include "Kit/DataRow.hpp"
#include "Network/URLSession.hpp"
#include "SettingsBench.hpp"
#include "StandinServer.hpp"
#include "Vantri/VantriSessionStore.hpp"
#include "WalletLocales.hpp"
#include "Views/Settings/LiveFeeCounterView.hpp"
#include "Views/Settings/RewardsKit.hpp"
#include "Views/Settings/RewardsViews.hpp"

using namespace kovra;
using test::until;

namespace {

// These are bare paths without a query, because Rig::count() and the replaced routes match on the
// path alone. A query such as "?walletAddress=..." appears only in a logged request's target.
const std::string kXp = "/api/v2/generals/ulvar_fetchXUserXpRewards";
const std::string kClaim = "/api/v2/generals/ulvar_markXpAsVerified";
const std::string kDadi = "/api/v1/dadi/ulvar_isDadiUserWithThreeUniqueGames";
const std::string kVerify = "/api/v1/dadi/ulvar_verifyDadiWallet";
const std::string kMe = "/api/v2/portal/me";
// An active key that is no EVM address: it stands for the account DAdi verification has to refuse.
constexpr const char* kSolanaKey = "4Nd1mBQtrMJVYVfKf2PJy9NZUZdTAsp7D4xWLs4gDB4T";

Json fixture(const std::string& path)
{
    std::ifstream in(std::string(KOVRA_FIXTURES_DIR) + "/" + path);
    std::stringstream text;
    text << in.rdbuf();
    return Json::parse(text.str());
}

// Lets every worker finish and its answer reach the main thread: an answer that is dropped has
// then surely been dropped.
void drain()
{
    // The order matters. Waiting first lets the workers post their answers, and processEvents()
    // then delivers them on this thread; the other way round they would stay queued. A worker
    // stuck on a held route would block this for good, so tests release their promise before
    // calling it.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
}

// The order of the members is part of the setup: the state takes the clock, the servers take the
// state, and `host` refers into `bench`. Destruction runs backwards, so the bench goes before the
// servers, and the servers before the state they answer from.
struct Rig {
    ManualClock clock{Clock::WallTime(std::chrono::seconds(1'800'000'000))};
    standin::State state{test::standinSeed(), clock};
    // The three services answer from one shared state, so what a test changes there, such as a
    // profile or a session, is what the routes see.
    test::StandinServer maker{state, "maker"};
    test::StandinServer play{state, "play"};
    test::StandinServer portal{state, "portal"};
    test::SettingsBench bench;
    std::shared_ptr<URLSession> urls = std::make_shared<URLSession>();
    // Both accounts come from one fixed phrase at index 0 and 1, so their addresses are the same
    // on every run. Tests may therefore spell out results such as "0xf39F...2266".
    Accounts::EVMAccount player = Accounts::evm(standin::publicTestPhrase, 0);   // plays DAdi, has a profile
    Accounts::EVMAccount stranger = Accounts::evm(standin::publicTestPhrase, 1); // neither
    test::FakeSettingsHost& host = bench.host;

    // The clients get the addresses of the servers built just above. This makes the player active
    // but stores no keys, which is enough for pages that only ask a service; tests that sign also
    // call unlockWallet().
    Rig()
    {
        host.rewards_ = std::make_shared<RewardsClient>(maker.url(), play.url(), urls);
        host.vantri_ = std::make_shared<VantriClient>(portal.url(), urls, std::make_shared<MemoryVantriSessions>());
        host.setPublicKey(player.address);
    }
    // The wallet holds both accounts (the player active) and is unlocked.
    void unlockWallet(const std::vector<const Accounts::EVMAccount*>& accounts)
    {
        std::vector<std::pair<std::string, std::string>> stored;
        for (const auto* account : accounts) stored.emplace_back(account->address, std::string(account->privateKey.reveal()));
        bench.storeWallet(stored, "");
        // The keys are stored first and the bench restarted before the unlock, and `session_` is
        // looked up only after that restart. A failed unlock is recorded by EXPECT, and the
        // calling test still runs on.
        bench.restart();
        EXPECT_TRUE(host.session_->unlock(SecretString(test::kWalletPassword)));
    }
    // Counts logged requests whose method and path match exactly. A request is logged before its
    // handler finishes, so a test can wait for a count of 1 while the answer is still being held.
    static int count(const test::FakeServer& server, const std::string& method, const std::string& path)
    {
        int n = 0;
        // The comparison binds tighter than +=, so a matching request adds 1 and another adds 0.
        for (const auto& request : server.requests()) n += request.method == method && request.path == path;
        return n;
    }
    // The answer of the stand-in's own route, after `before` has run on the server's thread.
    void hold(test::FakeServer& server, const std::string& service, const std::string& method, const std::string& path,
              std::function<void(const httplib::Request&)> before)
    {
        // `before` and `service` are captured by value because the handler outlives this call.
        // `before` runs ahead of standin::answer(), so a handler blocked in it has not yet touched
        // the shared state.
        server.on(method, path, [this, service, before](const httplib::Request& request, httplib::Response& response) {
            before(request);
            standin::answer(standin::RouteSet::standard(), state, service, request, response);
        });
    }
};

} // namespace

// Presses both cards and goes back, then repeats this with the session locked and expects no
// navigation at all.
TEST(RewardsMenu, CardsOpenTheirPagesOnlyWhileUnlocked)
{
    test::SettingsBench bench;
    RewardsView view(new RewardsModel(bench.host), true);
    ASSERT_EQ(view.cards().size(), 2u);
    view.resize(900, 600);
    view.show();
    // A press on the card's empty lower corner acts like one on its title.
    for (QAbstractButton* card : view.cards()) QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(card->width() - 4, card->height() - 4));
    view.model().back();
    EXPECT_EQ(bench.host.paths,
              (std::vector<std::string>{"/settings/rewards/eligibility", "/settings/rewards/dadi", "/settings"}));
    // Emptied so that the last check sees only what is opened after the lock.
    bench.host.paths.clear();
    bench.host.setState(AuthSession::State::locked);
    for (QAbstractButton* card : view.cards()) card->click();
    view.model().back();
    EXPECT_TRUE(bench.host.paths.empty());
}

// Follows one claim from the first load, through the POST and the second GET, to a new model that
// starts out verified.
TEST(AirdropEligibility, LoadsClaimsAndReadsTheClaimBack)
{
    Rig rig;
    // Fixes the grouping and decimal marks, so "1,234.568" does not depend on the machine's
    // locale.
    test::GroupingLocale english("en_US");
    AirdropEligibilityView view(new AirdropEligibilityModel(rig.host), true);
    AirdropEligibilityModel& model = view.model();
    // The view starts the load by itself; a model without a view needs an explicit load(), as
    // further down.
    EXPECT_EQ(model.phase(), AirdropEligibilityModel::Phase::loading);
    ASSERT_TRUE(until([&] { return model.phase() != AirdropEligibilityModel::Phase::loading; }));
    ASSERT_EQ(model.phase(), AirdropEligibilityModel::Phase::reward);
    EXPECT_FALSE(model.isVerified());
    using Row = AirdropEligibility::Row;
    // Comparing whole vectors checks the order of the rows as well as their labels and texts.
    EXPECT_EQ(model.rows(), (std::vector<Row>{{"Airdrop Level", "Gold"},
                                               {"UlvarP Points", "1,234.568 UlvarP"},
                                               {"Eligible Ulvar Tokens", "12.5 Ulvar"}}));
    EXPECT_EQ(view.findChildren<DataRow*>(QStringLiteral("row")).size(), 3);
    ASSERT_TRUE(view.actionButton());
    EXPECT_EQ(view.actionButton()->text(), "Verify Eligibility");

    // The claim is marked as running within the click itself, before any answer can arrive, so the
    // next line needs no wait.
    view.actionButton()->click();
    EXPECT_TRUE(model.isClaiming());
    ASSERT_TRUE(until([&] { return model.isVerified() && !model.isClaiming(); }));
    // Comparing the dumped text pins the names, the order and the values of the two fields, and
    // shows that nothing else is sent.
    EXPECT_EQ(Json::parse(rig.maker.last("POST", kClaim).body).dump(),
              R"({"userUuid":"5f0c7a2e-7a51-4c43-9f6e-3d2b1c0a9e11","walletAddress":")" + rig.player.address + R"("})");
    // The page reads the claim back: the service's "verifyStatus" now says verified.
    ASSERT_TRUE(until([&] { return Rig::count(rig.maker, "GET", kXp) == 2; }));
    // The count of 2 only shows that the second GET arrived. Draining brings its answer to the
    // model, so the check below would notice a read-back that undid the verified state.
    drain();
    EXPECT_TRUE(model.isVerified());
    EXPECT_EQ(view.actionButton(), nullptr);
    EXPECT_EQ(view.findChildren<StatusMark*>().size(), 1);
    EXPECT_EQ(view.findChildren<DataRow*>(QStringLiteral("row")).size(), 3);
    EXPECT_TRUE(rig.host.alerts.empty());

    // A fresh page opens verified.
    AirdropEligibilityModel again(rig.host);
    again.load();
    ASSERT_TRUE(until([&] { return again.phase() != AirdropEligibilityModel::Phase::loading; }));
    EXPECT_TRUE(again.isVerified());
}

// HTTP 200 is not enough for a claim to succeed: both "status":"error" and "success":false in the
// body must leave the account unverified.
TEST(AirdropEligibility, AClaimAnsweredWithFailureIsAFailure)
{
    for (const std::string& body : {std::string(R"({"status":"error","data":null,"message":"Unknown user"})"),
                                    std::string(R"({"success":false})")}) {
        Rig rig;
        rig.maker.reply("POST", kClaim, 200, body);
        AirdropEligibilityModel model(rig.host);
        model.load();
        ASSERT_TRUE(until([&] { return model.phase() == AirdropEligibilityModel::Phase::reward; }));
        model.verify();
        ASSERT_TRUE(until([&] { return !model.isClaiming(); }));
        EXPECT_FALSE(model.isVerified()) << body;
        // The whole list is compared, so a second alert would fail as well. The text is the page's
        // own; the service's "Unknown user" is not shown.
        EXPECT_EQ(rig.host.alerts, std::vector<std::string>{"Verification Failed: Failed to verify eligibility."}) << body;
        // Only the first load asked for the rewards: a failed claim is not followed by a
        // read-back.
        EXPECT_EQ(Rig::count(rig.maker, "GET", kXp), 1) << body;
    }
    // A refused claim (the stand-in's 404 for an unknown user) too.
    Rig rig;
    // The callback is empty, so the route gives its usual answer without waiting.
    rig.hold(rig.maker, "maker", "GET", kXp, [](const httplib::Request&) {});
    AirdropEligibilityModel model(rig.host);
    model.load();
    ASSERT_TRUE(until([&] { return model.phase() == AirdropEligibilityModel::Phase::reward; }));
    // An HTTP 503 with an empty body ends in the same alert as a 200 that reports failure.
    rig.maker.reply("POST", kClaim, 503, "");
    model.verify();
    ASSERT_TRUE(until([&] { return !model.isClaiming(); }));
    EXPECT_FALSE(model.isVerified());
    EXPECT_EQ(rig.host.lastAlert(), "Verification Failed: Failed to verify eligibility.");
}

// Runs the page against each hostile answer and separates two endings: an answer listed below must
// show the failed state with a Retry button, and the others must read as no reward.
TEST(AirdropEligibility, HostileAnswersAndAFailedLoadThatSaysSo)
{
    // Matched against HostileAnswer::name letter for letter. An answer that is added or renamed
    // without an entry here is expected to end in Phase::none.
    const std::set<std::string> failing = {"bad JSON",          "huge body",   "400 with a message", "404 without a message",
                                           "500 with a message", "503 without a message", "HTML error page"};
    for (const test::HostileAnswer& answer : test::hostileAnswers()) {
        // A fresh rig for each answer keeps replaced routes and alerts from leaking into the next
        // round.
        Rig rig;
        test::answerWith(rig.maker, "GET", kXp, answer);
        AirdropEligibilityView view(new AirdropEligibilityModel(rig.host), true);
        ASSERT_TRUE(until([&] { return view.model().phase() != AirdropEligibilityModel::Phase::loading; })) << answer.name;
        const bool failed = failing.count(answer.name) > 0;
        EXPECT_EQ(view.model().phase(),
                  failed ? AirdropEligibilityModel::Phase::failed : AirdropEligibilityModel::Phase::none)
            << answer.name;
        // Retry asks again.
        if (failed) {
            ASSERT_TRUE(view.actionButton()) << answer.name;
            EXPECT_EQ(view.actionButton()->text(), "Retry");
            rig.maker.clearRoutes();
            view.actionButton()->click();
            ASSERT_TRUE(until([&] { return view.model().phase() == AirdropEligibilityModel::Phase::reward; })) << answer.name;
        }
        EXPECT_TRUE(rig.host.alerts.empty());
    }
}

// Switches the account while its request is still being held on the server, then lets the late
// answer through and checks that it changes nothing.
TEST(AirdropEligibility, FollowsTheActiveAccountAndDropsALateAnswer)
{
    Rig rig;
    std::promise<void> release;
    // A shared future can be copied into the handler and waited on repeatedly. Once the value is
    // set, later waits return at once, so the stranger's request further down passes the same
    // route freely. The promise is declared after the rig, so a test that ends early destroys it
    // first, which also wakes a waiting handler.
    std::shared_future<void> released = release.get_future().share();
    rig.hold(rig.maker, "maker", "GET", kXp, [released](const httplib::Request&) { released.wait(); });
    AirdropEligibilityModel model(rig.host);
    model.load();
    // The request must have reached the server before the switch; otherwise there would be no late
    // answer to drop.
    ASSERT_TRUE(until([&] { return Rig::count(rig.maker, "GET", kXp) == 1; }));
    // No active account: nothing is asked and the late answer of the last one is not shown.
    rig.host.setPublicKey(std::nullopt);
    EXPECT_EQ(model.phase(), AirdropEligibilityModel::Phase::none);
    release.set_value();
    drain();
    EXPECT_EQ(model.phase(), AirdropEligibilityModel::Phase::none);
    EXPECT_EQ(Rig::count(rig.maker, "GET", kXp), 1);
    rig.host.setPublicKey(rig.stranger.address);
    ASSERT_TRUE(until([&] { return model.phase() == AirdropEligibilityModel::Phase::reward; }));
    // The target includes the query, which shows that the new request asks for the newly active
    // address.
    EXPECT_EQ(rig.maker.last("GET", kXp).target, kXp + "?walletAddress=" + rig.stranger.address);
}

TEST(DAdiRewards, VerifiesOnlyAfterTheSentenceAndTheAddressWereShown)
{
    Rig rig;
    // The active account is the second one stored, so signing with the first key found would fail
    // the signer and signature checks below.
    rig.unlockWallet({&rig.stranger, &rig.player});
    DAdiRewardsView view(new DAdiRewardsModel(rig.host), true);
    DAdiRewardsModel& model = view.model();
    ASSERT_TRUE(until([&] { return model.phase() == DAdiRewardsModel::Phase::known; }));
    EXPECT_TRUE(model.isEligible());
    EXPECT_FALSE(model.isVerified());
    // The first six characters, "0xf39F", then three dots and the last four, "2266".
    EXPECT_EQ(model.shortAddress(), "0xf39F...2266");
    ASSERT_TRUE(view.actionButton());
    EXPECT_EQ(view.actionButton()->text(), "Verify Wallet");

    // This first press only leads to the confirmation step, which is reached asynchronously, hence
    // the wait.
    view.actionButton()->click();
    ASSERT_TRUE(until([&] { return model.isConfirming(); }));
    // The sentence and the signing address are on screen; nothing has been signed or sent.
    auto* sentence = view.findChild<QLabel*>(QStringLiteral("sentence"));
    auto* signer = view.findChild<QLabel*>(QStringLiteral("signer"));
    ASSERT_TRUE(sentence && signer);
    EXPECT_EQ(sentence->text().toStdString(), RewardsClient::dadiVerifyMessage);
    EXPECT_EQ(signer->text().toStdString(), rig.player.address);
    EXPECT_EQ(Rig::count(rig.play, "POST", kVerify), 0);

    // Cancel leaves it unsigned; a second go signs.
    view.cancelButton()->click();
    EXPECT_FALSE(model.isConfirming());
    view.actionButton()->click();
    ASSERT_TRUE(until([&] { return model.isConfirming(); }));
    EXPECT_EQ(Rig::count(rig.play, "POST", kVerify), 0);
    // The button is fetched from the view again after every step, since its text and even its
    // presence follow the model: "Verify Wallet", then "Sign and Verify", then none.
    ASSERT_EQ(view.actionButton()->text(), "Sign and Verify");
    view.actionButton()->click();
    ASSERT_TRUE(until([&] { return model.isVerified() && !model.isVerifying(); }));
    EXPECT_TRUE(rig.host.alerts.empty()) << rig.host.lastAlert();

    // The stand-in recovered the signer and compared it with the address; the signature is the one
    // ethers makes with that key.
    const Json sent = Json::parse(rig.play.last("POST", kVerify).body);
    EXPECT_EQ(*sent.find("address")->string(), rig.player.address);
    const Json expected = fixture("backend/dadi-verify.json");
    EXPECT_EQ(*expected.find("message")->string(), RewardsClient::dadiVerifyMessage);
    // Comparing the signatures as text works because signing is deterministic: the same key and
    // message give the same signature. Entry 0 of the fixture is the one for the player's key.
    EXPECT_EQ(*sent.find("signature")->string(), *expected.find("signatures")->at(0)->find("signature")->string());
    EXPECT_EQ(view.actionButton(), nullptr);

    // The service now says so too.
    DAdiRewardsModel again(rig.host);
    again.load();
    ASSERT_TRUE(until([&] { return again.phase() == DAdiRewardsModel::Phase::known; }));
    EXPECT_TRUE(again.isVerified());
}

// Checks how the body of a 200 answer is judged after signing, then how an HTTP error is reported.
TEST(DAdiRewards, VerificationAnswers)
{
    struct Case {
        std::string body;
        std::string alert; // "" for success
    };
    // A "data" that is present counts as success even when it is an empty object or array, while
    // {}, null, 0, the JSON empty string and a body with no bytes do not. With "success":false the
    // service's message replaces the default text.
    const std::vector<Case> cases = {
        {"{}", "Verification Failed: Verification failed."}, // no success, no data
        {R"({"data":{}})", ""},
        {R"({"data":[]})", ""},
        {R"({"success":true})", ""},
        {"null", "Verification Failed: Verification failed."},
        {"0", "Verification Failed: Verification failed."},
        {R"("")", "Verification Failed: Verification failed."},
        {"", "Verification Failed: Verification failed."},
        {R"({"success":false,"message":"Play three games first"})", "Verification Failed: Play three games first"},
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.unlockWallet({&rig.player});
        rig.play.reply("POST", kVerify, 200, c.body);
        DAdiRewardsModel model(rig.host);
        model.load();
        ASSERT_TRUE(until([&] { return model.phase() == DAdiRewardsModel::Phase::known; }));
        // Verification takes two calls: verify() leads to the confirmation, and confirmVerify()
        // signs and sends. The replaced POST route is not reached before the second.
        model.verify();
        ASSERT_TRUE(until([&] { return model.isConfirming(); })) << c.body;
        model.confirmVerify();
        ASSERT_TRUE(until([&] { return !model.isVerifying(); })) << c.body;
        // One column drives both checks: an empty alert means that the account must be verified
        // and that nothing was reported.
        EXPECT_EQ(model.isVerified(), c.alert.empty()) << c.body;
        EXPECT_EQ(rig.host.lastAlert(), c.alert) << c.body;
    }
    // The service's refusal of the request itself.
    Rig rig;
    rig.unlockWallet({&rig.player});
    test::answerWith(rig.play, "POST", kVerify, test::hostile("400 with a message"));
    DAdiRewardsModel model(rig.host);
    model.load();
    ASSERT_TRUE(until([&] { return model.phase() == DAdiRewardsModel::Phase::known; }));
    model.verify();
    ASSERT_TRUE(until([&] { return model.isConfirming(); }));
    model.confirmVerify();
    ASSERT_TRUE(until([&] { return !model.isVerifying(); }));
    EXPECT_FALSE(model.isVerified());
    // For an HTTP error the alert carries the status code and the message from the body.
    EXPECT_EQ(rig.host.lastAlert(), "Verification Failed: HTTP 400: Bad request from the stand-in");
}

TEST(DAdiRewards, OnlyAnEVMAccountOfThisWalletSigns)
{
    // A Solana account: refused before anything is asked or signed.
    Rig rig;
    rig.unlockWallet({&rig.player});
    // Any address is answered as eligible and not yet verified, so eligibility cannot be the
    // reason that verify() stops in either half of this test.
    rig.play.reply("GET", kDadi, 200, R"({"status":"success","data":true,"verified":false})");
    rig.host.setPublicKey(kSolanaKey);
    DAdiRewardsModel model(rig.host);
    model.load();
    ASSERT_TRUE(until([&] { return model.phase() == DAdiRewardsModel::Phase::known; }));
    model.verify();
    // Checked without waiting: a key of the wrong kind is refused within verify() itself.
    EXPECT_FALSE(model.isConfirming());
    EXPECT_EQ(rig.host.lastAlert(),
              "EVM Account Needed: DAdi verification needs an EVM account. Switch to an EVM account and try again.");
    // An EVM address whose key this wallet does not hold.
    rig.host.alerts.clear();
    rig.host.setPublicKey(rig.stranger.address);
    ASSERT_TRUE(until([&] { return model.phase() == DAdiRewardsModel::Phase::known; }));
    model.verify();
    // Here the refusal comes only after the lookup of the key, so the test waits for the attempt
    // to end.
    ASSERT_TRUE(until([&] { return !model.isVerifying(); }));
    EXPECT_FALSE(model.isConfirming());
    EXPECT_EQ(rig.host.lastAlert(), "Private Key Missing: Private key not found for the active account.");
    // Covers both halves: neither refusal sent anything to the service.
    EXPECT_EQ(Rig::count(rig.play, "POST", kVerify), 0);
}

// Reads the answer's fields one by one, then checks that a failed request ends in a state of its
// own rather than as "not eligible".
TEST(DAdiRewards, EligibilityIsReadStrictlyAndAFailedCheckSaysSo)
{
    struct Case {
        std::string body;
        bool eligible;
        bool verified;
    };
    // Only the JSON value true makes a wallet eligible; the number 1 and the text "true" do not.
    // "verified" is read independently, so the third case is verified without being eligible.
    for (const Case& c : std::vector<Case>{{R"({"data":1})", false, false},
                                           {R"({"data":"true"})", false, false},
                                           {R"({"data":false,"verified":true})", false, true},
                                           {R"({"data":true,"verified":true})", true, true}}) {
        Rig rig;
        rig.play.reply("GET", kDadi, 200, c.body);
        DAdiRewardsView view(new DAdiRewardsModel(rig.host), true);
        ASSERT_TRUE(until([&] { return view.model().phase() == DAdiRewardsModel::Phase::known; })) << c.body;
        EXPECT_EQ(view.model().isEligible(), c.eligible) << c.body;
        EXPECT_EQ(view.model().isVerified(), c.verified) << c.body;
        // A verify button only for an eligible wallet not yet verified.
        EXPECT_EQ(view.actionButton(), nullptr) << c.body;
    }
    Rig rig;
    test::answerWith(rig.play, "GET", kDadi, test::hostile("503 without a message"));
    DAdiRewardsView view(new DAdiRewardsModel(rig.host), true);
    ASSERT_TRUE(until([&] { return view.model().phase() != DAdiRewardsModel::Phase::loading; }));
    EXPECT_EQ(view.model().phase(), DAdiRewardsModel::Phase::unavailable);
    ASSERT_TRUE(view.actionButton());
    EXPECT_EQ(view.actionButton()->text(), "Retry");
    rig.play.clearRoutes();
    view.actionButton()->click();
    ASSERT_TRUE(until([&] { return view.model().phase() == DAdiRewardsModel::Phase::known; }));
    EXPECT_TRUE(view.model().isEligible());
}

TEST(DAdiRewards, AnAnswerForAnAccountLeftBehindIsDropped)
{
    Rig rig;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // A copy of the address, so the handler on the server's thread does not read the rig's
    // account.
    const std::string player = rig.player.address;
    rig.hold(rig.play, "play", "GET", kDadi, [released, player](const httplib::Request& request) {
        // Only the player's request waits. The stranger's is answered meanwhile, so the answers
        // arrive in the reverse order of the requests.
        if (request.get_param_value("address") == player) released.wait();
    });
    DAdiRewardsModel model(rig.host);
    model.load();
    ASSERT_TRUE(until([&] { return Rig::count(rig.play, "GET", kDadi) == 1; }));
    rig.host.setPublicKey(rig.stranger.address);
    ASSERT_TRUE(until([&] { return model.phase() == DAdiRewardsModel::Phase::known; }));
    EXPECT_FALSE(model.isEligible());
    release.set_value();
    drain();
    // The two accounts differ in eligibility, so applying the player's late answer would turn this
    // to true.
    EXPECT_FALSE(model.isEligible());
}

namespace {

// The portal session of the player's account, stored as a sign-in leaves it.
void storePortalSession(Rig& rig, const std::string& wallet)
{
    // The token is opened in the state the portal answers from and put straight into the client's
    // store, so no sign-in request shows up in the portal's log.
    rig.host.vantri_->sessions().setToken(rig.state.openSession(wallet), wallet);
}

// Returns a copy, because the parsed document is gone when the function ends. The request's body
// must hold an object under "settings".
JsonObject settingsSent(const test::FakeServer::Logged& request)
{
    return *Json::parse(request.body).find("settings")->object();
}

} // namespace

// Checks which stored values switch the counter off, and that a profile which already has the key
// is not written to.
TEST(LiveFeeCounter, ReadsTheProfileAsObjectOrText)
{
    struct Case {
        std::string name;
        std::optional<std::string> settingsJson; // replaces the profile's; none keeps the seed's object
        bool on;
    };
    // Only a real false turns the switch off, and it is also found when the settings arrive as
    // JSON inside a text. The number 0 and the text "false" leave it on.
    const std::vector<Case> cases = {
        {"seeded object", std::nullopt, true},
        {"text false", R"("{\"live_fee_counter_enabled\":false}")", false},
        {"object zero", R"({"live_fee_counter_enabled":0})", true},
        {"object text false", R"({"live_fee_counter_enabled":"false"})", true},
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.unlockWallet({&rig.player});
        storePortalSession(rig, rig.player.address);
        if (c.settingsJson) {
            // The text case is a bare JSON string at the top level, which needs allowFragments.
            const Json value = Json::parse(*c.settingsJson, {.allowFragments = true});
            rig.portal.on("GET", kMe, [&rig, value](const httplib::Request& request, httplib::Response& response) {
                standin::answer(standin::RouteSet::standard(), rig.state, "portal", request, response);
                Json body = Json::parse(response.body);
                body.find("data")->set("settings_json", value);
                response.set_content(body.dump(), "application/json");
            });
        }
        LiveFeeCounterView view(new LiveFeeCounterModel(rig.host), true);
        LiveFeeCounterModel& model = view.model();
        EXPECT_EQ(view.statusLabel()->text(), "Loading...");
        EXPECT_FALSE(view.toggle()->isEnabled());
        ASSERT_TRUE(until([&] { return !model.isLoading(); })) << c.name;
        // Lets anything still running finish before the checks, so the PATCH count below would
        // include a default written after loading.
        drain();
        EXPECT_TRUE(model.isAvailable()) << c.name;
        EXPECT_EQ(view.toggle()->isOn(), c.on) << c.name;
        EXPECT_TRUE(view.toggle()->isEnabled()) << c.name;
        EXPECT_EQ(view.statusLabel()->text(), c.on ? "Enabled" : "Disabled") << c.name;
        EXPECT_EQ(view.descriptionLabel()->text(),
                  "Use the same live-accruing fee counter behavior as the web portal on the Vantri portfolio page.");
        // The key is there: no default is written.
        EXPECT_EQ(Rig::count(rig.portal, "PATCH", kMe), 0) << c.name;
    }
}

// Holds the first write open to look at the page while the default is being saved, then makes a
// real change and reads it back.
TEST(LiveFeeCounter, WritesTheDefaultOnceAndTheSwitchWaitsForIt)
{
    Rig rig;
    rig.unlockWallet({&rig.stranger}); // its profile has no settings
    storePortalSession(rig, rig.stranger.address);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    rig.hold(rig.portal, "portal", "PATCH", kMe, [released](const httplib::Request&) { released.wait(); });
    LiveFeeCounterView view(new LiveFeeCounterModel(rig.host), true);
    LiveFeeCounterModel& model = view.model();
    // The write starts without any press: loading a profile that lacks the key is what triggers
    // it.
    ASSERT_TRUE(until([&] { return Rig::count(rig.portal, "PATCH", kMe) == 1; }));
    QCoreApplication::processEvents();
    // While the default is being written the user cannot move the switch.
    EXPECT_TRUE(model.isSettling());
    EXPECT_FALSE(view.toggle()->isEnabled());
    EXPECT_EQ(view.statusLabel()->text(), "Saving...");
    // Tries to switch through the view and directly on the model. Neither attempt may be sent now
    // or kept for later, which the count of 1 after the release confirms.
    view.toggle()->click();
    model.toggle(false);
    release.set_value();
    ASSERT_TRUE(until([&] { return model.canToggle(); }));
    EXPECT_EQ(Rig::count(rig.portal, "PATCH", kMe), 1);
    EXPECT_EQ(Json(settingsSent(rig.portal.last("PATCH", kMe))).dump(), R"({"live_fee_counter_enabled":true})");
    EXPECT_TRUE(view.toggle()->isOn());
    EXPECT_EQ(view.statusLabel()->text(), "Enabled");

    // Now a change goes through, and a page opened afterwards reads it from the portal.
    view.toggle()->click();
    ASSERT_TRUE(until([&] { return Rig::count(rig.portal, "PATCH", kMe) == 2 && model.canToggle(); }));
    EXPECT_FALSE(view.toggle()->isOn());
    LiveFeeCounterModel reopened(rig.host);
    reopened.load();
    ASSERT_TRUE(until([&] { return !reopened.isLoading(); }));
    EXPECT_FALSE(reopened.isEnabled());
    drain();
    // One write for the default and one for the change. The reopened model found the key and added
    // none.
    EXPECT_EQ(Rig::count(rig.portal, "PATCH", kMe), 2);
}

// Checks that changing one setting sends the others back unchanged, and that a refused change
// leaves the switch where it was.
TEST(LiveFeeCounter, AToggleKeepsTheOtherSettingsAndAFailureGoesBack)
{
    Rig rig;
    rig.unlockWallet({&rig.player});
    storePortalSession(rig, rig.player.address);
    JsonObject stored;
    // The switch's key sits between two foreign ones, one plain and one nested, so a lost or
    // reordered setting shows in the dumped text.
    stored.set("theme", "dark");
    stored.set("live_fee_counter_enabled", true);
    stored.set("digest", Json::objectOf({{"weekly", true}}));
    JsonObject changes;
    changes.set("settings", Json(stored));
    // Written straight into the state before the view is built, so the first load reads these
    // settings and the portal's log holds no PATCH from the setup.
    rig.state.updateProfile(rig.player.address, changes);

    LiveFeeCounterView view(new LiveFeeCounterModel(rig.host), true);
    LiveFeeCounterModel& model = view.model();
    ASSERT_TRUE(until([&] { return model.canToggle(); }));
    view.toggle()->click();
    EXPECT_TRUE(model.isSaving());
    EXPECT_EQ(view.statusLabel()->text(), "Saving...");
    EXPECT_TRUE(view.toggle()->isOn()); // until the portal answers
    ASSERT_TRUE(until([&] { return !model.isSaving(); }));
    EXPECT_EQ(Json(settingsSent(rig.portal.last("PATCH", kMe))).dump(),
              R"({"theme":"dark","live_fee_counter_enabled":false,"digest":{"weekly":true}})");
    EXPECT_FALSE(view.toggle()->isOn());
    EXPECT_EQ(view.statusLabel()->text(), "Disabled");

    // A failed update: the switch shows what the portal last held.
    test::answerWith(rig.portal, "PATCH", kMe, test::hostile("500 with a message"));
    view.toggle()->click();
    // The count alone could be met while the answer is still on its way; the second condition
    // waits until the failure has been handled.
    ASSERT_TRUE(until([&] { return Rig::count(rig.portal, "PATCH", kMe) == 2 && !model.isSaving(); }));
    // The press asked for on. After the error the switch is back at off, the value of the last
    // successful write, and no alert is raised.
    EXPECT_FALSE(view.toggle()->isOn());
    EXPECT_EQ(view.statusLabel()->text(), "Disabled");
    EXPECT_TRUE(rig.host.alerts.empty());
}

// The wallet is unlocked but no portal session is stored: the switch shows its default, on, yet
// cannot be moved, and the hint takes the place of the description.
TEST(LiveFeeCounter, WithoutAPortalSessionTheSwitchStaysOff)
{
    Rig rig;
    rig.unlockWallet({&rig.player});
    LiveFeeCounterView view(new LiveFeeCounterModel(rig.host), true);
    const QString hint = QStringLiteral("Connect and authenticate an EVM wallet in Vantri to manage this portal-backed setting.");
    EXPECT_EQ(view.descriptionLabel()->text(), hint);
    ASSERT_TRUE(until([&] { return !view.model().isLoading(); }));
    EXPECT_FALSE(view.model().isAvailable());
    EXPECT_EQ(view.descriptionLabel()->text(), hint);
    EXPECT_FALSE(view.toggle()->isEnabled());
    EXPECT_TRUE(view.toggle()->isOn());
    EXPECT_EQ(view.statusLabel()->text(), "Enabled");
    // Loading ends without a single request, so the missing session is noticed before the portal
    // is asked.
    EXPECT_TRUE(rig.portal.requests().empty());
    // No portal client at all.
    rig.host.vantri_.reset();
    LiveFeeCounterModel bare(rig.host);
    // Without a client, load() is over at once, so the checks follow without a wait.
    bare.load();
    EXPECT_FALSE(bare.isLoading());
    EXPECT_FALSE(bare.isAvailable());
}
