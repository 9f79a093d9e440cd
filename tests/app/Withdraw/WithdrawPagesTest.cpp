// The withdrawal pages over the application rig and the stand-in's portal routes: the
// withdraw-capital model (amount rules, confirmation, a submission followed to delivery, a
// failure that keeps the amount, a wallet change mid-load, requests for the portal session's
// wallet only), the best-outcome tracker on manual timers, the processing page's hand-offs, the
// receipt's copy mark, and the real widgets offscreen.
#include <gtest/gtest.h>

#include <cmath>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>

#include "Encoding/JS.hpp"
#include "Encoding/Units.hpp"
#include "FakePortalHost.hpp"
#include "Kit/RichText.hpp"
#include "Kit/Theme.hpp"
#include "PortfolioApp.hpp"
#include "Vantri/VantriWithdraw.hpp"
#include "Views/Withdraw/BestOutcomeWithdrawal.hpp"
#include "Views/Withdraw/TransferProcessingModel.hpp"
#include "Views/Withdraw/WithdrawCapitalModel.hpp"
#include "Views/Withdraw/WithdrawCapitalView.hpp"
#include "Views/Withdraw/WithdrawalPages.hpp"
#include "Views/Withdraw/WithdrawalReceipt.hpp"

using namespace kovra;
using namespace kovra::test;
namespace C = VantriWithdrawCapital;

namespace {

// Put in front of the portal routes that the tests count, hold or script, so each one is spelled
// the same way in all three uses.
const std::string p = portalPath;

// For literals that are known to hold a JSON object: the parse result is dereferenced without a
// check, so other text must not be passed.
JsonObject object(const std::string& text)
{
    return *Json::parse(text).object();
}

class WithdrawPages : public PortfolioApp {
protected:
    // Replaced by each open(), which destroys the model before it; a reference from an earlier
    // open() must not be used afterwards.
    std::unique_ptr<WithdrawCapitalModel> page;
    // Same index as answers: questions[1] is the text whose reply goes to answers[1].
    std::vector<QString> questions;
    std::vector<std::function<void(bool)>> answers;

    // The page over the seed's wallet; first the stand-in's time moves past its seeded vault
    // request unless told otherwise.
    WithdrawCapitalModel& open(bool endCooldowns = true)
    {
        // Pass false when the seeded request is itself under test, or when the test has already
        // moved the time and a second move would disturb what it set up.
        if (endCooldowns) portal().endSeededCooldowns(key0.address);
        WithdrawCapitalModel::Ports ports;
        ports.timers = &timers;
        ports.clock = &portal().clock;
        // Does not answer. The submission stays at its question until the test calls the stored
        // callback, which lets it look at the state in between.
        ports.confirm = [this](const QString& text, std::function<void(bool)> answer) {
            questions.push_back(text);
            answers.push_back(std::move(answer));
        };
        page = std::make_unique<WithdrawCapitalModel>(*portalHost, std::move(ports));
        // The load runs in the background, so the model is handed out only once loading has ended.
        // The wait is an EXPECT because gtest's ASSERT macros cannot be used in a function that
        // returns a value.
        page->start();
        EXPECT_TRUE(until([&] { return !page->loading(); }));
        return *page;
    }
    int posts(const std::string& path) const { return portal().count("POST", p + path); }
    void TearDown() override
    {
        // The model refers to the host and timers of the rig, so it has to go before the base
        // class takes those down.
        page.reset();
        PortfolioApp::TearDown();
    }
};

TEST_F(WithdrawPages, AmountRulesAndTheReviewButton)
{
    WithdrawCapitalModel& m = open();
    ASSERT_FALSE(m.loadError()) << m.loadError()->toStdString();
    ASSERT_GT(m.available(), 0);
    // The capital of the positions, 2,061.35 and 1,588.20: the Capital-Safe ledger and the
    // vault's shares are not withdrawn here, and the portal's own availability says the same.
    EXPECT_NEAR(m.available(), 2061.35 + 1588.2, 1e-9);
    // The model's total is also held against the figure the portal reports, so a change in either
    // calculation shows up here.
    ASSERT_TRUE(m.state().availability);
    const Json availability(*m.state().availability);
    EXPECT_NEAR(m.available(), JS::number(availability.find("withdrawable_total_usdt")), 1e-9);
    // Compared in lower case, since the same address may be written with different letter case on
    // the two sides.
    EXPECT_EQ(m.wallet().toLower().toStdString(), TextCase::lower(key0.address));

    // What is typed, whether the button may be pressed, and the label it then carries.
    struct Case {
        QString typed;
        bool can;
        QString label;
    };
    // Text that is no number, such as "1..2", is treated like an empty field and like zero: the
    // label asks for an amount instead of reporting an error. 99999999 is a valid number but lies
    // above the 3,649.55 available.
    const std::vector<Case> cases = {
        {QString(), false, "Enter an amount"},
        {QStringLiteral("abc"), false, "Enter an amount"},
        {QStringLiteral("0"), false, "Enter an amount"},
        {QStringLiteral("1..2"), false, "Enter an amount"},
        {QStringLiteral("25"), true, "Request Withdrawal · $25.00"},
        {QStringLiteral("99999999"), false, "Amount exceeds balance"},
    };
    for (const Case& c : cases) {
        m.editAmount(c.typed);
        EXPECT_EQ(m.canSubmit(), c.can) << c.typed.toStdString();
        EXPECT_EQ(m.ctaLabel(), c.label) << c.typed.toStdString();
    }
    // Exactly the available amount may be withdrawn.
    m.editAmount(QString::fromStdString(Units::jsString(m.available())));
    // The limit is inclusive. The typed text must read back as the same number: if it were rounded
    // up on the way, the full balance would count as too much.
    EXPECT_FALSE(m.overBalance());
    EXPECT_TRUE(m.canSubmit());

    // The expected text comes from presetAmount and not from a literal, so this checks that the
    // model takes its preset from there, not how the amount is rounded.
    m.applyPreset(C::Preset::of(25));
    EXPECT_EQ(m.amount().toStdString(), C::presetAmount(m.available(), C::Preset::of(25)));

    // A pending on-chain request, or an intent under way, turns the button off.
    C::State pending = m.state();
    // The preset's amount is still in the field and valid, so the pending request alone is what
    // turns the button off. show() puts the state in directly, without a portal request.
    pending.pending = object(R"({"has_pending":true,"cooldown_remaining_sec":3725})");
    m.show(pending, m.wallet());
    EXPECT_FALSE(m.canSubmit());
    EXPECT_TRUE(m.amountDisabled());
    // Copied from a state that now carries the pending request, hence the reset; otherwise the
    // intent checks below would pass or fail because of the request.
    C::State clear = m.state();
    clear.pending.reset();
    m.show(clear, m.wallet(), object(R"({"intent_id":"x","status":"bridging"})"));
    EXPECT_FALSE(m.canSubmit());
    // A final status frees the button, and its letter case does not count: "Settled" ends the
    // intent just as "settled" would.
    m.show(clear, m.wallet(), object(R"({"intent_id":"x","status":"Settled"})"));
    EXPECT_TRUE(m.canSubmit());
}

TEST_F(WithdrawPages, TheSeededVaultRequestBlocksUntilItsCooldownEnds)
{
    WithdrawCapitalModel& m = open(false);
    ASSERT_TRUE(m.state().hasPending());
    EXPECT_EQ(JS::number(m.state().pending->find("cooldown_remaining_sec")), 900);
    m.editAmount(QStringLiteral("25"));
    EXPECT_FALSE(m.canSubmit());
    // Called directly, as a disabled button would not: the model itself must refuse, before it
    // even asks for confirmation.
    m.submitWithdrawal();
    EXPECT_TRUE(questions.empty());

    // Exactly the remaining time, so this is the boundary: with 0 seconds left the request no
    // longer counts as pending.
    portal().clock.advance(std::chrono::seconds(900));
    // A fresh page, which loads the new state. It destroys the model behind m, so only later is
    // used from here on.
    WithdrawCapitalModel& later = open(false);
    EXPECT_FALSE(later.state().hasPending());
    later.editAmount(QStringLiteral("25"));
    EXPECT_TRUE(later.canSubmit());
}

// The whole path of one withdrawal: question, refusal, second question, consent, request, hand-off
// to the processing page, and receipt. Portal time and page timers are separate clocks here, and
// each is moved by hand.
TEST_F(WithdrawPages, ASubmissionIsConfirmedThenFollowedToDelivery)
{
    WithdrawCapitalModel& m = open();
    m.editAmount(QStringLiteral("25"));
    m.submitWithdrawal();
    // Asking sends nothing. The POST count stays at 0 until the answer is yes.
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].toStdString(), C::confirmMessage(25));
    EXPECT_EQ(posts("withdrawals/fast"), 0);
    // A refusal leaves the amount in place: the second submission below asks again without a new
    // edit.
    answers[0](false);
    EXPECT_FALSE(m.submitting());
    EXPECT_EQ(posts("withdrawals/fast"), 0);

    // Puts the host on the page's own route first, so that the route checks further down show a
    // move made by the hand-off.
    portalHost->go(QStringLiteral("/vantri/withdraw"));
    m.submitWithdrawal();
    answers[1](true);
    EXPECT_TRUE(m.submitting());
    EXPECT_EQ(m.amount(), QStringLiteral("25")); // kept until the first update
    // Taken by the portal: the request is sent, not submitting while the delivery takes its time.
    ASSERT_TRUE(until([&] { return !m.submitting(); }));
    EXPECT_TRUE(m.errorBanner().isEmpty()) << m.errorBanner().toStdString();
    // Once the portal has taken the request, the intent replaces the amount: the field is emptied
    // and the button stays off, so the same withdrawal cannot be sent twice.
    ASSERT_TRUE(m.intent());
    EXPECT_TRUE(m.intentInProgress());
    EXPECT_TRUE(m.requestSent());
    EXPECT_EQ(m.ctaLabel(), QStringLiteral("Request sent"));
    EXPECT_FALSE(m.canSubmit());
    EXPECT_EQ(m.info().value_or("").toStdString(), C::inProgressMessage);
    EXPECT_TRUE(m.amount().isEmpty());
    // The fast route accepted it, so the best-outcome route, which is the fallback, is not asked.
    EXPECT_EQ(posts("withdrawals/fast"), 1);
    EXPECT_EQ(posts("withdrawals/best-outcome"), 0);

    // A moment later the transfer-processing page takes over and follows it to its receipt.
    EXPECT_EQ(portalHost->basePath(), QStringLiteral("/vantri/withdraw"));
    // Manual timers run nothing until they are advanced, so the route is still the old one just
    // before this line and the new one right after it.
    timers.advance(WithdrawCapitalModel::handOffDelay);
    EXPECT_EQ(portalHost->basePath(), QStringLiteral("/vantri/transfer-processing"));
    // Built here on the same host and timers. It is given no intent id by the test and has to find
    // the withdrawal under way by itself.
    TransferProcessingModel processing(*portalHost, timers);
    processing.start();
    ASSERT_TRUE(until([&] { return processing.phase() == VantriWithdraw::Phase::processing; }));
    portal().clock.advance(std::chrono::minutes(1));
    timers.advance(BestOutcomeWithdrawal::pollInterval);
    ASSERT_TRUE(until([&] { return portalHost->basePath() == QStringLiteral("/vantri/withdrawal-complete"); }));
    EXPECT_EQ(portalHost->routeState().value("amount").toDouble(), 25);
    EXPECT_TRUE(portalHost->routeState().value("tx_hash").toString().startsWith(QStringLiteral("0x")));
}

// The page requests for the portal session's wallet only: when the session now chooses another
// wallet for the same account (its account left the lists, and the access gate asked again),
// nothing is sent for the one shown, the page says why and loads the session's wallet.
TEST_F(WithdrawPages, NothingIsSentForAWalletTheSessionNoLongerChooses)
{
    WithdrawCapitalModel& m = open();
    ASSERT_EQ(m.wallet().toStdString(), key0.address);
    m.editAmount(QStringLiteral("25"));
    // Rewrites the stored wallets behind the page's back: key0 is gone and key1 is active, while
    // the page still shows key0.
    Wallets lists;
    lists.EVM = {evmAccount(key1, "Second")};
    lists.ACTIVE = lists.EVM.front();
    stack.storage->setObject("wallets", lists.toJson());
    // Checks the setup before relying on it: asked for key0, the session now resolves to key1.
    ASSERT_EQ(portalHost->portal()->account(key0.address).wallet.address, key1.address);

    // The stand-in counts every test's requests: only those of this submission count here.
    const int fast = posts("withdrawals/fast"), bestOutcome = posts("withdrawals/best-outcome");
    m.submitWithdrawal();
    ASSERT_EQ(answers.size(), 1u);
    // The wallet is compared after consent, so the change is caught even though the question had
    // already been asked and answered.
    answers[0](true);
    // Waits for both effects, as the submission ends and the other wallet is loaded in steps of
    // their own.
    ASSERT_TRUE(until([&] { return !m.submitting() && m.wallet().toStdString() == key1.address; }));
    EXPECT_EQ(m.errorBanner(), QString::fromUtf8(WithdrawCapitalModel::walletChangedText));
    EXPECT_EQ(posts("withdrawals/fast"), fast);
    EXPECT_EQ(posts("withdrawals/best-outcome"), bestOutcome);
    EXPECT_EQ(portalHost->portal()->wallet(), std::optional<std::string>(key1.address));
}

TEST_F(WithdrawPages, AFailedSubmissionKeepsTheAmount)
{
    WithdrawCapitalModel& m = open();
    // A fast answer that is not ok goes the best-outcome way, which refuses too.
    portal().portal.reply("POST", p + "withdrawals/fast", 400, R"({"ok":false,"error":"Not fast"})");
    portal().portal.reply("POST", p + "withdrawals/best-outcome", 400, R"({"ok":false,"error":{"message":"Too much"}})");
    m.editAmount(QStringLiteral("25"));
    m.submitWithdrawal();
    // at() throws if no question was asked, where an index past the end would be undefined
    // behaviour.
    answers.at(0)(true);
    ASSERT_TRUE(until([&] { return !m.submitting(); }));
    // The text is that of the second refusal, whose message sits inside an error object. The first
    // one, "Not fast", only leads to the fallback and is not shown.
    EXPECT_EQ(m.errorBanner(), QStringLiteral("Withdrawal error: Too much"));
    EXPECT_EQ(m.amount(), QStringLiteral("25"));
    // Still the wallet's last withdrawal (the seed's): the refused one made none. Its read may
    // still be on its way on a loaded machine.
    ASSERT_TRUE(until([&] { return bool(m.intent()); }));
    EXPECT_EQ(JS::string(m.intent()->find("intent_id")), "bo-seed-2231");
}

// The intent is made through the portal client before the page exists, as if another device had
// requested it. The page has to discover it and watch it to its end.
TEST_F(WithdrawPages, AnIntentUnderWayIsWatchedAndBlocksASecond)
{
    signIn(key0);
    portal().endSeededCooldowns(key0.address);
    ASSERT_TRUE(VantriWithdraw::create(*app->hub().vantri()->forWallet(key0.address), 30).has_value());
    WithdrawCapitalModel& m = open(false);
    // open() waits for the page's load only; the intent is read separately and may come later.
    ASSERT_TRUE(until([&] { return m.intent().has_value(); }));
    EXPECT_TRUE(m.intentInProgress());
    m.editAmount(QStringLiteral("25"));
    EXPECT_FALSE(m.canSubmit());
    m.submitWithdrawal();
    EXPECT_TRUE(questions.empty());

    // The stand-in's clock moves past delivery; the next pass sees it settled and stops.
    portal().clock.advance(std::chrono::minutes(1));
    // One watch pass. The clock alone changes nothing on the page until the model asks the portal
    // again.
    timers.advance(WithdrawCapitalModel::watchInterval);
    ASSERT_TRUE(until([&] { return !m.intentInProgress(); }));
    // Compares only the first ten characters, "Delivered " with its space; the rest of the
    // sentence is not under test here.
    EXPECT_EQ(m.info().value_or("").left(10), QStringLiteral("Delivered "));
    EXPECT_FALSE(m.watching());
    EXPECT_TRUE(m.canSubmit());
}

// The wallet changes while the first wallet's positions are still held at the gate. Whatever comes
// back for the old wallet must not end up on the page.
TEST_F(WithdrawPages, AWalletChangeDropsTheLoadUnderWay)
{
    Gate gate;
    portal().hold("GET", p + "positions", gate);
    // Set up by hand because open() waits for the load to finish, which it cannot do while the
    // gate is closed.
    WithdrawCapitalModel::Ports ports;
    ports.timers = &timers;
    page = std::make_unique<WithdrawCapitalModel>(*portalHost, std::move(ports));
    page->start();
    // Makes sure the first request has reached the gate; a wallet change before that would not
    // test a load under way.
    ASSERT_TRUE(gate.held(1));
    store({evmAccount(key0, "Main"), evmAccount(key1, "Second")}, 1);
    gate.open();
    ASSERT_TRUE(until([&] { return !page->loading(); }));
    EXPECT_EQ(page->wallet().toLower().toStdString(), TextCase::lower(key1.address));
}

// The tracker and the processing page over a host of the test's own.
class WithdrawTracking : public PortfolioApp {
protected:
    // Records visits and notifications instead of showing them, and lets a test set the wallet,
    // route and session state directly.
    FakePortalHost host;
    void SetUp() override
    {
        PortfolioApp::SetUp();
        signIn(key0);
        host.client = app->hub().vantri();
        host.setPublicKey(key0.address);
    }
    std::string create(double amount)
    {
        return JS::string(VantriWithdraw::create(*host.client->forWallet(key0.address), amount)->find("intent_id"));
    }
    int asked(const std::string& path) const { return portal().count("GET", p + path); }
};

TEST_F(WithdrawTracking, TheTrackerPollsOnItsTimersAndStopsAtAFinalStatus)
{
    // Created before open(), which then finds it as the wallet's active withdrawal.
    const std::string id = create(30);
    BestOutcomeWithdrawal outcome(timers);
    outcome.open(host.client, key0.address);
    ASSERT_TRUE(until([&] { return outcome.pollingId().has_value(); }));
    EXPECT_EQ(*outcome.pollingId(), id);
    EXPECT_EQ(timers.scheduled(), 1u);

    // A failed poll is tried again 5 s later.
    portal().portal.reply("GET", p + "withdrawals/best-outcome/" + id, 503, "");
    const int earlier = asked("withdrawals/best-outcome/" + id);
    timers.advance(BestOutcomeWithdrawal::pollInterval);
    // Answered, and the next try scheduled.
    ASSERT_TRUE(until([&] { return asked("withdrawals/best-outcome/" + id) == earlier + 1 && timers.scheduled() == 1; }));
    portal().portal.reply("GET", p + "withdrawals/best-outcome/" + id, 200,
                          R"({"ok":true,"data":{"intent_id":")" + id + R"(","status":"SETTLED"}})");
    QCoreApplication::processEvents();
    timers.advance(BestOutcomeWithdrawal::pollInterval);
    ASSERT_TRUE(until([&] { return !outcome.pollingId().has_value(); }));
    EXPECT_EQ(JS::string(outcome.intent()->find("status")), "SETTLED");
    // Three more intervals must add no request: the total stays at two, one for the 503 and one
    // for the settled answer.
    timers.advance(BestOutcomeWithdrawal::pollInterval * 3);
    EXPECT_EQ(asked("withdrawals/best-outcome/" + id), earlier + 2);
}

// close() comes while the first answer is held back, so that answer arrives for a tracker that no
// longer wants it.
TEST_F(WithdrawTracking, ACloseDuringFlightPublishesNothingAndOpenAsksAfresh)
{
    create(30);
    Gate gate;
    portal().hold("GET", p + "withdrawals/best-outcome/active", gate);
    BestOutcomeWithdrawal outcome(timers);
    int published = 0;
    QObject::connect(&outcome, &BestOutcomeWithdrawal::changed, [&] { ++published; });
    outcome.open(host.client, key0.address);
    ASSERT_TRUE(gate.held(1));
    outcome.close();
    gate.open();
    ASSERT_TRUE(test::poolDrained()); // the answer in flight has come, for no one
    // Neither the late answer nor open() and close() themselves have signalled a change.
    EXPECT_EQ(published, 0);
    EXPECT_FALSE(outcome.intent());

    // Lifts the hold, so the same tracker can be opened again. The count then rises by exactly
    // one: it asks anew and does not reuse the dropped answer.
    portal().restore("GET", p + "withdrawals/best-outcome/active");
    const int earlier = asked("withdrawals/best-outcome/active");
    outcome.open(host.client, key0.address);
    ASSERT_TRUE(until([&] { return outcome.intent().has_value(); }));
    EXPECT_EQ(asked("withdrawals/best-outcome/active"), earlier + 1);
}

TEST_F(WithdrawTracking, TheProcessingPageHandsOffByPhase)
{
    // An empty path means that the page stays where it is.
    struct Case {
        std::string status;
        int notifications;
        QString path;
    };
    // Settled notifies and opens the receipt, in either letter case. A failure or cancellation
    // opens the failed page without a notification. A partial settlement and a review do neither,
    // so the user stays on the processing page.
    const std::vector<Case> cases = {
        {"settled", 1, "/vantri/withdrawal-complete"},
        {"SETTLED", 1, "/vantri/withdrawal-complete"},
        {"partial_settled", 0, {}},
        {"failed_terminal", 0, "/vantri/withdrawal-failed"},
        {"cancelled", 0, "/vantri/withdrawal-failed"},
        {"needs_review", 0, {}},
    };
    const std::string hash = "0x" + std::string(64, 'c');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        portal().portal.reply("GET", p + "withdrawals/best-outcome/active", 200,
                              R"({"ok":true,"data":{"intent":{"intent_id":"i1","status":")" + c.status +
                                  R"(","target_amount_usdt":40,"final_payout_usdt":39.5,"final_payout_tx_hash":")" + hash +
                                  R"(","legs":[{"source_chain":"bsc","status":"leg_settled","bridged_amount_usdt":39.5},"x"]}}})");
        // The host is shared by the cases, so its records are emptied or the counts would add up.
        host.notified.clear();
        host.visited.clear();
        TransferProcessingModel processing(host, timers);
        processing.start();
        // The model starts idle. Once it has left that phase the hand-off has been made too, so
        // the checks below need no further wait.
        ASSERT_TRUE(until([&] { return processing.phase() != VantriWithdraw::Phase::idle; }));
        EXPECT_EQ(static_cast<int>(host.notified.size()), c.notifications);
        if (c.path.isEmpty()) {
            EXPECT_TRUE(host.visited.empty());
        } else {
            ASSERT_EQ(host.visited.size(), 1u);
            EXPECT_EQ(host.visited[0], c.path);
            EXPECT_TRUE(host.replaced.back());
        }
        if (c.notifications) {
            EXPECT_EQ(host.notified[0].first, QStringLiteral("Withdrawal Complete"));
            EXPECT_EQ(host.notified[0].second, QStringLiteral("$39.50 delivered to your wallet."));
            // The receipt is given the 39.5 paid out, not the 40 asked for.
            EXPECT_EQ(host.routeState().value("amount").toDouble(), 39.5);
            EXPECT_EQ(host.routeState().value("tx_hash").toString().toStdString(), hash);
        }
        if (c.path == "/vantri/withdrawal-failed") {
            // A failed withdrawal shows the 40 that was requested, although the same answer also
            // names a payout of 39.5.
            EXPECT_EQ(host.routeState().value("amount").toDouble(), 40);
        }
        const auto legs = processing.legs();
        // The second leg is the bare string "x". It still gets a row, with a dash and a zero
        // amount, so a malformed entry neither breaks the list nor vanishes from it.
        ASSERT_EQ(legs.size(), 2u);
        EXPECT_EQ(legs[0].chain, QStringLiteral("BNB Chain"));
        EXPECT_TRUE(legs[0].settled);
        EXPECT_TRUE(legs[0].link.isEmpty()); // no hash
        EXPECT_EQ(legs[1].chain, QStringLiteral("—"));
        EXPECT_EQ(legs[1].amount, QStringLiteral("$0.00"));
    }
    // While locked, the delivery is notified but not opened.
    host.setState(AuthSession::State::locked);
    portal().portal.reply("GET", p + "withdrawals/best-outcome/active", 200,
                          R"({"ok":true,"data":{"intent":{"intent_id":"i1","status":"settled","final_payout_usdt":5}}})");
    host.notified.clear();
    host.visited.clear();
    TransferProcessingModel locked(host, timers);
    locked.start();
    // Waits for the notification and not for the phase, as it is the one visible effect expected
    // while locked.
    ASSERT_TRUE(until([&] { return !host.notified.empty(); }));
    EXPECT_TRUE(host.visited.empty());
    EXPECT_EQ(locked.paid(), QStringLiteral("$5.00 USDT"));

    // An intent that names no payout yet shows no figure, not "$0.00 USDT".
    portal().portal.reply("GET", p + "withdrawals/best-outcome/active", 200,
                          R"({"ok":true,"data":{"intent":{"intent_id":"i2","status":"sourcing","target_amount_usdt":40}}})");
    TransferProcessingModel sourcing(host, timers);
    sourcing.start();
    ASSERT_TRUE(until([&] { return sourcing.phase() != VantriWithdraw::Phase::idle; }));
    EXPECT_EQ(sourcing.paid(), QStringLiteral("—"));
}

TEST(WithdrawalReceiptTest, CopyMarkAndHashValidity)
{
    // The clipboard belongs to the application object, which must exist before copy() is called.
    qtApp();
    ManualClock clock;
    ManualTimers timers(clock);
    const QString valid = QStringLiteral("0x") + QString(64, 'A');
    // The hash is passed with a space before and a line break after it; the receipt trims both, so
    // the link and the copied text hold the bare hash.
    WithdrawalReceipt receipt({{"amount", 12.5}, {"tx_hash", QStringLiteral(" ") + valid + QStringLiteral("\n")}},
                              QStringLiteral("0x1234567890abcdef1234567890abcdef12345678"), timers);
    EXPECT_EQ(receipt.amount(), 12.5);
    EXPECT_EQ(receipt.hash(), valid);
    EXPECT_EQ(receipt.explorerLink(), QStringLiteral("https://bscscan.com/tx/") + valid);
    receipt.copy(QStringLiteral("wallet"));
    EXPECT_EQ(QApplication::clipboard()->text(), receipt.wallet());
    timers.advance(std::chrono::milliseconds(1000));
    // The transaction is marked at 1,000 ms. At 1,600 ms its mark is 600 ms old and must survive
    // the check left over from the wallet's copy; at 2,500 ms it is 1,500 ms old and gone.
    receipt.copy(QStringLiteral("tx"));
    EXPECT_EQ(QApplication::clipboard()->text(), valid);
    timers.advance(std::chrono::milliseconds(600)); // the wallet's check finds the hash marked
    EXPECT_EQ(receipt.copied(), QStringLiteral("tx"));
    timers.advance(std::chrono::milliseconds(900));
    EXPECT_TRUE(receipt.copied().isEmpty());

    struct Case {
        QString hash;
        bool valid;
    };
    // Valid is a lower-case "0x" followed by exactly 64 hex digits of either case. The others miss
    // the prefix, write it "0X", are one digit short, or end in a letter that is no hex digit.
    for (const Case& c : std::vector<Case>{{valid, true},
                                           {QStringLiteral("0x") + QString(64, 'f'), true},
                                           {QString(64, 'f'), false},
                                           {QStringLiteral("0X") + QString(64, 'f'), false},
                                           {QStringLiteral("0x") + QString(63, 'f'), false},
                                           {QStringLiteral("0x") + QString(63, 'f') + QStringLiteral("g"), false}}) {
        WithdrawalReceipt r({{"tx_hash", c.hash}}, {}, timers);
        EXPECT_EQ(r.validHash(), c.valid) << c.hash.toStdString();
        // There is a link exactly when the hash is valid, so a bad hash never leads to the
        // explorer.
        EXPECT_EQ(r.explorerLink().isEmpty(), !c.valid) << c.hash.toStdString();
    }
    // Opened without route state, as from a bare link: the amount is absent, which is not the same
    // as zero.
    WithdrawalReceipt deepLink({}, {}, timers);
    EXPECT_FALSE(deepLink.amount().has_value());
    EXPECT_TRUE(deepLink.hash().isEmpty());

    // A zero amount is not worth a title, so the general one is used. An amount that arrives as
    // text is read as a number, and an empty message falls back to the default sentence.
    EXPECT_EQ(WithdrawalReceipt::failedTitle({{"amount", 0}}), QStringLiteral("Withdrawal Failed"));
    EXPECT_EQ(WithdrawalReceipt::failedTitle({{"amount", QStringLiteral("12.5")}}), QStringLiteral("$12.50"));
    EXPECT_EQ(WithdrawalReceipt::failedMessage({{"message", QString()}}), QStringLiteral("The withdrawal could not be completed."));
}

TEST_F(WithdrawTracking, TheResultPagesOffscreen)
{
    const QString hash = QStringLiteral("0x") + QString(64, 'b');
    // The route state is set before the view is built, because that is where the view finds its
    // amount and hash.
    host.go(QStringLiteral("/vantri/withdrawal-complete"), true, {{"amount", 25.0}, {"tx_hash", hash}});
    WithdrawalCompleteView complete(host, timers, true);
    complete.resize(1000, 900);
    complete.show();
    EXPECT_EQ(complete.amount()->text(), QStringLiteral("$25.00"));
    EXPECT_EQ(complete.rowLabels(), (QStringList{"Amount", "Network", "Sent to", "Transaction"}));
    ASSERT_TRUE(complete.explorerButton());
    complete.copyHash()->click();
    EXPECT_EQ(QApplication::clipboard()->text(), hash);
    EXPECT_EQ(qobject_cast<GhostIconButton*>(complete.copyHash())->symbol(), QStringLiteral("checkmark"));
    // Once the copy mark has run out, the button goes back from the checkmark to its copy symbol.
    timers.advance(WithdrawalReceipt::copiedFor);
    EXPECT_EQ(qobject_cast<GhostIconButton*>(complete.copyHash())->symbol(), QStringLiteral("doc.on.doc"));

    // Without route state the amount and transaction rows are left out rather than shown empty;
    // network and wallet are known without it.
    host.go(QStringLiteral("/vantri/withdrawal-complete"), false, {});
    WithdrawalCompleteView deepLink(host, timers, true);
    EXPECT_FALSE(deepLink.amount());
    EXPECT_EQ(deepLink.rowLabels(), (QStringList{"Network", "Sent to"}));

    host.go(QStringLiteral("/vantri/withdrawal-failed"), true, {{"amount", 40.0}});
    WithdrawalFailedView failed(host, true);
    EXPECT_EQ(failed.title()->text(), QStringLiteral("$40.00"));
    EXPECT_EQ(failed.message()->text(), QStringLiteral("The withdrawal could not be completed."));
    failed.retryButton()->click();
    EXPECT_EQ(host.visited.back(), QStringLiteral("/vantri/withdraw"));
    host.setState(AuthSession::State::locked);
    failed.backButton()->click();
    EXPECT_EQ(host.visited.back(), QStringLiteral("/vantri/withdraw"));
}

// The cool-off note is three runs, its middle one the bold label; the label turns at $1,000.
TEST(WithdrawCoolOff, TheNoteIsThreeRunsWithTheBoldLabelTurningAtAThousand)
{
    struct Case {
        double amount;
        QString label;
    };
    // The limit is inclusive: 999.99 still has the short period, 1,000 the long one. NaN compares
    // false with any number, so it must end at the short one as well.
    for (const Case& c : {Case{999.99, QStringLiteral("48-hour")}, Case{1000, QStringLiteral("7-day")},
                          Case{std::nan(""), QStringLiteral("48-hour")}}) {
        SCOPED_TRACE(c.amount);
        const TextRuns runs = WithdrawCapitalView::coolOffRuns(c.amount);
        ASSERT_EQ(runs.size(), 3);
        // Joined, the runs must give the full sentence, which catches a space lost where two runs
        // meet.
        QString whole;
        for (const TextRun& run : runs) whole += run.text;
        EXPECT_EQ(whole, QStringLiteral("Please note: withdrawals are subject to a ") + c.label +
                             QStringLiteral(" cool-off period before funds can be claimed."));
        EXPECT_EQ(runs[1].text, c.label + QStringLiteral(" cool-off period"));
        EXPECT_EQ(runs[1].weight, 700);
        EXPECT_EQ(runs[1].colour, Theme::Portal::text2());
        EXPECT_EQ(runs[0].colour, Theme::Portal::text3());
        EXPECT_EQ(runs[2].colour, Theme::Portal::text3());
        // Zero, unlike the 700 of the middle run, so the bold weight is confined to the label.
        EXPECT_EQ(runs[0].weight, 0);
        EXPECT_EQ(runs[2].weight, 0);
    }
}

TEST_F(WithdrawPages, TheWithdrawPageOffscreen)
{
    portal().endSeededCooldowns(key0.address);
    WithdrawCapitalModel::Ports ports;
    ports.timers = &timers;
    // The view is handed the model, and the test keeps a plain pointer to drive it. The pointer is
    // not deleted here.
    auto* shown = new WithdrawCapitalModel(*portalHost, std::move(ports));
    WithdrawCapitalView view(*portalHost, {false, true}, shown);
    view.resize(1200, 1400);
    view.show();
    // Checked straight after show(), while the load is still on its way; a widget does not count
    // as visible before its window is shown.
    EXPECT_TRUE(view.loadingLine()->isVisible());
    EXPECT_EQ(view.loadingText()->text(), QStringLiteral("Loading your positions…"));
    EXPECT_EQ(view.loadingText()->palette().color(QPalette::WindowText), Theme::Portal::text3());
    ASSERT_TRUE(until([&] { return !shown->loading(); }));
    EXPECT_FALSE(view.loadingLine()->isVisible());
    ASSERT_TRUE(view.form()->isVisible());
    EXPECT_FALSE(view.reviewButton()->isEnabled());
    EXPECT_EQ(view.reviewButton()->text(), QStringLiteral("Enter an amount"));
    EXPECT_EQ(view.receiveText()->text(), QStringLiteral("—"));
    // Disabled, the button is the quiet outlined one without its glow, not the faded orange.
    auto* review = qobject_cast<WithdrawReviewButton*>(view.reviewButton());
    ASSERT_TRUE(review);
    EXPECT_EQ(review->graphicsEffect(), nullptr);
    // Grabbed now, while the field is empty, to be compared with the enabled button further down.
    const QImage off = review->grab().toImage();
    view.amountCard()->preset(QStringLiteral("MAX"))->click();
    EXPECT_EQ(shown->amount().toStdString(), C::presetAmount(shown->available(), C::Preset::all()));
    EXPECT_TRUE(view.reviewButton()->isEnabled());
    EXPECT_NE(review->graphicsEffect(), nullptr);
    // The middle of its left edge: grey on the quiet button, orange on the enabled one.
    const QImage on = review->grab().toImage();
    // Taken from the image's own size, so it holds at any pixel ratio. One twentieth in from the
    // left should lie clear of the centred label.
    const QPoint probe(on.width() / 20, on.height() / 2);
    EXPECT_LT(std::abs(off.pixelColor(probe).red() - off.pixelColor(probe).blue()), 20);
    EXPECT_GT(on.pixelColor(probe).red() - on.pixelColor(probe).blue(), 120);
    EXPECT_EQ(view.amountCard()->footer(), QStringLiteral("100% of available"));
    view.amountCard()->field()->setText(QString());
    // Typed as key events, since setText() would bypass the handling of single keys. The comma and
    // the letter are dropped, which leaves 1000.
    QTest::keyClicks(view.amountCard()->field(), QStringLiteral("1,00a0"));
    EXPECT_EQ(shown->amount(), QStringLiteral("1000"));
    EXPECT_EQ(view.coolOffText()->text(), RichText::html(WithdrawCapitalView::coolOffRuns(1000)));

    C::State pending = shown->state();
    pending.pending = object(R"({"has_pending":true,"cooldown_remaining_sec":3725,"shares_locked":12.5})");
    // The legs are an object here, not a list; the card must read that as no legs.
    shown->show(pending, shown->wallet(), object(R"({"intent_id":"abcd","status":"failed_terminal","legs":{}})"));
    ASSERT_TRUE(view.pendingBanner());
    // 3,725 seconds are 1 hour, 2 minutes and 5 seconds; the seconds are cut off.
    EXPECT_EQ(view.pendingBanner()->title(), QStringLiteral("Cooldown: 1h 2m remaining"));
    EXPECT_TRUE(view.pendingBanner()->body().startsWith(QStringLiteral("12.5000 shares locked. ")));
    // A pending request hides the button altogether, where an empty amount only disables it.
    EXPECT_FALSE(view.reviewButton()->isVisible());
    ASSERT_TRUE(view.intentCard());
    EXPECT_EQ(view.intentCard()->statusText(), QStringLiteral("Failed"));
    EXPECT_EQ(view.intentCard()->legCount(), 0);
    EXPECT_EQ(view.intentCard()->waitingText(), QString()); // ended: nothing waits for it
    EXPECT_FALSE(view.infoLine()->isVisible());
    // On its way: the card says which figures still hold it.
    shown->show(pending, shown->wallet(), object(R"({"intent_id":"abce","status":"bridging","target_amount_usdt":100})"));
    // Fetched again after show() and not kept from before, as the card now stands for another
    // intent.
    ASSERT_TRUE(view.intentCard());
    EXPECT_EQ(view.intentCard()->waitingText(),
              QStringLiteral("Available and the portfolio's holdings still include this withdrawal until it is delivered."));
}

} // namespace
