// After "Confirm Swap": the run's timed steps on the manual clock and its one engine call, the
// processing screen's real widgets through the run, the status poller and the hand-over to the
// success screen, a failed run, a locked wallet, a swap broadcast without a receipt, and the
// success screen's rows, links and notification.
#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include "SwapRig.hpp"
#include "Kit/Button.hpp"
#include "Views/Swap/SwapConfirmView.hpp"
#include "Views/Swap/SwapPollerModel.hpp"
#include "Views/Swap/SwapProcessingView.hpp"
#include "Views/Swap/SwapRun.hpp"
#include "Views/Swap/SwapStepsList.hpp"
#include "Swap/SwapOutcome.hpp"
#include "Views/Swap/SwapSuccessView.hpp"

using namespace kovra;
using namespace kovra::test;
using std::chrono::milliseconds;

namespace {

// Carries only the quote id; other quote fields keep their defaults until a caller fills them in.
WUlvarQuote quoteWithId(const std::string& id)
{
    WUlvarQuote quote;
    quote.quoteId = id;
    return quote;
}

// Execution ids are the run registry's keys for the whole process: every case takes new ones.
std::string freshId()
{
    static int next = 0;
    // The counter is added to a twelve-digit base, so the last group keeps the width a UUID's has:
    // the first id ends in 100000000001, the second in 100000000002.
    return "0e0d0c0b-0000-4000-8000-" + std::to_string(100000000000 + ++next);
}

// Builds the reviewed swap the screens receive: 1.5 of the source coin or of LINK on chain 1, to
// USDT on chain 56. The flag matters beyond the token, since a LINK source brings the approval
// step, with its own timetable and a fifth row in the steps list. No review is set here, because
// the confirmation screen adds it.
SwapHandoff execution(bool nativeSource)
{
    SwapHandoff e;
    e.quote.output = "1520.25";
    e.source = {network(1, "Ethereum", "ETH"), nativeSource ? token("ETH", 18, "", true)
                                                            : token("LINK", 18, "0x514910771af9ca656af840dff83e8264ecf986ca")};
    e.dest = {network(56, "BNB Chain", "BNB"), token("USDT", 18, "0x55d398326f99059ff775485246999027b3197955")};
    e.tokenAmount = "1.5";
    e.walletAddress = "0x71C7656EC7ab88b098defB751B7401B5f6d8976F";
    e.executionId = freshId();
    return e;
}

// Copies the handoff's amounts, chains and symbols into the engine's answer, so what a screen
// shows can be traced back to execution(). The hash is the same for each call, while quoteId,
// payoutTxHash, fulfilledTxHash and notice stay unset for the cases that need them. The type and
// the order id decide whether there is anything to follow.
SwapSubmitted answer(const SwapHandoff& e, SwapType type, std::optional<std::string> orderId, bool pending = false)
{
    SwapSubmitted s;
    s.fromAmount = e.tokenAmount;
    s.fromChainId = e.source.network.chainId;
    s.fromIsNative = e.source.token.isNative;
    s.fromNetworkSymbol = e.source.network.symbol;
    s.fromSymbol = e.source.token.symbol;
    s.hash = "0xfeed";
    s.orderId = std::move(orderId);
    s.swapType = type;
    s.toAmount = e.quote.output;
    s.toChainId = e.dest.network.chainId;
    s.toNetworkSymbol = e.dest.network.symbol;
    s.toSymbol = e.dest.token.symbol;
    s.pending = pending;
    return s;
}

// findChildren() searches the whole widget tree and does not ask whether a label is visible, so
// the helpers built on this prove that a text exists in the view, not that it is painted.
std::vector<QString> texts(const QWidget& root)
{
    std::vector<QString> out;
    for (const QLabel* label : root.findChildren<QLabel*>())
        if (!label->text().isEmpty()) out.push_back(label->text());
    return out;
}

// Compares whole label texts, not parts of them. That is what lets a case demand "~1520.25" and
// rule out "1520.25" in the same view.
bool shows(const QWidget& root, const QString& text)
{
    const auto all = texts(root);
    return std::find(all.begin(), all.end(), text) != all.end();
}

// Returns null when no button has the title, so the same helper serves to press a button and to
// assert that it is absent. The button stays owned by its view.
Button* button(const QWidget& root, const QString& title)
{
    for (Button* candidate : root.findChildren<Button*>())
        if (candidate->text() == title) return candidate;
    return nullptr;
}

// Fixture for the screens after the confirmation. Its views are declared in the derived class, so
// they are destroyed before the host in SwapRig that their models refer to, and after TearDown()
// has waited for the pool.
class SwapAfterConfirm : public SwapRig {
protected:
    void SetUp() override
    {
        SwapRig::SetUp();
        // The default answer is a same-chain swap without an order id. There is nothing to follow,
        // so the processing screen settles it by its hash and goes straight to success; a case
        // that needs another outcome replaces this function before the run starts.
        host.swapAnswer = [](const SwapHandoff& e) { return answer(e, SwapType::debridgeSameChain, std::nullopt); };
    }
    // The route state is put in the host before the model is built, so the model finds it from its
    // first read on. The fixture owns the view: several can be open in one case, and views.clear()
    // plays the user leaving the screen.
    SwapProcessingView* open(const QVariantMap& state)
    {
        host.currentState = state;
        auto* view = new SwapProcessingView(new SwapProcessingModel(host));
        views.emplace_back(view);
        view->resize(900, 900);
        view->show();
        return view;
    }
    SwapProcessingView* open(const SwapHandoff& e) { return open({{SwapHost::executionKey(), QVariant::fromValue(e)}}); }
    // Takes absolute times but moves the clock by their difference, so calls must go forward in
    // time. The run has to exist already, since the result of find() is used without a null check.
    SwapStep stepAt(const SwapHandoff& e, milliseconds from, milliseconds to)
    {
        advance(to - from);
        return SwapRun::find(e.executionId)->step();
    }
    // One settle() covers the jobs queued so far, but a result handled on the main thread may
    // queue another job, hence several rounds. The gates that running jobs pass must be open
    // before this is called: a held job keeps its pool thread busy and the wait would not return.
    void drain()
    {
        for (int i = 0; i < 6; ++i) settle();
    }
    std::vector<std::unique_ptr<QWidget>> views;
};

} // namespace

TEST_F(SwapAfterConfirm, StepsFollowTheTimetableUntilTheEngineAnswers)
{
    // The pairs around a boundary pin it to the millisecond: a coin is still checking the
    // allowance at 299 and fetches the transaction at 300. A token is checked until 500, approves
    // until 2000 and then fetches; from 3500 on both kinds share the same times.
    struct Row {
        bool native;
        std::vector<std::pair<int, SwapStep>> seen; // milliseconds from the start → step
    } rows[] = {
        {true, {{299, SwapStep::checkingAllowance}, {300, SwapStep::fetchingTx}, {3499, SwapStep::fetchingTx},
                {3500, SwapStep::signing}, {5000, SwapStep::broadcasting}, {9000, SwapStep::broadcasting}}},
        {false, {{499, SwapStep::checkingAllowance}, {500, SwapStep::approving}, {2000, SwapStep::fetchingTx},
                 {3500, SwapStep::signing}, {5000, SwapStep::broadcasting}}},
    };
    for (const Row& row : rows) {
        // Closed again for each row, because the previous row opened it. With the gate open the
        // answer could end the run before the timetable has been walked.
        host.executeGate.close();
        const SwapHandoff e = execution(row.native);
        SwapRun& run = SwapRun::ensure(host, e);
        EXPECT_EQ(run.step(), SwapStep::checkingAllowance);
        int at = 0;
        for (const auto& [time, step] : row.seen) {
            // For the coin row the clock moves by 299, then 1, then 3199, then 1, and so on. The
            // last pair checks that 4000 ms more in broadcasting does not end the run by time
            // alone.
            EXPECT_EQ(stepAt(e, milliseconds(at), milliseconds(time)), step) << "native " << row.native << " at " << time;
            at = time;
        }
        // Only the engine's answer moves the run from broadcasting to done.
        host.executeGate.open();
        drain();
        EXPECT_EQ(run.status(), SwapRun::Status::done);
        EXPECT_EQ(run.step(), SwapStep::done);
    }
}

TEST_F(SwapAfterConfirm, AnEarlyAnswerGoesStraightToDoneAndALateFailureFollowsBroadcasting)
{
    host.executeGate.close();
    const SwapHandoff early = execution(false);
    SwapRun& quick = SwapRun::ensure(host, early);
    // At 1000 ms a token run is between 500 and 2000, so it is approving; fetching, signing and
    // broadcasting are still ahead of it.
    advance(milliseconds(1000));
    EXPECT_EQ(quick.step(), SwapStep::approving);
    host.executeGate.open();
    drain();
    EXPECT_EQ(quick.step(), SwapStep::done);
    // This goes past the 2000, 3500 and 5000 ms marks. A timetable step that still fired after the
    // answer would pull the finished run back from done.
    advance(milliseconds(6000));
    EXPECT_EQ(quick.step(), SwapStep::done);
    ASSERT_TRUE(quick.submitted());

    host.executeGate.close();
    // Set while no job is running, and before the second run is created, so only that run meets
    // the error.
    host.swapError = "Swap refused by the route";
    const SwapHandoff late = execution(true);
    SwapRun& slow = SwapRun::ensure(host, late);
    // 8000 ms is well past the last timed step at 5000, so the run waits in broadcasting and the
    // failure arrives from there.
    advance(milliseconds(8000));
    EXPECT_EQ(slow.step(), SwapStep::broadcasting);
    host.executeGate.open();
    drain();
    EXPECT_EQ(slow.status(), SwapRun::Status::error);
    EXPECT_EQ(slow.step(), SwapStep::error);
    EXPECT_EQ(slow.error(), "Swap refused by the route");
    EXPECT_FALSE(slow.submitted());
}

// Runs are kept by execution id, so a second ensure() with the same handoff returns the same
// object, and a screen opened on that handoff joins the run instead of starting one.
TEST_F(SwapAfterConfirm, TwoEnsuresAndAReturnToTheScreenMakeOneEngineCall)
{
    const SwapHandoff e = execution(true);
    host.executeGate.close();
    SwapRun& first = SwapRun::ensure(host, e);
    EXPECT_EQ(&SwapRun::ensure(host, e), &first);
    open(e);
    // Destroying the view does not end the run, which belongs to the registry and not to the
    // screen. The gate is still closed, so the run is in the middle of its engine call at this
    // point.
    views.clear(); // the user leaves
    open(e);       // and comes back
    host.executeGate.open();
    drain();
    // swapJobs counts the jobs handed out and engineCalls the jobs that began to run. Checking
    // both rules out a job that was asked for twice but executed once.
    EXPECT_EQ(host.swapJobs.load(), 1);
    EXPECT_EQ(host.engineCalls.load(), 1);
}

// Follows a token swap through both screens: the steps list moves with the clock while the engine
// is held, the answer settles the record and replaces the route, and the state recorded there then
// feeds the success screen.
TEST_F(SwapAfterConfirm, ProcessingWithAdvancingStepsThenSuccess)
{
    host.executeGate.close();
    const SwapHandoff e = execution(false);
    SwapProcessingView* view = open(e);
    EXPECT_TRUE(shows(*view, "Processing Swap"));
    ASSERT_TRUE(view->stepsList());
    // A token source has five rows, since the approval is one of them; the failed coin run further
    // down has four.
    EXPECT_EQ(view->stepsList()->rows().size(), 5u);
    EXPECT_EQ(view->stepsList()->rows()[0].state, SwapSteps::RowState::active);
    // At 3600 ms a token run is signing, which starts at 3500. Row 3 is therefore active, and row
    // 2, fetching the transaction, is done.
    advance(milliseconds(3600));
    EXPECT_EQ(view->stepsList()->rows()[3].state, SwapSteps::RowState::active);
    EXPECT_EQ(view->stepsList()->rows()[2].state, SwapSteps::RowState::done);
    // visited records both go() and replace(), so an empty list means no navigation of either kind
    // while the run is on.
    EXPECT_TRUE(host.visited.empty());
    // Nothing is delivered yet: the destination amount is the quote's estimate.
    EXPECT_EQ(view->model().toSide().amount, "~1520.25");
    EXPECT_EQ(view->model().fromSide().amount, "1.5");

    host.executeGate.open();
    drain();
    // A same-chain swap with nothing to follow is confirmed by its hash and handed over at once.
    EXPECT_EQ(host.settled, (std::vector<std::string>{"confirmed:0xfeed"}));
    EXPECT_EQ(host.replaced, (std::vector<QString>{"/swap/success"}));
    const QVariant handed = host.lastState.value(SwapHost::submittedKey());
    // The type is asserted before the value is taken, because QVariant::value() gives a
    // default-constructed object on a mismatch and the checks below would then fail with
    // misleading texts.
    ASSERT_EQ(handed.userType(), qMetaTypeId<SwapSubmitted>());
    const SwapSubmitted done = handed.value<SwapSubmitted>();
    EXPECT_EQ(done.hash, "0xfeed");
    // The hash of a delivery comes from a followed order, and this swap had none.
    EXPECT_FALSE(done.fulfilledTxHash);

    // Plays the router: the state recorded by replace() becomes the state the next screen reads.
    host.currentState = host.lastState;
    SwapSuccessView success(new SwapSuccessModel(host));
    EXPECT_TRUE(shows(success, "Swap Complete"));
    EXPECT_TRUE(shows(success, "0xfeed"));
    // The quoted output is never presented as what arrived: it reads as an estimate, and says so.
    EXPECT_TRUE(shows(success, "~1520.25"));
    EXPECT_FALSE(shows(success, "1520.25"));
    EXPECT_TRUE(shows(success, QString::fromStdString(std::string(SwapOutcome::estimateNote))));
    EXPECT_EQ(host.notices, (std::vector<QString>{"Swap Complete|1.5 LINK to 1520.25 USDT completed."}));
    ASSERT_TRUE(button(success, "View on Explorer"));
    // The answer carries no payout hash, so there is no second transaction to link to, and
    // payoutLink() is empty for the same reason.
    EXPECT_FALSE(button(success, "View Payout"));
    success.model().openExplorer();
    EXPECT_EQ(host.opened, (std::vector<QString>{"https://etherscan.io/tx/0xfeed"}));
    EXPECT_TRUE(success.model().payoutLink().isEmpty());
}

TEST_F(SwapAfterConfirm, AFailedRunShowsItsErrorAndGoesBack)
{
    // An empty swapError lets the job get as far as swapAnswer, which throws a plain
    // std::runtime_error. A SwapError's text is shown to the user as it is, as the confirmation's
    // failure case checks; this one must be replaced.
    host.swapError = "";
    host.swapAnswer = [](const SwapHandoff&) -> SwapSubmitted { throw std::runtime_error("socket closed"); };
    SwapProcessingView* view = open(execution(true));
    drain();
    EXPECT_TRUE(shows(*view, "Swap Failed"));
    // Another library's text is not the user's: the screen's own sentence stands in.
    EXPECT_TRUE(shows(*view, "Swap failed. Please try again."));
    // The step the run had reached is marked failed, the ones before it done, and named above the sentence.
    const auto failedAt = view->model().failedStep();
    ASSERT_TRUE(failedAt);
    EXPECT_TRUE(shows(*view, QString::fromStdString(SwapSteps::failureLine(*failedAt))));
    // A coin needs no approval, so the list has four rows.
    EXPECT_EQ(view->stepsList()->rows().size(), 4u);
    // The failed step is taken from the model and not fixed here, so the loop holds wherever the
    // run stopped: rows before it must be done, the row itself failed, and rows after it pending.
    bool reached = false;
    for (const auto& row : view->stepsList()->rows()) {
        if (row.step == *failedAt) {
            EXPECT_EQ(row.state, SwapSteps::RowState::failed);
            reached = true;
            continue;
        }
        EXPECT_EQ(row.state, reached ? SwapSteps::RowState::pending : SwapSteps::RowState::done);
    }
    // Without this the loop would also pass if no row matched the failed step and they were all
    // marked done.
    EXPECT_TRUE(reached);
    Button* back = button(*view, "Go Back");
    ASSERT_TRUE(back);
    QTest::mouseClick(back, Qt::LeftButton);
    EXPECT_EQ(host.visited, (std::vector<QString>{"/swap"}));
    // The engine threw before giving a hash or an order id, so there is no record to confirm or
    // fail.
    EXPECT_TRUE(host.settled.empty());
}

// Settling the record and navigating are separate effects of a finished swap. The lock holds back
// only the navigation, so the history still gets its result.
TEST_F(SwapAfterConfirm, ALockedWalletConfirmsTheRecordButDoesNotNavigate)
{
    host.authState = AuthSession::State::locked;
    open(execution(true));
    drain();
    EXPECT_EQ(host.settled, (std::vector<std::string>{"confirmed:0xfeed"}));
    EXPECT_TRUE(host.visited.empty());
}

TEST_F(SwapAfterConfirm, EmptyOrWronglyTypedRouteStateShowsTheEmptyCard)
{
    // The second state has both keys, but with a string where the handoff belongs and a map where
    // the submitted swap belongs. A wrong type must be treated like a missing value and must not
    // start a run from a default-constructed handoff.
    for (const QVariantMap& state : {QVariantMap{}, QVariantMap{{SwapHost::executionKey(), QStringLiteral("x")},
                                                                {SwapHost::submittedKey(), QVariantMap{}}}}) {
        SwapProcessingView* view = open(state);
        drain();
        EXPECT_TRUE(shows(*view, "No swap in progress"));
        EXPECT_TRUE(shows(*view, "Return to the swap screen to start a new swap."));
    }
    EXPECT_EQ(host.swapJobs.load(), 0);
    // The success screen needs the same care: without a submitted swap it shows its own empty card
    // and sends no notification.
    host.currentState = {};
    SwapSuccessView success(new SwapSuccessModel(host));
    EXPECT_TRUE(shows(success, "No swap result found"));
    EXPECT_TRUE(host.notices.empty());
}

TEST_F(SwapAfterConfirm, ABroadcastWithoutAReceiptIsShownSubmittedAndPending)
{
    host.swapAnswer = [](const SwapHandoff& e) {
        // The last argument marks the answer pending: a hash exists, but no receipt came. That
        // must read neither as a failure nor as a completed swap.
        SwapSubmitted s = answer(e, SwapType::debridgeSameChain, std::nullopt, true);
        s.notice = "The payout service has not confirmed it yet.";
        return s;
    };
    SwapProcessingView* view = open(execution(true));
    drain();
    EXPECT_TRUE(shows(*view, "Swap Submitted"));
    EXPECT_TRUE(shows(*view, "0xfeed"));
    EXPECT_FALSE(shows(*view, "Swap Failed"));
    EXPECT_EQ(view->model().toSide().amount, "~1520.25");
    bool noticeShown = false;
    // The notice is looked for inside the labels, because the screen may place it within a longer
    // text, which shows() would not match.
    for (const QString& text : texts(*view)) noticeShown |= text.contains("The payout service has not confirmed it yet.");
    EXPECT_TRUE(noticeShown);
    EXPECT_EQ(view->model().explorerLink(), "https://etherscan.io/tx/0xfeed");
    // With the receipt missing, the swap stays on this screen and its record is neither confirmed
    // nor failed.
    EXPECT_TRUE(host.replaced.empty());
    EXPECT_TRUE(host.settled.empty());
    // Go Back belongs to the failed state; here the user gets the link to the transaction instead.
    EXPECT_FALSE(button(*view, "Go Back"));
    EXPECT_TRUE(button(*view, "Explorer"));
}

TEST_F(SwapAfterConfirm, AnOrderIsFollowedUntilDeliveredOrCancelled)
{
    // Each row scripts the status answers in order. The delivered order is first only created,
    // then one request goes unanswered, then it is fulfilled: a single missing answer must not end
    // the following.
    struct Row {
        std::string name;
        std::vector<std::optional<Json>> statuses;
        std::vector<std::string> settled;
        bool success;
    } rows[] = {
        {"delivered",
         {Json::objectOf({{"status", Json("Created")}}), std::nullopt,
          Json::objectOf({{"status", Json("Fulfilled")}, {"dstChainTxHash", Json("0xdst")}})},
         {"confirmed:0xorder"},
         true},
        {"cancelled", {Json::objectOf({{"status", Json("OrderCancelled")}})}, {"failed:0xorder"}, false},
    };
    for (Row& row : rows) {
        host.settled.clear();
        host.replaced.clear();
        // The script is copied into the host because nextStatus() removes the answers it has
        // given.
        host.statuses = row.statuses;
        // nextStatus() repeats the last answer once the script is used up, so the previous row's
        // final status has to be forgotten here.
        host.lastStatus.reset();
        host.swapAnswer = [](const SwapHandoff& e) { return answer(e, SwapType::debridgeCrossChain, std::string("0xorder")); };
        SwapProcessingView* view = open(execution(true));
        drain();
        // A followed swap is settled under its order id, not under its transaction hash 0xfeed.
        EXPECT_EQ(host.settled, row.settled) << row.name;
        if (row.success) {
            ASSERT_EQ(host.replaced, (std::vector<QString>{"/swap/success"})) << row.name;
            // The fulfilled status named the destination transaction, and that hash travels on to
            // the success screen with the submitted swap.
            EXPECT_EQ(host.lastState.value(SwapHost::submittedKey()).value<SwapSubmitted>().fulfilledTxHash, "0xdst");
        } else {
            EXPECT_TRUE(host.replaced.empty()) << row.name;
            EXPECT_TRUE(shows(*view, "Swap Failed")) << row.name;
            EXPECT_TRUE(shows(*view, "Swap was cancelled")) << row.name;
            EXPECT_TRUE(shows(*view, "0xorder")) << row.name;
        }
    }
}

TEST_F(SwapAfterConfirm, NoAnswerOrNoIdToFollowLeavesTheSwapPendingAndStillChecked)
{
    // Five unanswered status requests, or a delivery on another chain with no id to follow: the
    // swap went through as far as anyone knows, so it is neither failed nor complete.
    struct Row {
        std::string name;
        SwapType type;
        std::optional<std::string> orderId, quoteId;
        int statusCalls;
    } rows[] = {
        {"order never answered", SwapType::debridgeCrossChain, std::string("0xorder"), std::nullopt, 5},
        {"WUlvar never answered", SwapType::wulvarSwap, std::nullopt, std::string("q-1"), 5},
        {"WUlvar with an empty quote id", SwapType::wulvarSwap, std::nullopt, std::string(""), 0},
        {"cross-chain without ids", SwapType::debridgeCrossChain, std::nullopt, std::nullopt, 0},
    };
    for (const Row& row : rows) {
        host.settled.clear();
        host.replaced.clear();
        // One empty answer is enough for the whole row: it is also remembered as the last one, so
        // requests two to five get it again.
        host.statuses = {std::nullopt};
        host.lastStatus.reset();
        host.statusCalls = 0;
        host.pendingWatches = 0;
        // The row is captured by reference, which holds because drain() finishes the job before
        // the loop moves on.
        host.swapAnswer = [&row](const SwapHandoff& e) {
            SwapSubmitted s = answer(e, row.type, row.orderId);
            s.quoteId = row.quoteId;
            return s;
        };
        SwapProcessingView* view = open(execution(true));
        drain();
        // With an id to ask about, the poller gives up after five unanswered requests. With no id,
        // or an empty one, it must not send a request at all, so the count stays at 0.
        EXPECT_EQ(host.statusCalls.load(), row.statusCalls) << row.name;
        // No status is known, so the record may be marked neither confirmed nor failed.
        EXPECT_TRUE(host.settled.empty()) << row.name;
        EXPECT_TRUE(host.replaced.empty()) << row.name;
        EXPECT_FALSE(shows(*view, "Swap Failed")) << row.name;
        EXPECT_FALSE(shows(*view, "Swap Complete")) << row.name;
        EXPECT_TRUE(shows(*view, "Swap in Progress")) << row.name;
        EXPECT_TRUE(shows(*view, QString::fromStdString(std::string(SwapStatusPoller::stillChecking)))) << row.name;
        EXPECT_TRUE(shows(*view, "0xfeed")) << row.name;
        EXPECT_FALSE(button(*view, "Go Back")) << row.name;
        // The record stays pending and the background look-ups are kept going.
        EXPECT_EQ(host.pendingWatches, 1) << row.name;
    }
}

TEST_F(SwapAfterConfirm, ASecondStartOfThePollerChangesNothing)
{
    SwapPollerModel poller(host);
    host.statuses = {Json::objectOf({{"status", Json("Fulfilled")}})};
    SwapSubmitted s = answer(execution(true), SwapType::debridgeCrossChain, std::string("0xorder"));
    poller.start(s);
    // Changing the id shows that the second start() is ignored even for a different order: a
    // poller follows the first swap it was given.
    s.orderId = "0xother";
    poller.start(s);
    drain();
    // One scripted answer ended the polling; a second poll from the second start() would have made
    // the count 2.
    EXPECT_EQ(host.statusCalls.load(), 1);
    EXPECT_EQ(poller.state().debridgeStep, "delivered");

    SwapPollerModel idle(host);
    // A same-chain swap without an order id has nothing to ask about. The poller counts as started
    // but does not poll, and the shared count stays at 1.
    idle.start(answer(execution(true), SwapType::debridgeSameChain, std::nullopt));
    drain();
    EXPECT_TRUE(idle.started());
    EXPECT_FALSE(idle.polling());
    EXPECT_EQ(host.statusCalls.load(), 1);
}

TEST_F(SwapAfterConfirm, SuccessLinksAreWebLinksAndTheBnbPayoutFallsBackToTheBundle)
{
    // With the host's list empty, the source chain has no explorer and its link must be empty. The
    // payout on chain 56 still gets one, from the bundled settings that SetUpTestSuite() loads.
    host.explorers.clear();
    SwapSubmitted s = answer(execution(true), SwapType::wulvarSwap, std::string("0xorder"));
    s.payoutTxHash = "0xpay";
    s.toChainId = 56;
    host.currentState = {{SwapHost::submittedKey(), QVariant::fromValue(s)}};
    SwapSuccessModel model(host);
    EXPECT_EQ(model.payoutLink(), "https://bscscan.com/tx/0xpay");
    EXPECT_TRUE(model.explorerLink().isEmpty());

    // The prefix for chain 1 now has a script scheme and the hash below holds path characters, so
    // no link may be built from them. Chain 137 is not in the host's list, and its payout link is
    // expected to stay empty too.
    host.explorers = {{1, "javascript:alert(1)//"}};
    s.toChainId = 137;
    s.hash = "0xfeed/../../x";
    // The earlier route state holds its own copy of the swap, so the changed one has to be stored
    // again and read by a new model.
    host.currentState = {{SwapHost::submittedKey(), QVariant::fromValue(s)}};
    SwapSuccessModel hostile(host);
    EXPECT_TRUE(hostile.explorerLink().isEmpty());
    EXPECT_TRUE(hostile.payoutLink().isEmpty());
    // Both calls are made directly on the model, without any button: an empty link must not reach
    // openLink().
    hostile.openExplorer();
    hostile.openPayout();
    EXPECT_TRUE(host.opened.empty());
}

namespace {

SwapHandoff wulvarExecution()
{
    SwapHandoff e = execution(true);
    e.swapType = SwapType::wulvarSwap;
    e.quote.wulvar = quoteWithId("q-7");
    // Only these two entries exist, so the confirmation shows Gas Cost as $0.42 and Total Fee as
    // $1.05, and must leave out the Flat Fee row instead of showing zero.
    e.quote.wulvar->feeDetails = std::map<std::string, double>{{"gasCostInUsd", 0.42}, {"totalFeeInUsd", 1.05}};
    // Read as seconds, 150 is 2.5 minutes, which the confirmation shows as "~3min".
    e.quote.estTime = 150;
    e.inputUsdValue = 0;
    return e;
}

} // namespace

TEST_F(SwapAfterConfirm, TheConfirmationShowsFeesRunsOnceAndHandsOverTheSubmittedSwap)
{
    host.currentState = {{SwapHost::executionKey(), QVariant::fromValue(wulvarExecution())}};
    SwapConfirmView view(new SwapConfirmModel(host));
    drain(); // the engine's review
    EXPECT_TRUE(shows(view, "Gas Cost"));
    EXPECT_TRUE(shows(view, "$0.42"));
    EXPECT_TRUE(shows(view, "Total Fee"));
    EXPECT_TRUE(shows(view, "$1.05"));
    EXPECT_FALSE(shows(view, "Flat Fee"));
    EXPECT_TRUE(shows(view, "~3min"));
    EXPECT_TRUE(shows(view, "1.5 ETH"));
    ASSERT_TRUE(view.confirmButton());
    EXPECT_TRUE(view.confirmButton()->isEnabled());

    // Holding the engine's answer keeps the run going, so the button can be checked in the middle
    // of it.
    host.executeGate.close();
    QTest::mouseClick(view.confirmButton(), Qt::LeftButton);
    EXPECT_EQ(view.confirmButton()->text(), "Checking allowance...");
    EXPECT_FALSE(view.confirmButton()->isEnabled());
    // The button follows the run's timetable: this is a coin, so at 300 ms it moves from the
    // allowance check to fetching the transaction.
    advance(milliseconds(300));
    EXPECT_EQ(view.confirmButton()->text(), "Fetching transaction data...");
    view.model().confirm(); // a second press while it runs starts nothing
    host.executeGate.open();
    drain();
    EXPECT_EQ(host.engineCalls.load(), 1);
    EXPECT_EQ(host.replaced, (std::vector<QString>{"/swap/processing"}));
    EXPECT_EQ(host.lastState.value(SwapHost::submittedKey()).userType(), qMetaTypeId<SwapSubmitted>());

    // Leaving the confirmation and coming back with the same reviewed swap shows its run: a press
    // sends nothing more, nothing navigates again, and "View Swap" opens the swap it handed on.
    const QVariantMap handedOver = host.lastState;
    // currentState still holds the same handoff, so the new model finds the finished run by its
    // execution id. That is why it starts at done and asks for no second review.
    SwapConfirmView again(new SwapConfirmModel(host));
    EXPECT_EQ(again.model().step(), SwapStep::done);
    again.model().confirm();
    drain();
    EXPECT_EQ(host.engineCalls.load(), 1);
    EXPECT_EQ(host.reviewJobs.load(), 1);
    EXPECT_EQ(host.replaced, (std::vector<QString>{"/swap/processing"}));
    ASSERT_TRUE(button(again, "View Swap"));
    QTest::mouseClick(button(again, "View Swap"), Qt::LeftButton);
    EXPECT_EQ(host.visited.back(), "/swap/processing");
    EXPECT_EQ(host.lastState.value(SwapHost::submittedKey()).value<SwapSubmitted>(),
              handedOver.value(SwapHost::submittedKey()).value<SwapSubmitted>());
    // Pressing "View Swap" overwrote lastState, so the recorded hand-over is put back before it is
    // used as the processing screen's route state.
    host.lastState = handedOver;

    // The processing screen takes the submitted swap as it is: no run, no second engine call.
    host.currentState = host.lastState;
    open(host.lastState);
    drain();
    EXPECT_EQ(host.engineCalls.load(), 1);
    // The default answer is a same-chain swap whatever the handoff's type, so the processing
    // screen has nothing to follow and goes on to success.
    EXPECT_EQ(host.replaced.back(), "/swap/success");
}

TEST_F(SwapAfterConfirm, TheConfirmationFailsInPlaceOrShowsTheMissingCard)
{
    host.swapError = "The account changed since you reviewed this swap. Review it again.";
    host.currentState = {{SwapHost::executionKey(), QVariant::fromValue(execution(false))}};
    SwapConfirmView view(new SwapConfirmModel(host));
    drain();
    // This quote has no fee details. The match is on the whole label, so the review's "Network
    // Fee" row does not count here.
    EXPECT_FALSE(shows(view, "Fee"));
    // Read after the review has finished, so the comparison after the press covers the press
    // alone.
    const int reads = host.walletReads.load();
    QTest::mouseClick(view.confirmButton(), Qt::LeftButton);
    EXPECT_EQ(host.walletReads.load(), reads); // the press reads no stored account
    drain();
    EXPECT_TRUE(shows(view, "The account changed since you reviewed this swap. Review it again."));
    EXPECT_EQ(view.model().step(), SwapStep::error);
    Button* back = button(view, "Go Back");
    ASSERT_TRUE(back);
    // A failed confirmation offers only the way back; the same reviewed swap cannot be sent again
    // from here.
    EXPECT_FALSE(button(view, "Confirm Swap"));
    QTest::mouseClick(back, Qt::LeftButton);
    EXPECT_EQ(host.visited, (std::vector<QString>{"/swap"}));
    EXPECT_TRUE(host.replaced.empty());

    // A swap reviewed without a wallet fails in place: the confirmation names the account by the
    // reviewed address alone and reads no stored account (the run checks the signing one).
    host.swapError.clear();
    SwapHandoff walletless = execution(true);
    walletless.walletAddress.clear();
    host.currentState = {{SwapHost::executionKey(), QVariant::fromValue(walletless)}};
    SwapConfirmView noWallet(new SwapConfirmModel(host));
    drain();
    const int walletReads = host.walletReads.load();
    noWallet.model().confirm();
    EXPECT_EQ(noWallet.model().error(), "No wallet found for the selected source chain.");
    // The one job is the failed run above. The swap without a wallet was stopped in the model
    // before a job was asked for.
    EXPECT_EQ(host.swapJobs.load(), 1);
    EXPECT_EQ(host.walletReads.load(), walletReads);

    host.currentState = {};
    SwapConfirmView missing(new SwapConfirmModel(host));
    EXPECT_TRUE(shows(missing, "Missing swap quote"));
    EXPECT_TRUE(shows(missing, "Return to the swap screen to fetch a quote before confirming."));
    EXPECT_FALSE(missing.confirmButton());
}

TEST_F(SwapAfterConfirm, TheEnginesReviewIsShownBeforeTheFirstSignatureAndBindsTheRun)
{
    // Filled on a pool thread inside swapAnswer and read only after drain(), when that job has
    // ended.
    std::optional<SwapReview> ran;
    host.swapAnswer = [&ran](const SwapHandoff& e) {
        ran = e.review;
        return answer(e, SwapType::debridgeCrossChain, std::nullopt);
    };
    // Holds the review, so the state before it can be checked: the button names the check, is
    // disabled, and confirm() called directly does nothing either.
    host.reviewGate.close();
    host.currentState = {{SwapHost::executionKey(), QVariant::fromValue(execution(true))}};
    SwapConfirmView view(new SwapConfirmModel(host));
    ASSERT_TRUE(view.confirmButton());
    EXPECT_EQ(view.confirmButton()->text(), "Checking the swap...");
    EXPECT_FALSE(view.confirmButton()->isEnabled());
    view.model().confirm(); // nothing runs before the review is on screen
    EXPECT_FALSE(shows(view, "deBridge Contract"));

    host.reviewGate.open();
    drain();
    // The review's arrival must not start the swap by itself, nor may the earlier confirm() call
    // have been kept for later.
    EXPECT_EQ(host.swapJobs.load(), 0);
    // The contract in full, the coin sent with the swap and the fee in the chain's coin.
    EXPECT_TRUE(shows(view, "Network"));
    EXPECT_TRUE(shows(view, "Ethereum"));
    EXPECT_TRUE(shows(view, "deBridge Contract"));
    EXPECT_TRUE(shows(view, QString::fromStdString(host.reviewAnswer.target)));
    EXPECT_TRUE(shows(view, "1.5 ETH"));
    EXPECT_TRUE(shows(view, "Network Fee"));
    // The scripted fee of 420000000000000 is in units of 18 decimals, which gives 0.00042 and is
    // shown with six decimals.
    EXPECT_TRUE(shows(view, "~0.000420 ETH"));
    // Plain text format keeps Qt from reading the contract's text as markup, so the label shows
    // exactly the characters the engine gave.
    for (const QLabel* label : view.findChildren<QLabel*>()) {
        if (label->text() == QString::fromStdString(host.reviewAnswer.target)) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
        }
    }
    ASSERT_EQ(view.confirmButton()->text(), "Confirm Swap");
    ASSERT_TRUE(view.confirmButton()->isEnabled());
    QTest::mouseClick(view.confirmButton(), Qt::LeftButton);
    drain();
    EXPECT_EQ(host.engineCalls.load(), 1);
    EXPECT_EQ(ran, host.reviewAnswer); // what the user saw is what the run holds to
    EXPECT_EQ(host.reviewed.size(), 1u);
    // The handoff sent for review carries no review yet; it is added to the one that runs.
    EXPECT_FALSE(host.reviewed[0].review);
}

TEST_F(SwapAfterConfirm, ACallKovraCouldNotReadWaitsForTheUsersExplicitAcceptance)
{
    std::optional<SwapHandoff> ran;
    host.swapAnswer = [&ran](const SwapHandoff& e) {
        ran = e;
        return answer(e, SwapType::debridgeSameChain, std::nullopt);
    };
    // Set before the view is built, since opening the confirmation already asks for the review.
    host.reviewAnswer.callUnread = true;
    host.currentState = {{SwapHost::executionKey(), QVariant::fromValue(execution(true))}};
    SwapConfirmView view(new SwapConfirmModel(host));
    drain();
    EXPECT_TRUE(shows(view, "What It Does"));
    EXPECT_TRUE(shows(view, "Kovra could not read this transaction"));
    EXPECT_TRUE(shows(view, QString::fromUtf8(SwapConfirmModel::unreadWarning.data())));
    ASSERT_TRUE(view.confirmButton());
    EXPECT_FALSE(view.confirmButton()->isEnabled());
    // The disabled button alone would not stop this direct call, so the model itself has to refuse
    // it.
    view.model().confirm(); // no run without the acceptance
    drain();
    EXPECT_EQ(host.swapJobs.load(), 0);

    Button* accept = button(view, "I Accept an Unread Transaction");
    ASSERT_TRUE(accept);
    QTest::mouseClick(accept, Qt::LeftButton);
    drain();
    EXPECT_FALSE(button(view, "I Accept an Unread Transaction"));
    ASSERT_TRUE(view.confirmButton()->isEnabled());
    QTest::mouseClick(view.confirmButton(), Qt::LeftButton);
    drain();
    ASSERT_TRUE(ran);
    // The run receives both the acceptance and the review it applies to, so the engine can tell an
    // accepted unread call from one that was never put to the user.
    EXPECT_TRUE(ran->unreadCallAccepted);
    EXPECT_TRUE(ran->review && ran->review->callUnread);
}

TEST_F(SwapAfterConfirm, AFailedReviewSignsNothingAndCanBeAskedAgain)
{
    host.reviewError = "deBridge named a contract that this wallet does not swap through on chain 1; nothing was signed.";
    host.currentState = {{SwapHost::executionKey(), QVariant::fromValue(execution(false))}};
    SwapConfirmView view(new SwapConfirmModel(host));
    drain();
    EXPECT_TRUE(shows(view, QString::fromStdString(host.reviewError)));
    EXPECT_FALSE(shows(view, "Network Fee"));
    ASSERT_TRUE(view.confirmButton());
    // The confirm button changes its role after a failed review: a press asks for a new review and
    // does not start the swap.
    EXPECT_EQ(view.confirmButton()->text(), "Try Again");
    host.reviewError.clear();
    // The second review describes a token swap. 1500000000000000000 units at 18 decimals are 1.5
    // LINK, the spender equals the target and so reads as "the contract above", and a value of 0
    // leaves the "Sends" row out.
    host.reviewAnswer.spender = host.reviewAnswer.target;
    host.reviewAnswer.approvalUnits = "1500000000000000000";
    host.reviewAnswer.valueUnits = "0";
    QTest::mouseClick(view.confirmButton(), Qt::LeftButton);
    drain();
    EXPECT_EQ(host.reviewJobs.load(), 2);
    // The press that repeated the review must not also count as the confirmation; the user has to
    // press again.
    EXPECT_EQ(host.swapJobs.load(), 0);
    EXPECT_TRUE(shows(view, "Exactly 1.5 LINK, to the contract above"));
    EXPECT_FALSE(shows(view, "Sends"));
    EXPECT_EQ(view.confirmButton()->text(), "Confirm Swap");
    EXPECT_TRUE(view.model().error().isEmpty());
}

TEST_F(SwapAfterConfirm, ARunLeftBeforeItEndedIsHandedOnWhenTheConfirmationIsOpenedAgain)
{
    const SwapHandoff e = execution(true);
    host.currentState = {{SwapHost::executionKey(), QVariant::fromValue(e)}};
    // Only the engine call is held. The review has its own gate, which is open, so the drain() in
    // the block below can finish.
    host.executeGate.close();
    {
        SwapConfirmView view(new SwapConfirmModel(host));
        drain();
        QTest::mouseClick(view.confirmButton(), Qt::LeftButton);
        EXPECT_TRUE(view.model().executing());
    }
    host.executeGate.open();
    drain();
    // Nobody was on the screen when it ended: nothing navigated, and the outcome waits.
    EXPECT_TRUE(host.replaced.empty());
    // The registry keeps the finished run and its outcome after the screen that started it is
    // gone.
    ASSERT_TRUE(SwapRun::find(e.executionId)->submitted());

    // currentState has not changed, so this model finds the same run and makes the hand-over that
    // no screen was there to make.
    SwapConfirmView back(new SwapConfirmModel(host));
    drain();
    EXPECT_EQ(host.replaced, (std::vector<QString>{"/swap/processing"}));
    EXPECT_EQ(host.lastState.value(SwapHost::submittedKey()).value<SwapSubmitted>().hash, "0xfeed");
    // Once handed on it is not handed on again; the swap stays one press away.
    SwapConfirmView later(new SwapConfirmModel(host));
    drain();
    EXPECT_EQ(host.replaced.size(), 1u);
    EXPECT_TRUE(button(later, "View Swap"));
    EXPECT_EQ(host.engineCalls.load(), 1);
    // Both reopened confirmations took their content from the existing run, so the first screen's
    // review stays the only one.
    EXPECT_EQ(host.reviewJobs.load(), 1);
}
