// What happens after a swap is confirmed, without a window: the display steps and their timetable,
// the run's checks and engine parameters, the record saved before the caller hears of the swap,
// the status loops against the stand-in's status routes on a manual clock, the outcome of what they
// learnt, the fee rows and the explorer links.
#include <gtest/gtest.h>

#include <deque>

#include "Encoding/JS.hpp"
#include "KeySigner.hpp"
#include "Settings/BundleFile.hpp"
#include "Swap/SwapOutcome.hpp"
#include "Swap/SwapRunner.hpp"
#include "Swap/SwapSteps.hpp"
#include "Swap/SwapStatusPoller.hpp"
#include "SwapRig.hpp"
#include "Wallet/TransactionStore.hpp"

using namespace kovra;
using namespace kovra::test;
using std::chrono::milliseconds;

namespace {

WUlvarQuote quoteWithId(const std::string& id)
{
    WUlvarQuote quote;
    quote.quoteId = id;
    return quote;
}

const std::string kWallet = "0x71C7656EC7ab88b098defB751B7401B5f6d8976F";

// A complete, reviewed hand-off that passes the runner's checks, so a test spoils just the part it
// is about. With nativeSource false the source becomes a token with a contract address, which
// brings the approval into play.
SwapHandoff execution(bool nativeSource = true)
{
    SwapHandoff e;
    // The trailing zeros are deliberate: the saved and displayed amount must come out as 1520.25.
    e.quote.output = "1520.250000";
    e.source = {SwapNetwork{1, "", std::nullopt, "Ethereum", "", "ETH"},
                SwapToken{18, nativeSource, std::nullopt, "Ether", nativeSource ? "ETH" : "LINK",
                          nativeSource ? "" : "0x514910771af9ca656af840dff83e8264ecf986ca"}};
    e.dest = {SwapNetwork{56, "", std::nullopt, "BNB Chain", "", "BNB"},
              SwapToken{18, false, std::string("https://img.invalid/usdt.png"), "Tether", "USDT",
                        "0x55d398326f99059ff775485246999027b3197955"}};
    e.swapType = SwapType::debridgeCrossChain;
    e.tokenAmount = "1.5";
    e.walletAddress = kWallet;
    e.executionId = "7f1d0c1e-0000-4000-8000-000000000001";
    // Without a review the run is refused, so the default carries one.
    e.review = SwapReview{1, "0x663DC15D3C1aC63ff12E45Ab68FeA3F0a883C251", "", "", "", "1500000000000000000", "420000000000000", ""};
    return e;
}

// An account as the engine names it: without its key.
AccountInfo account(const std::string& address)
{
    AccountInfo a;
    a.publicKey = address;
    a.type = "EVM";
    return a;
}

// An engine of the test's own that logs what it was asked, in order.
struct ScriptedEngine {
    // The same address as kWallet in small letters. The run accepts it, so the account check must
    // ignore letter case.
    std::optional<AccountInfo> signer = account("0x71c7656ec7ab88b098defb751b7401b5f6d8976f");
    SwapExecution::Result result = [] {
        SwapExecution::Result r;
        r.hash = "0xabc";
        r.swapType = SwapType::debridgeCrossChain;
        r.orderId = "0xorder";
        return r;
    }();
    // One word per engine call, in the order made. Tests compare the whole list, which catches an
    // extra call as well as a missing one.
    std::vector<std::string> calls;
    std::optional<SwapExecution::Params> seen;
    std::vector<SwapHistory::SubmittedSwap> saved;
    // Kept apart from seen, so that the parameters of a review and of a run can be compared after
    // both have happened.
    std::optional<SwapExecution::Params> reviewedWith;
    // Shared, so a test can check that the run received this very signer and not an equal one.
    std::shared_ptr<const AccountSigner> runSigner = std::make_shared<WalletsSigner>(
        signerOf("0xac0974bec39a17e36ba4a6b4d238ff944bacb478cbed5efcae784d7bf4f2ff80"));

    // The functions are given by position: account, execute, save, review, then the signer. They
    // hold a pointer to this object, which must therefore outlive the engine it returns.
    SwapRunner::Engine engine()
    {
        return {[this](int64_t) {
                    calls.push_back("account");
                    return signer;
                },
                [this](const SwapExecution::Params& params) {
                    calls.push_back("execute");
                    seen = params;
                    return result;
                },
                [this](const SwapHistory::SubmittedSwap& record) {
                    calls.push_back("save");
                    saved.push_back(record);
                    return true;
                },
                [this](const SwapExecution::Params& params) {
                    calls.push_back("review");
                    reviewedWith = params;
                    return SwapReview{1, "0x663DC15D3C1aC63ff12E45Ab68FeA3F0a883C251", "", "", "", "0", "21000", ""};
                },
                runSigner};
    }
};

// Builds the submitted swap through the runner's own conversion, so polling and outcome tests
// start from what a real run hands back. Only the route and the ids vary; the amounts come from
// execution().
SwapSubmitted submitted(SwapType type, std::optional<std::string> orderId, std::optional<std::string> quoteId)
{
    SwapExecution::Result result;
    result.hash = "0xhash";
    result.swapType = type;
    result.orderId = std::move(orderId);
    result.quoteId = std::move(quoteId);
    return SwapRunner::submitted(execution(), result);
}

} // namespace

TEST(SwapRunSteps, LabelsStepsAndRawValues)
{
    const std::vector<std::pair<SwapStep, std::string>> labels{
        {SwapStep::idle, ""},
        {SwapStep::checkingAllowance, "Checking allowance..."},
        {SwapStep::approving, "Approving token..."},
        {SwapStep::fetchingTx, "Fetching transaction data..."},
        {SwapStep::signing, "Signing transaction..."},
        {SwapStep::broadcasting, "Broadcasting..."},
        {SwapStep::done, "Complete"},
        {SwapStep::error, "Failed"},
    };
    for (const auto& [step, label] : labels) {
        EXPECT_EQ(SwapSteps::label(step), label);
        // The raw value has to lead back to the same step, or a stored step could not be restored.
        EXPECT_EQ(SwapSteps::fromRaw(SwapSteps::rawValue(step)), step);
    }
    EXPECT_EQ(SwapSteps::rawValue(SwapStep::fetchingTx), "fetchingTx");
    // Raw values are matched exactly: a capital letter or an empty string gives no step.
    EXPECT_FALSE(SwapSteps::fromRaw("FetchingTx"));
    EXPECT_FALSE(SwapSteps::fromRaw(""));
    // The five working steps in display order. Idle, done and error are states of the whole run
    // and get no row.
    EXPECT_EQ(SwapSteps::steps(), (std::vector<SwapStep>{SwapStep::checkingAllowance, SwapStep::approving,
                                                         SwapStep::fetchingTx, SwapStep::signing, SwapStep::broadcasting}));
}

TEST(SwapRunSteps, ANativeCoinSkipsTheApprovalOnTheTimetable)
{
    using T = SwapSteps::Timer;
    // The first step is missing because the run already stands on it. Without an approval to wait
    // for, fetching comes at 300 ms instead of 2000; signing and broadcasting keep the same times
    // in both tables.
    EXPECT_EQ(SwapSteps::timetable(true), (std::vector<T>{{SwapStep::fetchingTx, milliseconds(300)},
                                                          {SwapStep::signing, milliseconds(3500)},
                                                          {SwapStep::broadcasting, milliseconds(5000)}}));
    EXPECT_EQ(SwapSteps::timetable(false), (std::vector<T>{{SwapStep::approving, milliseconds(500)},
                                                           {SwapStep::fetchingTx, milliseconds(2000)},
                                                           {SwapStep::signing, milliseconds(3500)},
                                                           {SwapStep::broadcasting, milliseconds(5000)}}));
}

TEST(SwapRunSteps, RowsAreDoneBeforeTheCurrentStepAndNoneAtIdleOrError)
{
    using S = SwapSteps::RowState;
    // One letter per state keeps each expected row list readable as a picture of the progress
    // display.
    const S d = S::done, a = S::active, p = S::pending;
    // A native coin has four rows, a token five. Signing a native swap is the third row, so two
    // are done, one is active and one is pending.
    struct Row {
        SwapStep current;
        bool native;
        std::vector<S> states;
    } rows[] = {
        {SwapStep::checkingAllowance, false, {a, p, p, p, p}},
        {SwapStep::approving, false, {d, a, p, p, p}},
        {SwapStep::signing, true, {d, d, a, p}},
        {SwapStep::broadcasting, false, {d, d, d, d, a}},
        {SwapStep::done, true, {d, d, d, d}},
        {SwapStep::idle, false, {p, p, p, p, p}},
        {SwapStep::error, true, {p, p, p, p}},
    };
    for (const Row& row : rows) {
        std::vector<S> states;
        for (const auto& shown : SwapSteps::rows(row.current, row.native)) {
            // The approval row must be absent for a native coin, not just shown as done.
            EXPECT_FALSE(row.native && shown.step == SwapStep::approving);
            states.push_back(shown.state);
        }
        EXPECT_EQ(states, row.states) << SwapSteps::rawValue(row.current) << " native " << row.native;
    }
}

TEST(SwapRunSteps, AFailedRunMarksTheStepItFailedAt)
{
    using S = SwapSteps::RowState;
    const S d = S::done, f = S::failed, p = S::pending;
    // Steps before the failed one stay done and later ones stay pending, so the user sees how far
    // the run came. For a native coin fetchingTx is the second row, hence one done row before the
    // failure.
    struct Row {
        SwapStep failedAt;
        bool native;
        std::vector<S> states;
        std::string line;
    } rows[] = {
        {SwapStep::approving, false, {d, f, p, p, p}, "The swap failed while approving the token."},
        {SwapStep::fetchingTx, true, {d, f, p, p}, "The swap failed while getting its transaction from the bridge."},
        {SwapStep::broadcasting, false, {d, d, d, d, f}, "The swap failed while sending its transaction."},
    };
    for (const Row& row : rows) {
        std::vector<S> states;
        // The third argument names the failed step; the earlier test passes none, and there an
        // error leaves the rows pending.
        for (const auto& shown : SwapSteps::rows(SwapStep::error, row.native, row.failedAt)) states.push_back(shown.state);
        EXPECT_EQ(states, row.states) << SwapSteps::rawValue(row.failedAt);
        EXPECT_EQ(SwapSteps::failureLine(row.failedAt), row.line);
    }
    // Only a failed run marks a step.
    EXPECT_EQ(SwapSteps::rows(SwapStep::signing, true, SwapStep::approving), SwapSteps::rows(SwapStep::signing, true));
    // A step at which nothing can fail has no sentence.
    EXPECT_EQ(SwapSteps::failureLine(SwapStep::done), "");
}

TEST(SwapRunExecute, EstimatesAreAbsentWhenZeroOrEmptyAndTheQuotedFiguresTravel)
{
    SwapHandoff e = execution();
    // The quote holds only a displayed output here, so each figure left at zero or empty must
    // arrive as absent. Passing a zero on would look like a real estimate of nothing.
    SwapExecution::Params bare = SwapRunner::params(e, nullptr);
    EXPECT_FALSE(bare.estimatedOutputWei);
    EXPECT_FALSE(bare.estimatedOutputUsd);
    EXPECT_FALSE(bare.protocolFeeUsd);
    EXPECT_FALSE(bare.gasEstimateUsd);
    EXPECT_FALSE(bare.payAmountWei);
    EXPECT_FALSE(bare.nativeValueWei);
    EXPECT_FALSE(bare.wulvarQuote);
    // The default slippage when the hand-off does not set one.
    EXPECT_EQ(bare.slippage, 1.0);
    EXPECT_FALSE(bare.rpc);

    // Each figure gets a value of its own, so two fields swapped on the way would show.
    e.quote.debridgeEstOutputWei = "1520250000000000000000";
    e.quote.debridgeEstOutputUsd = 1520.1;
    e.quote.debridgeProtocolFeeUsd = 0.4;
    e.quote.debridgeGasEstUsd = 1.2;
    e.quote.payAmountWei = "1500000000000000000";
    e.quote.nativeValueWei = "1000000000000000";
    e.quote.wulvar = quoteWithId("q-1");
    const SwapExecution::Params full = SwapRunner::params(e, nullptr);
    EXPECT_EQ(full.fromChainId, 1);
    EXPECT_EQ(full.toChainId, 56);
    EXPECT_EQ(full.fromAmount, "1.5");
    EXPECT_EQ(full.wallet, kWallet);
    EXPECT_EQ(full.estimatedOutputWei, "1520250000000000000000");
    EXPECT_EQ(full.estimatedOutputUsd, 1520.1);
    EXPECT_EQ(full.protocolFeeUsd, 0.4);
    EXPECT_EQ(full.gasEstimateUsd, 1.2);
    EXPECT_EQ(full.payAmountWei, "1500000000000000000");
    EXPECT_EQ(full.nativeValueWei, "1000000000000000");
    // Stops the test before the next line reads through an empty optional.
    ASSERT_TRUE(full.wulvarQuote);
    EXPECT_EQ(full.wulvarQuote->quoteId, "q-1");

    // The Pyrin route's pool output is the minimum's base when deBridge gave none.
    SwapHandoff pyrin = execution();
    // debridgeEstOutputWei is still empty in this hand-off, which is the condition for the pool's
    // figure to be used.
    pyrin.quote.outputUnits = "998000000000000000";
    EXPECT_EQ(SwapRunner::params(pyrin, nullptr).estimatedOutputWei, "998000000000000000");
}

TEST(SwapRunExecute, RefusalsComeBeforeTheEngineIsCalled)
{
    struct Row {
        std::string name;
        std::function<void(SwapHandoff&, ScriptedEngine&)> change;
        std::string_view message;
        // The calls expected before the refusal. The missing quote is found before the account is
        // looked up, and the missing review after it, so the lists differ.
        std::vector<std::string> calls;
    } rows[] = {
        {"no quote", [](SwapHandoff& e, ScriptedEngine&) { e.quote.output.clear(); }, SwapRunner::missingQuote, {}},
        {"no account", [](SwapHandoff&, ScriptedEngine& s) { s.signer.reset(); }, SwapRunner::noAccount, {"account"}},
        {"another account",
         [](SwapHandoff&, ScriptedEngine& s) { s.signer = account("0x2B5AD5c4795c026514f8317c7a215E218DcCD6cF"); },
         SwapRunner::accountChanged,
         {"account"}},
        // Nothing is signed that the user has not seen the engine's review of.
        {"not reviewed", [](SwapHandoff& e, ScriptedEngine&) { e.review.reset(); }, SwapReviewRules::notReviewed, {"account"}},
    };
    for (const Row& row : rows) {
        SwapHandoff e = execution();
        ScriptedEngine scripted;
        row.change(e, scripted);
        // Caught by hand because the message matters here; EXPECT_THROW would check the type
        // alone.
        try {
            SwapRunner::execute(e, scripted.engine());
            ADD_FAILURE() << row.name << ": no error";
        } catch (const SwapError& error) {
            EXPECT_EQ(error.what(), row.message) << row.name;
        }
        // No list contains execute, so a refused swap never reaches the engine that signs it.
        EXPECT_EQ(scripted.calls, row.calls) << row.name;
        EXPECT_TRUE(scripted.saved.empty()) << row.name;
        // The review asks the same account checks first, and never holds a signer.
        if (row.name == "not reviewed") continue;
        ScriptedEngine reviewing;
        // Applied again because a change may belong to the engine, and this engine is new. On the
        // hand-off the second application has no further effect.
        row.change(e, reviewing);
        EXPECT_THROW(SwapRunner::review(e, reviewing.engine()), SwapError) << row.name;
        // The same call list as for the run shows that the review was refused by the same checks,
        // before the engine was asked for it.
        EXPECT_EQ(reviewing.calls, row.calls) << row.name;
    }
}

TEST(SwapRunExecute, TheReviewIsAskedWithoutASignerAndTheRunCarriesWhatWasShown)
{
    ScriptedEngine scripted;
    SwapHandoff e = execution();
    // A review is asked for when there is none yet, so this is the state in which the real call
    // happens.
    e.review.reset();
    const SwapReview review = SwapRunner::review(e, scripted.engine());
    EXPECT_EQ(scripted.calls, (std::vector<std::string>{"account", "review"}));
    ASSERT_TRUE(scripted.reviewedWith);
    // Preparing a review needs only the address; leaving the signer out means that nothing can be
    // signed at this stage.
    EXPECT_FALSE(scripted.reviewedWith->signer);
    EXPECT_EQ(scripted.reviewedWith->wallet, kWallet);
    EXPECT_FALSE(scripted.reviewedWith->reviewed);

    e.review = review;
    SwapRunner::execute(e, scripted.engine());
    ASSERT_TRUE(scripted.seen);
    // The review shown to the user travels with the run, which gives the engine something to hold
    // the transaction against.
    EXPECT_EQ(scripted.seen->reviewed, review);
    // The run names its account by address and signs through the engine's signer.
    EXPECT_EQ(scripted.seen->wallet, kWallet);
    // Compares pointers, so it has to be the engine's own signer.
    EXPECT_EQ(scripted.seen->signer, scripted.runSigner);
}

TEST(SwapRunExecute, TheSwapIsRecordedBeforeItIsHandedBackAndAPendingOneStaysPending)
{
    ScriptedEngine scripted;
    scripted.result.pending = true;
    scripted.result.notice = "still on its way";
    const SwapSubmitted s = SwapRunner::execute(execution(), scripted.engine());
    // Save comes last but before execute returns, so a caller that learns the hash can already
    // find the record.
    EXPECT_EQ(scripted.calls, (std::vector<std::string>{"account", "execute", "save"}));
    ASSERT_EQ(scripted.saved.size(), 1u);
    const SwapHistory::SubmittedSwap& record = scripted.saved[0];
    EXPECT_EQ(record.hash, "0xabc");
    EXPECT_EQ(record.orderId, "0xorder");
    // Amounts as the wallet shows them everywhere: exact, without the quote's trailing zeros.
    EXPECT_EQ(record.toAmount, "1520.25");
    EXPECT_EQ(s.toAmount, "1520.25");
    EXPECT_EQ(record.wallet, kWallet);
    EXPECT_TRUE(record.pending);
    EXPECT_EQ(s.hash, "0xabc");
    EXPECT_TRUE(s.pending);
    EXPECT_EQ(s.notice, "still on its way");
    EXPECT_EQ(s.toLogoURI, "https://img.invalid/usdt.png");
    // The network rebuilt from the submitted swap is named BNB, not BNB Chain as in the hand-off,
    // so code that needs the long name cannot get it from here.
    EXPECT_EQ(s.toNetwork().name, "BNB");
    EXPECT_EQ(s.fromToken().decimals, 18);
    // Nothing has been delivered at this point; the destination hash is learnt later by polling.
    EXPECT_FALSE(s.fulfilledTxHash);

    // An engine error leaves nothing recorded.
    ScriptedEngine failing;
    auto engine = failing.engine();
    // Only execute is replaced, so the account check and the save log still belong to the scripted
    // engine.
    engine.execute = [](const SwapExecution::Params&) -> SwapExecution::Result { throw SwapError("Swap refused"); };
    EXPECT_THROW(SwapRunner::execute(execution(), engine), SwapError);
    EXPECT_TRUE(failing.saved.empty());

    // A swap mined and reverted is recorded as failed, with the gas it paid, and the run fails.
    ScriptedEngine reverting;
    auto reverts = reverting.engine();
    reverts.execute = [](const SwapExecution::Params&) -> SwapExecution::Result {
        // The exception carries the hash and the fee paid, because a reverted transaction is on
        // the chain and has cost gas. The runner needs both to write the record.
        throw SwapReverted("transaction execution reverted", "0xreverted", std::string("21000000000000"));
    };
    // The error still reaches the caller after the record is saved, so a revert is never taken for
    // success.
    EXPECT_THROW(SwapRunner::execute(execution(), reverts), SwapReverted);
    ASSERT_EQ(reverting.saved.size(), 1u);
    EXPECT_EQ(reverting.saved[0].hash, "0xreverted");
    EXPECT_EQ(reverting.saved[0].revertedFee, "21000000000000");
    // The fee is paid in the source chain's own coin, so the record needs that symbol even when a
    // token was sold.
    EXPECT_EQ(reverting.saved[0].coinSymbol, execution().source.network.symbol);
    SwapRig rig;
    // Puts the runner's record through the real history, to see that the failure survives storage.
    ASSERT_TRUE(rig.swap->history().saveSwapTransaction(reverting.saved[0]));
    const Json stored = TransactionStore(rig.store.stack.storage).all().at(0);
    EXPECT_EQ(stored.find("txStatus")->dump(), "\"failed\"");
    EXPECT_EQ(stored.find("fee")->dump(), "\"21000000000000\"");
    // Gives the fee its scale: 21000000000000 units at 18 decimals are 0.000021 of the coin.
    EXPECT_EQ(stored.find("feeDecimals")->dump(), "18");
}

TEST(SwapRunExecute, APendingSameChainSwapIsStoredPendingThroughTheEngine)
{
    SwapRig rig;
    SwapHistory::SubmittedSwap record;
    record.hash = "0xpending";
    // A same-chain swap has no order to follow, so only the pending flag separates the two records
    // saved here.
    record.swapType = SwapType::debridgeSameChain;
    record.wallet = kWallet;
    record.pending = true;
    ASSERT_TRUE(rig.swap->history().saveSwapTransaction(record));
    // The same record is reused under a new hash, which makes it a second entry and not an update
    // of the first.
    record.hash = "0xmined";
    record.pending = false;
    ASSERT_TRUE(rig.swap->history().saveSwapTransaction(record));
    const JsonArray history = rig.swap->history().localHistory(kWallet);
    ASSERT_EQ(history.size(), 2u);
    // Looked up by hash, so the test does not depend on the order of the history.
    std::map<std::string, std::string> status;
    // The history's status: 0 pending, 1 confirmed.
    for (const Json& item : history) status[JS::string(item.find("TxHash"))] = item.find("Status")->dump();
    EXPECT_EQ(status["0xpending"], "0");
    EXPECT_EQ(status["0xmined"], "1");
}

namespace {

// A status route of the stand-in that answers from a script: "" fails (503), anything else is the
// body; past the script the stand-in's own route answers.
struct ScriptedStatus {
    std::deque<std::string> script;
    int asked = 0;

    // The handler refers to this object, so the script must live as long as the server may be
    // asked.
    void mount(FakeServer& server, const std::string& path)
    {
        server.on("GET", path, [this](const httplib::Request&, httplib::Response& response) {
            ++asked;
            // An exhausted script reads as an empty string, so further requests get status 503,
            // just like a scripted failure.
            const std::string body = script.empty() ? std::string() : script.front();
            if (!script.empty()) script.pop_front();
            if (body.empty()) response.status = 503;
            else response.set_content(body, "application/json");
        });
    }
};

struct PollRig : SwapRig {
    StandinServer debridge{state, "debridge"};
    std::shared_ptr<SwapService> engine =
        std::make_shared<SwapService>(SwapEndpoints{maker.url(), {}, debridge.url()}, store.stack.storage, session, clock);
    std::vector<SwapPollState> published;

    // Runs the loop to its end on the calling thread and returns the last state published, or a
    // default one when nothing was. The list is cleared first, so a second call on the same rig
    // starts fresh.
    SwapPollState follow(const SwapSubmitted& s)
    {
        published.clear();
        // The loop waits on the rig's manual clock, so a test can measure the waiting exactly by
        // comparing times before and after.
        SwapStatusPoller::follow(s, SwapStatusPoller::sources(*engine), clock,
                                 [this](const SwapPollState& seen) { published.push_back(seen); });
        return published.empty() ? SwapPollState() : published.back();
    }
};

const std::string kWUlvarPath = "/api/v2/wulvar-swap/ulvar_getSwapStatus";
const std::string kOrderPath = "/dln/order/0xorder/status";

// The extra text goes in just before the closing brace, so it must start with a comma, as in
// ,"dstChainTxHash":"0xdst".
std::string order(const std::string& status, const std::string& extra = "")
{
    return R"({"orderId":"0xorder","status":")" + status + "\"" + extra + "}";
}

} // namespace

TEST(SwapStatusPolling, ADeliveredOrderEndsInAnyLetterCase)
{
    for (const std::string status : {"Fulfilled", "FULFILLED", "fulfilled", "SentUnlock", "ClaimedUnlock"}) {
        PollRig rig;
        // One undecided answer comes first, to prove that the loop goes on and then stops at the
        // final status.
        ScriptedStatus route{{order("Created"), order(status, R"(,"dstChainTxHash":"0xdst")")}};
        route.mount(rig.debridge, kOrderPath);
        const auto start = rig.clock.monotonic();
        const SwapPollState state = rig.follow(submitted(SwapType::debridgeCrossChain, "0xorder", std::nullopt));
        EXPECT_EQ(state.debridgeStep, "delivered") << status;
        EXPECT_EQ(state.fulfilledTxHash, "0xdst") << status;
        EXPECT_EQ(route.asked, 2) << status;
        // Two requests with a single 5-second wait between them: the first is made at once, and
        // nothing is waited for after the final answer.
        EXPECT_EQ(rig.clock.monotonic() - start, std::chrono::seconds(5)) << status;
    }
    // Without a destination hash (or with an empty one) it is delivered all the same.
    PollRig rig;
    ScriptedStatus route{{order("Fulfilled", R"(,"dstChainTxHash":"")")}};
    route.mount(rig.debridge, kOrderPath);
    const SwapPollState state = rig.follow(submitted(SwapType::debridgeCrossChain, "0xorder", std::nullopt));
    EXPECT_EQ(state.debridgeStep, "delivered");
    // An empty hash is treated as none, so no link is built from it.
    EXPECT_FALSE(state.fulfilledTxHash);
}

TEST(SwapStatusPolling, FailuresInARowEndTheLoopOnlyAtTheFifth)
{
    // The counts follow from the limit of five failures in a row. In the first row 4 failures, an
    // answer, 4 failures and the delivery make 10 requests, and the answer in the middle has set
    // the count back to zero. In the last row the array counts as an answer, then one unreadable
    // body and four 503s make five failures, 6 requests in all.
    struct Row {
        std::string name;
        std::deque<std::string> script;
        int asked;
        std::string step;
        std::optional<std::string> error;
        // True when the loop ended for lack of answers. This is kept apart from an error, because
        // the swap may well have gone through.
        bool gaveUp;
    } rows[] = {
        {"four, an answer, four, then delivered",
         {"", "", "", "", order("Created"), "", "", "", "", order("Fulfilled")},
         10,
         "delivered",
         std::nullopt,
         false},
        // Giving up decides nothing: the order is still being checked, never failed.
        {"four, an unknown status, five", {"", "", "", "", order("Strange"), "", "", "", "", ""}, 10, "submitted",
         std::nullopt, true},
        {"cancelled", {order("OrderCancelled")}, 1, "cancelled", std::string(SwapStatusPoller::cancelled), false},
        // A body that is no object reads as an empty answer; one that is no JSON fails.
        {"hostile bodies", {"[1,2]", "not json", "", "", "", ""}, 6, "submitted", std::nullopt, true},
    };
    for (Row& row : rows) {
        PollRig rig;
        ScriptedStatus route{row.script};
        route.mount(rig.debridge, kOrderPath);
        const SwapPollState state = rig.follow(submitted(SwapType::debridgeCrossChain, "0xorder", std::nullopt));
        EXPECT_EQ(route.asked, row.asked) << row.name;
        EXPECT_EQ(state.debridgeStep, row.step) << row.name;
        EXPECT_EQ(state.debridgeError, row.error) << row.name;
        EXPECT_EQ(state.gaveUp, row.gaveUp) << row.name;
        // Giving up and failing must exclude each other, or the user would be told that a swap
        // failed when nobody knows.
        EXPECT_FALSE(state.debridgeFailed() && row.gaveUp) << row.name;
    }
}

TEST(SwapStatusPolling, DeadlinesOf900And600Seconds)
{
    // An order that stays unknown is asked every 5 s for 600 s, then left as it was.
    PollRig rig;
    // Pending is a status the loop does not treat as final, so only the deadline can end it.
    rig.debridge.reply("GET", kOrderPath, 200, order("Pending"));
    const auto start = rig.clock.monotonic();
    const SwapPollState state = rig.follow(submitted(SwapType::debridgeCrossChain, "0xorder", std::nullopt));
    // 600 seconds at one request every 5 seconds: the first at 0 and the last at 595 make 120.
    EXPECT_EQ(requestsTo(rig.debridge, kOrderPath), 120);
    EXPECT_EQ(rig.clock.monotonic() - start, std::chrono::seconds(600));
    EXPECT_EQ(state.debridgeStep, "submitted");
    EXPECT_FALSE(state.debridgeError);

    // A WUlvar swap is asked every 8 s for 900 s; "success" in lower case is not final.
    PollRig wulvar;
    // Also shows that final texts are matched exactly on this route, whereas deBridge's are taken
    // in any letter case.
    wulvar.maker.reply("GET", kWUlvarPath, 200, envelope(R"({"swapStatus":"success","swapProvider":"bsc_direct"})"));
    const auto begun = wulvar.clock.monotonic();
    const SwapPollState last = wulvar.follow(submitted(SwapType::wulvarSwap, std::nullopt, "q-1"));
    // Requests go out at 0, 8, 16 and so on up to 896, which is still inside the 900 seconds. That
    // makes 113, and the wait after the last one ends at 904.
    EXPECT_EQ(requestsTo(wulvar.maker, kWUlvarPath), 113);
    EXPECT_EQ(wulvar.clock.monotonic() - begun, std::chrono::seconds(904));
    // The last text received is kept even though it settles nothing, so it can still be shown.
    EXPECT_EQ(last.wulvarStatus, "success");
    EXPECT_EQ(last.swapProvider, "bsc_direct");
}

TEST(SwapStatusPolling, WUlvarAnswersKeepWhatTheyDoNotRepeat)
{
    PollRig rig;
    // The second answer has no status, an empty hash and a number for the reason, and none of
    // these may wipe out what the first one gave. The third reports SUCCESS inside an envelope
    // marked as an error, so it must not end the loop.
    ScriptedStatus route{{envelope(R"({"swapStatus":"PENDING","swapProvider":"bsc_direct","payoutTxHash":"0xpay","reason":"queued"})"),
                          envelope(R"({"payoutTxHash":"","reason":7})"),
                          R"({"status":"error","data":{"swapStatus":"SUCCESS"}})",
                          envelope(R"({"swapStatus":"WULVAR_DELIVERED"})")}};
    route.mount(rig.maker, kWUlvarPath);
    const SwapPollState state = rig.follow(submitted(SwapType::wulvarSwap, "0xorder", std::nullopt));
    EXPECT_EQ(route.asked, 4);
    ASSERT_GE(rig.published.size(), 2u);
    // The status is the exception to keeping old values: an answer without one clears PENDING,
    // while the provider stays.
    EXPECT_EQ(rig.published[1].wulvarStatus, std::nullopt);
    EXPECT_EQ(rig.published[1].swapProvider, "bsc_direct");
    EXPECT_EQ(state.wulvarStatus, "WULVAR_DELIVERED");
    EXPECT_EQ(state.payoutTxHash, "0xpay");
    EXPECT_EQ(state.reason, "queued");
    // Asked by the order id when there is no quote id.
    EXPECT_NE(rig.maker.requests().back().target.find("orderId=0xorder"), std::string::npos);

    // Five failures give up without an outcome: no "FAILED", the swap is still being checked.
    PollRig failing;
    failing.maker.reply("GET", kWUlvarPath, 500, "");
    const SwapSubmitted unanswered = submitted(SwapType::wulvarSwap, std::nullopt, "q-2");
    const SwapPollState gaveUp = failing.follow(unanswered);
    // The limit of five failures in a row holds on this route too; with status 500 each time it is
    // reached at once.
    EXPECT_EQ(requestsTo(failing.maker, kWUlvarPath), 5);
    EXPECT_EQ(gaveUp.wulvarStatus, std::nullopt);
    EXPECT_EQ(gaveUp.reason, std::nullopt);
    EXPECT_TRUE(gaveUp.gaveUp);
    // All three questions are asked because they have to agree: not failed, not complete, and
    // therefore still checking.
    EXPECT_FALSE(SwapOutcome::failed(unanswered, gaveUp));
    EXPECT_FALSE(SwapOutcome::complete(unanswered, gaveUp));
    EXPECT_TRUE(SwapOutcome::stillChecking(unanswered, gaveUp));

    // An empty quote id is none: the order id is asked, never an empty id.
    PollRig emptyQuote;
    emptyQuote.maker.reply("GET", kWUlvarPath, 200, envelope(R"({"swapStatus":"WULVAR_DELIVERED"})"));
    emptyQuote.follow(submitted(SwapType::wulvarSwap, "o-7", ""));
    // A final answer to the first request ends the loop, which leaves one request whose address
    // can be examined.
    ASSERT_EQ(requestsTo(emptyQuote.maker, kWUlvarPath), 1);
    const std::string target = emptyQuote.maker.requests().back().target;
    EXPECT_NE(target.find("orderId=o-7"), std::string::npos) << target;
    // The parameter must be missing altogether, not sent with an empty value.
    EXPECT_EQ(target.find("quoteId"), std::string::npos) << target;
}

TEST(SwapStatusPolling, NothingToPollWithoutIds)
{
    using L = SwapStatusPoller::Loop;
    // The route picks the loop and an id makes it possible. WUlvar accepts either id, deBridge
    // needs the order id, and a same-chain swap is not polled even when it has a quote id. An
    // empty id counts as none.
    struct Row {
        SwapType type;
        std::optional<std::string> orderId, quoteId;
        L loop;
    } rows[] = {
        {SwapType::wulvarSwap, std::nullopt, "q", L::wulvar},
        {SwapType::wulvarSwap, "o", std::nullopt, L::wulvar},
        {SwapType::wulvarSwap, std::nullopt, std::nullopt, L::none},
        {SwapType::wulvarSwap, std::nullopt, "", L::none},
        {SwapType::debridgeCrossChain, "", std::nullopt, L::none},
        {SwapType::debridgeCrossChain, "o", std::nullopt, L::debridge},
        {SwapType::debridgeSameChain, std::nullopt, "q", L::none},
        {SwapType::debridgeSameChain, std::nullopt, std::nullopt, L::none},
    };
    for (const Row& row : rows)
        EXPECT_EQ(SwapStatusPoller::loopFor(submitted(row.type, row.orderId, row.quoteId)), row.loop)
            << rawValue(row.type) << row.orderId.value_or("-") << row.quoteId.value_or("-");
    PollRig rig;
    rig.follow(submitted(SwapType::debridgeSameChain, std::nullopt, std::nullopt));
    EXPECT_TRUE(rig.debridge.requests().empty());
    // With no loop to run the callback is never called, so a caller must not wait for a first
    // state.
    EXPECT_TRUE(rig.published.empty());
}

TEST(SwapStatusPolling, ACancelledLoopStopsBeforeItsNextRequest)
{
    PollRig rig;
    CancelToken token;
    int asked = 0;
    // The WUlvar source can be null because a deBridge swap never asks it.
    SwapStatusPoller::Sources sources{nullptr, [&](const std::string&) {
                                          // Cancels from inside the third request, whose answer is
                                          // still returned. The loop has to notice before it asks
                                          // a fourth time.
                                          if (++asked == 3) token.cancel();
                                          return std::optional<Json>(Json::objectOf({{"status", Json("Created")}}));
                                      }};
    // Makes the token the current one for this thread's work; follow takes no token as an
    // argument, so without the scope the cancel would not reach it.
    CancelScope scope(token);
    SwapStatusPoller::follow(submitted(SwapType::debridgeCrossChain, "0xorder", std::nullopt), sources, rig.clock,
                             [](const SwapPollState&) {});
    // The status never becomes final, so without the cancel the loop would have gone on to its
    // deadline.
    EXPECT_EQ(asked, 3);
}

TEST(SwapOutcome, FailedAndCompleteFollowTheRouteAndExactTexts)
{
    // Each route reads only its own field, which is why the last row, a WUlvar swap with the
    // deBridge step at delivered, is neither failed nor complete. Same-chain swaps are complete as
    // soon as they are submitted, unless they are pending.
    struct Row {
        SwapType type;
        std::optional<std::string> orderId, quoteId;
        std::string debridgeStep;
        std::optional<std::string> wulvarStatus;
        bool failed, complete;
    } rows[] = {
        {SwapType::debridgeSameChain, std::nullopt, std::nullopt, "submitted", std::nullopt, false, true},
        {SwapType::ulvarPyrinDex, std::nullopt, std::nullopt, "submitted", std::nullopt, false, true},
        // Delivered on another chain: without an id to follow nothing says it arrived.
        {SwapType::wulvarSwap, std::nullopt, std::nullopt, "submitted", std::nullopt, false, false},
        {SwapType::debridgeCrossChain, std::nullopt, std::nullopt, "submitted", std::nullopt, false, false},
        {SwapType::wulvarSwap, "", "", "submitted", std::nullopt, false, false},
        {SwapType::debridgeCrossChain, "o", std::nullopt, "submitted", std::nullopt, false, false},
        {SwapType::debridgeCrossChain, "o", std::nullopt, "delivered", std::nullopt, false, true},
        {SwapType::debridgeCrossChain, "o", std::nullopt, "cancelled", std::nullopt, true, false},
        {SwapType::debridgeCrossChain, "o", std::nullopt, "error", std::nullopt, true, false},
        {SwapType::debridgeCrossChain, std::nullopt, "q", "submitted", std::nullopt, false, false},
        {SwapType::wulvarSwap, std::nullopt, "q", "submitted", "SUCCESS", false, true},
        {SwapType::wulvarSwap, std::nullopt, "q", "submitted", "WULVAR_DELIVERED", false, true},
        {SwapType::wulvarSwap, std::nullopt, "q", "submitted", "success", false, false},
        {SwapType::wulvarSwap, "o", "q", "submitted", "FAILED", true, false},
        {SwapType::wulvarSwap, "o", std::nullopt, "submitted", "WULVAR_DELIVERY_ERROR", true, false},
        {SwapType::wulvarSwap, "o", std::nullopt, "delivered", std::nullopt, false, false},
    };
    for (const Row& row : rows) {
        SwapPollState poll;
        poll.debridgeStep = row.debridgeStep;
        poll.wulvarStatus = row.wulvarStatus;
        // Pending (no receipt seen) without ids is never complete; with ids the poller decides.
        SwapSubmitted pending = submitted(row.type, row.orderId, row.quoteId);
        pending.pending = true;
        // A same-chain swap without ids is complete when mined but not while pending, since no
        // receipt has been seen and nobody else will report. With ids the expected value is the
        // same as in the row.
        EXPECT_EQ(SwapOutcome::complete(pending, poll), row.complete && (row.orderId.value_or("") != "" || row.quoteId.value_or("") != ""));
        const SwapSubmitted s = submitted(row.type, row.orderId, row.quoteId);
        EXPECT_EQ(SwapOutcome::failed(s, poll), row.failed) << rawValue(row.type) << " " << row.debridgeStep << " "
                                                            << row.wulvarStatus.value_or("-");
        EXPECT_EQ(SwapOutcome::complete(s, poll), row.complete) << rawValue(row.type) << " " << row.debridgeStep << " "
                                                                << row.wulvarStatus.value_or("-");
        // Neither outcome on a route with nothing to follow: still checking, by the later look-ups.
        const bool followed = row.orderId.value_or("") != "" || row.quoteId.value_or("") != "";
        const bool sameChain = row.type == SwapType::debridgeSameChain || row.type == SwapType::ulvarPyrinDex;
        // The state did not give up, so a swap with an id is not counted as still checking, even
        // where it is neither failed nor complete. Without an id only the cross-chain routes
        // remain open; a same-chain swap is already complete.
        EXPECT_EQ(SwapOutcome::stillChecking(s, poll), !followed && !sameChain) << rawValue(row.type);
    }
}

TEST(SwapOutcome, TheRecordIsSettledByOrderIdElseHashNeverTheQuoteId)
{
    // The quote id is not stored as a key of the record, so settling by it would find nothing and
    // leave the swap pending. The transaction hash is always there to fall back on.
    struct Row {
        std::optional<std::string> orderId, quoteId;
        std::string finishId;
    } rows[] = {
        {"0xorder", "q-1", "0xorder"},
        {std::nullopt, "q-1", "0xhash"},
        {std::nullopt, std::nullopt, "0xhash"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(SwapOutcome::finishId(submitted(SwapType::wulvarSwap, row.orderId, row.quoteId)), row.finishId);
    // A WUlvar swap with only a quote id no longer stays pending in the history.
    SwapRig rig;
    // No order id is set, which is the case of a WUlvar swap known only by its quote.
    SwapHistory::SubmittedSwap record;
    record.hash = "0xhash";
    record.swapType = SwapType::wulvarSwap;
    record.wallet = kWallet;
    ASSERT_TRUE(rig.swap->history().saveSwapTransaction(record));
    const SwapSubmitted quoteOnly = submitted(SwapType::wulvarSwap, std::nullopt, "q-1");
    // Confirming by the quote id must find no record; the next line does the same with the id that
    // works.
    EXPECT_FALSE(rig.swap->history().confirmSwapTransaction("q-1"));
    EXPECT_TRUE(rig.swap->history().confirmSwapTransaction(SwapOutcome::finishId(quoteOnly)));
    EXPECT_EQ(rig.swap->history().localHistory(kWallet)[0].find("Status")->dump(), "1");

    SwapPollState poll;
    poll.fulfilledTxHash = "0xdst";
    SwapSubmitted before = submitted(SwapType::debridgeCrossChain, "0xorder", std::nullopt);
    // A value left from earlier that the poll does not repeat. It must disappear, because the
    // finished swap takes its hashes from the poll alone.
    before.payoutTxHash = "0xstale";
    const SwapSubmitted after = SwapOutcome::finished(before, poll);
    EXPECT_EQ(after.fulfilledTxHash, "0xdst");
    EXPECT_FALSE(after.payoutTxHash);
}

TEST(SwapOutcome, FeeRows)
{
    using R = SwapOutcome::FeeRow;
    // Builds a WUlvar hand-off with the given details. The flat feeUsd is shown only when there
    // are no details at all; an empty map counts as details and gives a total of $0.00.
    auto wulvar = [](std::optional<std::map<std::string, double>> details, double feeUsd = 0) {
        SwapHandoff e = execution();
        e.swapType = SwapType::wulvarSwap;
        e.quote.wulvar = quoteWithId("q");
        e.quote.wulvar->feeDetails = std::move(details);
        e.quote.feeUsd = feeUsd;
        return e;
    };
    SwapHandoff debridge = execution();
    // The rows keep a fixed order: flat, gas, LP, total. A part that is zero or missing is left
    // out, but the total is always shown, even as $0.00.
    struct Row {
        std::string name;
        SwapHandoff e;
        std::vector<R> rows;
    } rows[] = {
        {"gas and total", wulvar(std::map<std::string, double>{{"gasCostInUsd", 0.42}, {"totalFeeInUsd", 1.05}}),
         {{"Gas Cost", "$0.42"}, {"Total Fee", "$1.05"}}},
        {"empty details", wulvar(std::map<std::string, double>{}), {{"Total Fee", "$0.00"}}},
        {"flat fee of 0", wulvar(std::map<std::string, double>{{"flatFeeInUsd", 0}, {"lpFeeUsd", 0.3}}),
         {{"LP Fee", "$0.30"}, {"Total Fee", "$0.00"}}},
        {"all three", wulvar(std::map<std::string, double>{{"flatFeeInUsd", 1}, {"gasCostInUsd", 2}, {"lpFeeUsd", 3}, {"totalFeeInUsd", 6}}),
         {{"Flat Fee", "$1.00"}, {"Gas Cost", "$2.00"}, {"LP Fee", "$3.00"}, {"Total Fee", "$6.00"}}},
        {"no details", wulvar(std::nullopt, 2.5), {{"Fee", "$2.50"}}},
        {"debridge without a fee", debridge, {}},
    };
    for (const Row& row : rows) EXPECT_EQ(SwapOutcome::feeRows(row.e), row.rows) << row.name;
    // Less than half a cent would round to $0.00 and look free, so it is shown as under a cent. A
    // fee of exactly zero gives no row, as the table's last case shows.
    debridge.quote.feeUsd = 0.004;
    EXPECT_EQ(SwapOutcome::feeRows(debridge), (std::vector<R>{{"Fee", "< $0.01"}}));
}

TEST(SwapOutcome, TheReviewShowsWhatIsPaidInFullAndTheFeeInTheChainsCoin)
{
    using R = SwapOutcome::ReviewRow;
    const std::string contract = "0x663DC15D3C1aC63ff12E45Ab68FeA3F0a883C251";
    const std::string deposit = "0x3f8C9e2B7a41D05c6E1b92F4a7D3c8E5b1A06d2F";
    const std::string link = "0x514910771af9ca656af840dff83e8264ecf986ca";
    // Route and kind of source decide the labels: a coin is sent, whereas a token is approved or
    // transferred. viaDebridge matters only for WUlvar, where the same deposit address is then
    // reached through the bridge's contract.
    auto kind = [](SwapType type, bool native, bool viaDebridge = false) {
        SwapHandoff e = execution(native);
        e.swapType = type;
        if (type == SwapType::wulvarSwap) {
            e.quote.wulvar = quoteWithId("q");
            e.quote.wulvar->useDeBridge = viaDebridge;
        }
        return e;
    };
    struct Row {
        std::string name;
        SwapHandoff e;
        // Filled by position: chain, contract called, recipient, spender, approved amount, coin
        // sent, network fee, approval fee. Amounts are whole units as text, and an empty string
        // means absent, which is why an empty fee reads as unable to estimate and not as zero.
        SwapReview review;
        // Coin amounts are shown in full, while fees are cut to six decimals: 420000000000000
        // units become ~0.000420. A fee of 1000 units would show as zero, so it reads <0.000001.
        // The 1.501 ETH sent is more than the 1.5 typed, because the row shows what actually
        // leaves the wallet.
        std::vector<R> rows;
    } rows[] = {
        {"a coin sold across chains",
         kind(SwapType::debridgeCrossChain, true),
         {1, contract, "", "", "", "1501000000000000000", "420000000000000", ""},
         {{"Network", "Ethereum", false},
          {"deBridge Contract", contract, true},
          {"Sends", "1.501 ETH", false},
          {"Network Fee", "~0.000420 ETH", false}}},
        {"a token approved for exactly the amount, the swap not yet estimable",
         kind(SwapType::debridgeSameChain, false),
         {1, contract, "", contract, "1500000000000000000", "0", "", "52000000000000"},
         {{"Network", "Ethereum", false},
          {"deBridge Contract", contract, true},
          {"Approval", "Exactly 1.5 LINK, to the contract above", false},
          {"Network Fee", "~0.000052 ETH for the approval; the swap's own fee is estimated once it is mined", false}}},
        {"a short allowance reset to 0 before the approval: both signatures are said",
         kind(SwapType::debridgeSameChain, false),
         [&] {
             SwapReview review{1, contract, "", contract, "1500000000000000000", "0", "", "52000000000000"};
             // The reset means a second signature for the approval, so the row has to mention it
             // before the user agrees.
             review.resetsApproval = true;
             return review;
         }(),
         {{"Network", "Ethereum", false},
          {"deBridge Contract", contract, true},
          {"Approval", "Exactly 1.5 LINK, after a reset to 0, to the contract above", false},
          {"Network Fee", "~0.000052 ETH for the approval; the swap's own fee is estimated once it is mined", false}}},
        {"an approval for another spender names it",
         kind(SwapType::ulvarPyrinDex, false),
         {1, contract, "", deposit, "1500000000000000000", "0", "1000", ""},
         {{"Network", "Ethereum", false},
          {"Pyrin Router", contract, true},
          {"Approval", "Exactly 1.5 LINK", false},
          {"Approval Spender", deposit, true},
          {"Network Fee", "<0.000001 ETH", false}}},
        {"a coin paid to the deposit address",
         kind(SwapType::wulvarSwap, true),
         {1, deposit, "", "", "", "1500000000000000000", "", ""},
         {{"Network", "Ethereum", false},
          {"Deposit Address", deposit, true},
          {"Sends", "1.5 ETH", false},
          {"Network Fee", "Unable to estimate", false}}},
        {"a token transferred to the deposit address",
         kind(SwapType::wulvarSwap, false),
         {1, link, deposit, "", "", "0", "21000", ""},
         {{"Network", "Ethereum", false},
          {"Token Contract", link, true},
          {"Deposit Address", deposit, true},
          {"Network Fee", "<0.000001 ETH", false}}},
        {"a bridge delivering to the deposit address",
         kind(SwapType::wulvarSwap, true, true),
         {1, contract, deposit, "", "", "1500000000000000000", "1000000000000000000", ""},
         {{"Network", "Ethereum", false},
          {"deBridge Contract", contract, true},
          {"Delivered To (Deposit Address)", deposit, true},
          {"Sends", "1.5 ETH", false},
          {"Network Fee", "~1.000000 ETH", false}}},
        {"an order read from its call data, delivering at least an amount on the destination chain",
         [&] {
             // The destination has to be known by name, symbol and decimals, because the review
             // holds only a chain number and whole units.
             SwapHandoff e = kind(SwapType::debridgeCrossChain, true);
             e.dest.network.chainId = 56;
             e.dest.network.name = "BNB Chain";
             e.dest.token.symbol = "USDT";
             e.dest.token.decimals = 18;
             return e;
         }(),
         [&] {
             SwapReview r{1, contract, "", "", "", "1501000000000000000", "420000000000000", ""};
             // The receiver equals the hand-off's wallet, which is what earns the label Your
             // Wallet.
             r.receiver = kWallet;
             r.receiverChainId = 56;
             // Scaled with the destination token's 18 decimals this is 2990.125. It is the least
             // the order accepts, not the quoted output.
             r.minimumOutputUnits = "2990125000000000000000";
             return r;
         }(),
         {{"Network", "Ethereum", false},
          {"deBridge Contract", contract, true},
          {"Delivered To (Your Wallet)", kWallet, true},
          {"Destination", "BNB Chain, chain 56", false},
          {"Receive at Least", "2990.125 USDT", false},
          {"Sends", "1.501 ETH", false},
          {"Network Fee", "~0.000420 ETH", false}}},
        {"a call Kovra could not read, and an unlimited approval",
         kind(SwapType::debridgeSameChain, false),
         [&] {
             // This is 2 to the power 256 less 1, the largest amount an approval can hold. It is
             // shown as Unlimited, since the number itself would tell the user nothing.
             SwapReview r{1, contract, "", contract, std::string("115792089237316195423570985008687907853269984665640564039457584007913129639935"),
                          "0", "52000000000000", ""};
             // Adds a row saying so, placed ahead of the approval, so an unreadable call is never
             // presented as an ordinary one.
             r.callUnread = true;
             return r;
         }(),
         {{"Network", "Ethereum", false},
          {"deBridge Contract", contract, true},
          {"What It Does", "Kovra could not read this transaction", false},
          {"Approval", "Unlimited LINK, to the contract above", false},
          {"Network Fee", "~0.000052 ETH", false}}},
    };
    for (const Row& row : rows) EXPECT_EQ(SwapOutcome::reviewRows(row.e, row.review), row.rows) << row.name;
}

TEST(SwapOutcome, LinksAreWebLinksWithTheHashAsOnePathSegment)
{
    // The hash comes from a service, so it is percent-encoded and cannot add path segments, a
    // query or a fragment. A missing slash is put in after the prefix, and a prefix that is no web
    // address gives no link, nor does an empty hash.
    struct Row {
        std::string prefix, hash, link;
    } rows[] = {
        {"https://etherscan.io/tx/", "0xabc", "https://etherscan.io/tx/0xabc"},
        {"https://etherscan.io/tx", "0xabc", "https://etherscan.io/tx/0xabc"},
        {"https://etherscan.io/tx/", "../../evil?x=1#y", "https://etherscan.io/tx/..%2F..%2Fevil%3Fx%3D1%23y"},
        {"javascript:alert(1)//", "0xabc", ""},
        {"file:///etc/tx/", "0xabc", ""},
        {"", "0xabc", ""},
        {"https://etherscan.io/tx/", "", ""},
    };
    for (const Row& row : rows) EXPECT_EQ(SwapOutcome::transactionLink(row.prefix, row.hash), row.link) << row.prefix;
}

TEST(SwapOutcome, TheBnbFallbackIsTheBundleExplorer)
{
    // The explorer fallback is read from the bundle, so this test needs the file the build names
    // and not one of the rigs' small ones.
    BundleSettings::useFile(KOVRA_BUNDLE_FILE);
    EXPECT_EQ(SwapOutcome::destinationPrefix("", 56), "https://bscscan.com/tx/");
    // Chain 137 has no fallback, so an empty prefix stays empty and no link is shown.
    EXPECT_EQ(SwapOutcome::destinationPrefix("", 137), "");
    // A prefix given by the network takes precedence over the bundle's.
    EXPECT_EQ(SwapOutcome::destinationPrefix("https://bnb.invalid/tx/", 56), "https://bnb.invalid/tx/");
    // The setting is shared by the whole process, so it is put back here; otherwise later tests
    // would read this file.
    BundleSettings::useFile(std::nullopt);

    // The amounts and symbols are set by hand, so the sentence does not depend on the shared
    // hand-off.
    SwapSubmitted s = submitted(SwapType::debridgeSameChain, std::nullopt, std::nullopt);
    s.fromAmount = "1.5";
    s.fromSymbol = "ETH";
    s.toAmount = "1520.25";
    s.toSymbol = "USDT";
    EXPECT_EQ(SwapOutcome::completedBody(s), "1.5 ETH to 1520.25 USDT completed.");
}
