// The deposit run with an in-memory store, a scripted confirmation and flows the test installs:
// the input's sentences, the question, what a refusal leaves behind, the failure texts with and
// without a pending-swap marker, the completion marker, the chain the signer starts on, one run
// per wallet, and the review of a batch before its first signature.
#include <gtest/gtest.h>

#include <future>

#include "DepositMemoryStore.hpp"
#include "FakeNode.hpp"
#include "KeySigner.hpp"
#include "Storage/MemorySecretStore.hpp"
#include "TestSupport.hpp"
#include "Vantri/AppStoreDepositStore.hpp"
#include "PortalRig.hpp"
#include "Encoding/TextCase.hpp"
#include "Vantri/VantriDeposit.hpp"
#include "Vantri/VantriDepositRecords.hpp"
#include "Vantri/VantriDepositRequests.hpp"
#include "Vantri/VantriDepositRouter.hpp"
#include "Vantri/VantriDepositRun.hpp"
#include "Vantri/VantriNewPositionEncoding.hpp"

using namespace kovra;
using namespace kovra::VantriNewPosition;

namespace {

// A holding of 500 units counted as a stablecoin, so the default deposit of 100 fits in it. Tests
// that need another kind of asset copy it and change isStable and symbol, which keeps the
// remaining fields equal between cases.
Asset bscUsdt()
{
    Asset asset;
    asset.address = "0x55d398326f99059fF775485246999027B3197955";
    asset.balance = 500;
    asset.balanceUsd = 500;
    asset.decimals = 18;
    asset.isStable = true;
    asset.networkId = "bsc";
    asset.symbol = "USDT";
    asset.tokenId = "usdt";
    asset.network = {"#F3BA2F", "bsc", "BNB Chain", "BSC"};
    return asset;
}

// Holds what a run reads and what it leaves behind. SetUp wires env to these members through
// pointers and lambdas on this, so a test may change answer or the store after SetUp and the next
// deposit() sees it. The flow table is not a member: it is shared state reached through flows(),
// which is why it is put back after each test.
class DepositRun : public ::testing::Test {
protected:
    test::DevAccount key = test::devAccount(0);
    std::shared_ptr<test::MemoryStore> store = std::make_shared<test::MemoryStore>();
    // The digits below a millisecond serve the marker test: 1800000000123456789 ns has to be
    // stored as 1800000000123 ms.
    ManualClock clock{Clock::WallTime(std::chrono::nanoseconds(1'800'000'000'123'456'789))};
    // Every text handed to the default env.confirm, in the order asked. An empty list means the
    // run ended before it put a question.
    std::vector<std::string> questions;
    // Read when the question is asked and not when SetUp runs, so a test sets it just before
    // deposit().
    bool answer = true;
    std::vector<Progress> published;
    Environment env;

    void SetUp() override
    {
        // The wallet address and the signer come from the same key. A run needs the two to agree;
        // one test below breaks that on purpose by changing the address alone.
        env.wallet = key.address;
        env.signer = std::make_shared<WalletsSigner>(test::signerOf(key.privateKey));
        env.store = store;
        env.confirm = [this](const std::string& text) {
            questions.push_back(text);
            return answer;
        };
        env.rpcDefaults = {};
        env.clock = &clock;
        // Returns at once, so a run that waits costs the test no time.
        env.sleep = [](double) {};
        env.progress = [this](const Progress& progress) { published.push_back(progress); };
    }
    // The tests put their own flow in the router's place; the real one goes back after each.
    void TearDown() override { flows()[Route::router] = router; }

    // An input that breaks no rule: 100 out of a balance of 500, with one strategy at 100%. A case
    // that changes one thing therefore knows which rule must answer.
    DepositInput input(double total = 100) const
    {
        DepositInput in;
        in.asset = bscUsdt();
        in.total = total;
        in.allocations = {{"ultra", 100}};
        return in;
    }
    // Stores the marker under the key made from this wallet and the network id bsc, the pair a run
    // of input() has as well. With another network id the marker would not belong to that run, and
    // the failure text would stay plain.
    std::string pendingSwap(const std::string& marker)
    {
        const std::string key_ = pendingSwapKey(key.address, "bsc");
        store->setString(key_, marker);
        return key_;
    }
};

} // namespace

// Each case changes a fresh valid input, and problem() and deposit() must give the same sentence,
// so a check made ahead of the run and the run itself cannot disagree.
TEST_F(DepositRun, TheInputsFirstBrokenRuleIsItsSentence)
{
    struct Case {
        std::string name;
        std::function<void(DepositInput&)> change;
        std::string sentence;
    };
    // Where an input breaks two rules, the order of the rules decides the sentence. Allocations of
    // 0 and 0 also miss the sum of 100, yet the answer is the one about a non-zero allocation.
    const Case cases[] = {
        {"zero", [](DepositInput& in) { in.total = 0; }, "Enter a deposit amount."},
        {"negative", [](DepositInput& in) { in.total = -3; }, "Enter a deposit amount."},
        {"below the minimum",
         [](DepositInput& in) {
             in.total = 4.99;
             in.minDeposit = 5;
         },
         "Minimum deposit is $5.00. Please increase the amount."},
        {"above the maximum",
         [](DepositInput& in) {
             in.total = 25000.01;
             in.maxDeposit = 25000;
             in.asset.balance = 0;
         },
         "Maximum deposit is $25,000.00. Please reduce the amount."},
        {"above a non-stable balance",
         [](DepositInput& in) {
             in.asset.isStable = false;
             in.asset.symbol = "WETH";
             in.asset.balance = 2;
             // The total is in dollars, so it is turned into coins before it meets the balance:
             // 2500 at 1000 each is 2.5 WETH, more than the 2 held.
             in.unitPrice = 1000;
             in.total = 2500;
         },
         "Exceeds WETH balance (2.0000) on BNB Chain."},
        {"zero allocation before the sum", [](DepositInput& in) { in.allocations = {{"ultra", 0}, {"brisel", 0}}; },
         "Set a non-zero allocation for at least one active strategy."},
        {"allocations off by more than a half",
         [](DepositInput& in) { in.allocations = {{"ultra", 60}, {"brisel", 39}}; },
         "Strategy allocations must sum to 100% (current: 99%)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DepositInput in = input();
        c.change(in);
        EXPECT_EQ(c.sentence, problem(in).value_or("none"));
        EXPECT_EQ(Outcome::failed(c.sentence), deposit(in, env));
    }
    // 60 and 39.6 make 99.6, which is 0.4 away from 100 and inside the tolerance of a half. The 99
    // of the last case above is a whole point off and is refused.
    DepositInput passes = input();
    passes.allocations = {{"ultra", 60}, {"brisel", 39.6}};
    EXPECT_FALSE(problem(passes).has_value());
    // This deposit would take 2.5 coins, but a balance of 0 counts as not known and is not
    // compared. Treating it as an empty wallet would refuse a deposit whose balance merely failed
    // to load.
    DepositInput unknownBalance = input(2500);
    unknownBalance.asset.isStable = false;
    unknownBalance.asset.balance = 0;
    unknownBalance.unitPrice = 1000;
    EXPECT_FALSE(problem(unknownBalance).has_value());
    // Covers the deposits of the whole loop: a broken rule ends the run before the question and
    // before the first write to the store.
    EXPECT_TRUE(questions.empty());
    EXPECT_TRUE(store->values.empty());
}

// confirmMessage takes the dollars first and the amount in coins second. A stablecoin shows one
// figure with its symbol; another asset shows the coins and puts the dollars in brackets, as in
// 0.5 WETH for 1500 dollars.
TEST_F(DepositRun, TheQuestionNamesAmountNetworkAndStrategies)
{
    EXPECT_EQ("Deposit $10.00 USDT on BNB Chain into Ultra Safe?\n\nYour desktop wallet will sign and send the "
              "transactions for this deposit.",
              confirmMessage(bscUsdt(), 10, 10, "Ultra Safe"));
    Asset weth = bscUsdt();
    weth.isStable = false;
    weth.symbol = "WETH";
    EXPECT_EQ("Deposit 0.5 WETH (≈ $1,500.00) on BNB Chain into Ultra Safe + Brisel?\n\nYour desktop wallet will sign "
              "and send the transactions for this deposit.",
              confirmMessage(weth, 1500, 0.5, "Ultra Safe + Brisel"));

    DepositInput two = input(100);
    two.allocations = {{"ultra", 50}, {"brisel", 50}};
    // The refusal ends the run right after the question, so no flow is needed to look at the text.
    // The strategy ids of the input must appear there as display names joined by a plus sign.
    answer = false;
    deposit(two, env);
    ASSERT_EQ(1u, questions.size());
    EXPECT_NE(std::string::npos, questions[0].find("into Ultra Safe + Brisel?"));
}

TEST_F(DepositRun, DecliningPublishesSendsAndWritesNothing)
{
    bool flowRan = false;
    // Installed to notice whether it is entered. If it ran, the outcome would be done and not
    // cancelled, and flowRan would say so too.
    flows()[Route::router] = [&](VantriNewPosition::Run&) {
        flowRan = true;
        return Outcome::done("", 0);
    };
    answer = false;
    EXPECT_EQ(Outcome::cancelled(), deposit(input(), env));
    EXPECT_FALSE(flowRan);
    EXPECT_TRUE(published.empty());
    EXPECT_TRUE(store->values.empty());
}

TEST_F(DepositRun, AFailureSaysWhatHappenedAndWhetherTheSwappedFundsAreSafe)
{
    // Both are captured by reference, so the one flow installed below serves all cases: the loop
    // sets them and the next deposit() picks them up.
    std::string thrown, written;
    // The marker is there when the flow fails, as after a swap.
    flows()[Route::router] = [&](VantriNewPosition::Run&) -> Outcome {
        // Written from inside the flow, since the marker has to appear while the run is under way.
        // An empty text stands for a run that swapped nothing.
        if (!written.empty()) pendingSwap(written);
        throw Failure(thrown);
    };
    // The ending shared by both marker cases. In front of it come the flow's own message, two
    // spaces and the name of the token the funds are in now.
    const std::string safe = " and are safe in your wallet — reopen the deposit to finish (no re-swap needed).";
    struct Case {
        std::string name, message, marker, expected;
    };
    // A marker changes the text if it parses and its allocations are an array; an object there, or
    // text that is no JSON, leaves the flow's message as it was. A usable marker without a symbol
    // is worded as the canonical token, and an empty message becomes a general sentence so that
    // the user never sees a blank failure.
    const Case cases[] = {
        {"no marker", "Quote failed.", "", "Quote failed."},
        {"empty message", "", "", "Deposit failed."},
        {"marker naming USDC", "Quote failed.", R"({"canonicalToken":"0xabc","canonicalSymbol":"USDC","allocations":[]})",
         "Quote failed.  Your funds were swapped to USDC" + safe},
        {"marker without a symbol", "Quote failed.", R"({"canonicalToken":"0xabc","allocations":[]})",
         "Quote failed.  Your funds were swapped to the canonical token" + safe},
        {"marker without allocations", "Quote failed.", R"({"canonicalToken":"0xabc","allocations":{}})", "Quote failed."},
        {"marker that is no JSON", "Quote failed.", "{", "Quote failed."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the marker of the case before, which would otherwise add its sentence to a case
        // that expects none.
        store->values.clear();
        written = c.marker;
        thrown = c.message;
        EXPECT_EQ(Outcome::failed(c.expected), deposit(input(), env));
    }
}

TEST_F(DepositRun, CompletingWritesTheMarkerInWholeMilliseconds)
{
    // set() feeds the progress callback and complete() writes the marker before it gives back the
    // done outcome, so a flow that returns Outcome::done by itself leaves no marker.
    flows()[Route::router] = [](VantriNewPosition::Run& run) {
        run.set("record", "Recording", "0x" + std::string(64, 'a'));
        return run.complete("Deposit sent.", 3.5);
    };
    EXPECT_EQ(Outcome::done("Deposit sent.", 3.5), deposit(input(250.5), env));
    const Json marker = Json::parse(store->values.at(std::string(depositPendingKey)));
    // The amount is the input's total of 250.5 and not the 3.5 handed to complete(), which goes
    // into the outcome alone.
    EXPECT_EQ(Json(250.5), *marker.find("amount"));
    EXPECT_EQ(Json("USDT"), *marker.find("asset"));
    // Read back as an exact integer: 1800000000123456789 ns divided by a million gives
    // 1800000000123, with the rest cut off.
    EXPECT_EQ(std::optional<int64_t>(1'800'000'000'123), marker.find("at")->exactInt64());
    // Equality with a list of one also shows that the run published no step of its own around the
    // flow's.
    EXPECT_EQ((std::vector<Progress>{{"record", "Recording", "0x" + std::string(64, 'a')}}), published);
}

TEST_F(DepositRun, TheSignerStartsOnTheAssetsChainElseBnbChain)
{
    int64_t started = 0;
    flows()[Route::router] = [&](VantriNewPosition::Run& run) {
        // The chain is read inside the flow because the run's wallet is reachable from there,
        // before the flow has switched anything.
        started = run.wallet.currentChainId();
        return Outcome::done("", 0);
    };
    DepositInput in = input();
    // The id names no known network and the asset carries no chain id, so the run falls back to
    // 56.
    in.asset.network = {"#000000", "nowhere", "Nowhere", "NOW"};
    deposit(in, env);
    EXPECT_EQ(56, started);
    in.asset.network.id = "polygon";
    deposit(in, env);
    EXPECT_EQ(137, started);
    // The network id is still polygon, so this shows the order: an explicit chain id wins over the
    // one the network id would give, 42161 instead of 137.
    in.asset.chainId = 42161;
    deposit(in, env);
    EXPECT_EQ(42161, started);
}

TEST_F(DepositRun, ARouteWithoutAFlowAndAnAccountWithoutAKeyFailBeforeSigning)
{
    flows().erase(Route::router);
    EXPECT_EQ(Outcome::failed("This deposit route is not available in this version of Kovra."), deposit(input(), env));
    // The signer still holds the key of account 0, so it has none for this address. The route is
    // missing as well, yet the sentence about the key comes back, which shows that the account is
    // checked ahead of the flow.
    env.wallet = test::devAccount(1).address;
    EXPECT_EQ(Outcome::failed("invalid private key"), deposit(input(), env));
    env.wallet.reset();
    EXPECT_EQ(Outcome::failed("No wallet connected. Please connect a wallet and try again."), deposit(input(), env));
}

TEST_F(DepositRun, ASecondRunForTheSameWalletIsRefusedAtOnce)
{
    // entered tells the test that the first run is inside its flow, and release keeps it there.
    // Without the pair the first run could end before the second starts, and nothing would be
    // refused.
    std::promise<void> entered, release;
    auto released = release.get_future().share();
    flows()[Route::router] = [&](VantriNewPosition::Run&) {
        entered.set_value();
        released.wait();
        return Outcome::done("first", 0);
    };
    // The async policy is needed: a deferred call would start at first.get(), and the wait for
    // entered below would never end.
    auto first = std::async(std::launch::async, [&] { return deposit(input(), env); });
    entered.get_future().wait();
    // This call must return by itself. release is set after it, so a second run that queued for
    // its turn would hang the test, and one that entered the flow would set entered twice, which
    // throws.
    EXPECT_EQ(Outcome::failed("A deposit is already running for this wallet."), deposit(input(), env));
    release.set_value();
    EXPECT_EQ(Outcome::done("first", 0), first.get());
}

// The line multiplies gas by the price per gas in wei and writes the product as a decimal of the
// coin's 18 places, without trailing zeros and without rounding.
TEST(DepositFee, TheFeeLineIsTheExactCeilingInTheChainsOwnCoin)
{
    struct Case {
        int64_t chainId;
        uint64_t gas;
        uint64_t perGas;
        std::string line;
    };
    // 21000 gas at 5000000000 wei is 105000000000000 wei, or 0.000105 BNB. The second case keeps
    // its last digits: 75200 times 2000000001 is 150400000075200 wei. The case on chain 137 comes
    // to 5 times 10^19 wei, already more than an unsigned 64-bit number holds, and must still read
    // 50. A chain whose coin is not known is named by its number instead of borrowing another
    // coin's symbol.
    const Case cases[] = {
        {56, 21'000, 5'000'000'000, "Network fee: up to 0.000105 BNB (21000 gas at up to 5 gwei per gas)"},
        {1, 75'200, 2'000'000'001, "Network fee: up to 0.0001504000000752 ETH (75200 gas at up to 2.000000001 gwei per gas)"},
        {42161, 1, 1, "Network fee: up to 0.000000000000000001 ETH (1 gas at up to 0.000000001 gwei per gas)"},
        {137, 10'000'000, 5'000'000'000'000, "Network fee: up to 50 POL (10000000 gas at up to 5000 gwei per gas)"},
        {4663, 21'000, 5'000'000'000,
         "Network fee: up to 0.000105 in the native coin of chain 4663 (21000 gas at up to 5 gwei per gas)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.line, feeLine(c.chainId, NetworkFee{UIntBytes(c.gas), UIntBytes(c.perGas)})) << c.chainId;
    // Past 64 bits the product stays exact.
    const NetworkFee huge{UIntBytes(10'000'000'000ULL), *UIntBytes::fromText("3000000000000000000")};
    // 10^10 gas at 3 times 10^18 wei is 3 times 10^28 wei, which is 3 times 10^10 ETH.
    EXPECT_EQ("Network fee: up to 30000000000 ETH (10000000000 gas at up to 3000000000 gwei per gas)", feeLine(1, huge));
}

TEST_F(DepositRun, EachBatchIsReviewedBeforeItsFirstSignature)
{
    const std::string token = "0x55d398326f99059fF775485246999027B3197955";
    const std::string spender = "0x70997970C51812dc3A010C7d01b50e0d17dc79C8";
    TxParams approval;
    approval.from = key.address;
    approval.to = token;
    // The review reads the spender and the amount back out of this call data. The amount is shown
    // in raw units, 1500000, because the transaction itself does not tell the token's decimals.
    approval.data = encodeCall("approve(address,uint256)", {Json(spender), BigUInt(1'500'000)});
    TxParams call;
    call.from = key.address;
    call.to = spender;
    // A selector the review does not recognise is shown as a plain call with its first four bytes,
    // so the user still sees which function is meant. The value 0x10 is 16 wei and appears with
    // all its decimals.
    call.data = "0x12345678" + std::string(64, '0');
    call.value = Json("0x10");
    EXPECT_EQ("Review 2 transactions on BNB Chain (chain 56) before signing:\n"
              "1. Approve: 1500000 units\n"
              "   Spender: " + spender + "\n"
              "   Token: " + token + "\n"
              "   Network fee: up to 0.00025 BNB (50000 gas at up to 5 gwei per gas).\n"
              "2. Call\n"
              "   Contract: " + spender + "\n"
              "   Native value: 0.000000000000000016 BNB\n"
              "   Function: 0x12345678\n"
              "   Network fee: cannot be estimated yet; it is shown to you before this transaction is signed.",
              reviewOf(56, {ReviewStep{approval}, ReviewStep{call}},
                       {NetworkFee{UIntBytes(50'000), UIntBytes(5'000'000'000)}, std::nullopt})
                  .text());

    // Declined before anything was sent: cancelled, and nothing signed.
    flows()[Route::router] = [&](VantriNewPosition::Run& run) -> Outcome {
        // A refusal leaves the flow from within review(), so no flow has to test an answer. The
        // line after it runs only if that stops being true.
        run.review({ReviewStep{approval}, ReviewStep{call}});
        ADD_FAILURE() << "went on after a refusal";
        return Outcome::done("", 0);
    };
    int asked = 0;
    // Says yes to the deposit question and no to the batch review, which is why two questions are
    // counted below.
    env.confirm = [&](const std::string&) { return ++asked == 1; };
    EXPECT_EQ(Outcome::cancelled(), deposit(input(), env));
    EXPECT_EQ(2, asked);
    EXPECT_TRUE(store->values.empty());

    // A flow that sends what no review listed, or more than it listed, is refused unsigned.
    flows()[Route::router] = [&](VantriNewPosition::Run& run) -> Outcome {
        run.review({ReviewStep{approval}});
        TxParams more = approval;
        // Sender, contract and data stay as reviewed; the value alone makes it another
        // transaction. The confirm below agrees to everything, so the refusal comes from comparing
        // the send with the review and not from the user.
        more.value = Json("1");
        run.send(more);
        return Outcome::done("", 0);
    };
    env.confirm = [](const std::string&) { return true; };
    EXPECT_EQ(Outcome::failed("This transaction was not reviewed, so it was not signed."), deposit(input(), env));
}

namespace {

// Once a transaction is out, a refusal is a failure with this sentence. Before any send it is a
// plain cancellation, as the batch test above expects.
const std::string declinedAfterSend = "You declined the next transaction, so the deposit stopped.";

// The run's signer on a scripted BNB Chain node that takes every raw transaction; the flow pays
// once and waits for the payment's receipt.
class DepositRunOnFakeNode : public DepositRun {
protected:
    test::FakeNode node;
    // The seconds of each pause the run asked for, noted instead of slept.
    std::vector<double> pauses;
    // The JSON result the node gives for any receipt, looked up at each request, so a test can
    // change it while a run is waiting. null means not mined yet.
    std::string receipt = "null";

    void SetUp() override
    {
        // Comes first because the base class fills env with an empty node list and a silent sleep,
        // which the lines below replace.
        DepositRun::SetUp();
        // 0x38 is 56, the chain this node is entered under in rpcDefaults further down; 0x5208 is
        // 21000 gas.
        node.result("eth_chainId", R"("0x38")");
        node.result("eth_getTransactionCount", R"("0x5")");
        node.result("eth_estimateGas", R"("0x5208")");
        node.acceptRawTransactions();
        node.on("eth_getTransactionReceipt", [this](const nlohmann::json&) { return "\"result\":" + receipt; });
        env.rpcDefaults = {{56, node.url()}};
        // A session of the test's own, closed before the node stops.
        env.session = std::make_shared<URLSession>();
        env.sleep = [this](double seconds) { pauses.push_back(seconds); };
        flows()[Route::router] = [this](VantriNewPosition::Run& run) {
            // payment() builds an equal transaction each time, so the send below matches what was
            // reviewed here.
            run.review({ReviewStep{payment()}});
            const std::string hash = run.send(payment());
            waitForSwap(run.wallet, hash, run.waits, 10);
            return run.complete("Deposit sent.", 0);
        };
    }

    void TearDown() override
    {
        // env belongs to the base class and is destroyed after node, a member of this class.
        // Without the reset the session would still be held when the node goes away.
        env.session.reset();
        DepositRun::TearDown();
    }

    // Pays 1000 wei at a gas price of 0x3b9aca00, which is 1 gwei. With the price given, the
    // transaction is the same on each call.
    TxParams payment() const
    {
        TxParams tx;
        tx.from = key.address;
        tx.to = "0x70997970C51812dc3A010C7d01b50e0d17dc79C8";
        tx.gasPrice = "0x3b9aca00";
        tx.value = Json("1000");
        return tx;
    }
    // The hash the store holds as the last send of this wallet on chain 56, or nothing. Tests turn
    // nothing into the text none so that a mismatch prints readably.
    std::optional<std::string> remembered() const { return loadPendingTx(*store, key.address, 56); }
};

// Well formed, but not a hash the fake node took in, so it can be told apart from node.sentHash().
const std::string earlier = "0x" + std::string(64, 'e');

} // namespace

TEST_F(DepositRunOnFakeNode, AWaitThatRunsOutAfterAnAcceptedSendEndsPendingWithTheHash)
{
    const Outcome outcome = deposit(input(), env);
    ASSERT_EQ(1u, node.calls("eth_sendRawTransaction").size());
    const std::string sent = node.sentHash();
    EXPECT_EQ(Outcome::pending(sent), outcome);
    EXPECT_NE(std::string::npos, outcome.message.find(sent));
    EXPECT_EQ(sent, remembered().value_or("none"));
    // A limit of 10 with pauses of 2.5 gives four pauses before the wait runs out.
    EXPECT_EQ(std::vector<double>(4, 2.5), pauses);

    // Mined at last: the wait ends done.
    receipt = R"({"status":"0x1"})";
    // Forgets the hash of the first run, so that this one starts without an earlier send to
    // settle.
    store->values.clear();
    EXPECT_EQ(Outcome::done("Deposit sent.", 0), deposit(input(), env));
}

TEST_F(DepositRunOnFakeNode, TheNextRunWaitsForAnEarlierSendInsteadOfSendingAgain)
{
    struct Case {
        std::string name;
        std::function<void()> node;
        // A pending outcome with the text sent is a placeholder: the real hash is known after the
        // run, and the comparison below puts it in.
        Outcome outcome;
        int sends;
        std::string record; // "earlier", "sent" or "none"
    };
    // What became of the earlier send decides whether a new one goes out. Mined, reverted or
    // dropped means it is over, and the run sends its own payment. Still held, or a node that
    // gives an error, means it may yet be mined, so nothing is sent and its hash stays on record.
    // The receipt is shared by both transactions, which is why the reverted case also fails the
    // run's own payment.
    const Case cases[] = {
        {"still held by the node",
         [this] { node.result("eth_getTransactionByHash", "{\"hash\":\"" + earlier + "\"}"); },
         Outcome::pending(earlier), 0, "earlier"},
        {"mined while the run waits",
         [this] {
             node.result("eth_getTransactionByHash", "{\"hash\":\"" + earlier + "\"}");
             env.sleep = [this](double seconds) {
                 pauses.push_back(seconds);
                 // The third of the four pauses a wait allows, so the receipt arrives just inside
                 // the limit.
                 if (pauses.size() == 3) receipt = R"({"status":"0x1"})";
             };
         },
         Outcome::done("Deposit sent.", 0), 1, "sent"},
        {"already mined", [this] { receipt = R"({"status":"0x1"})"; }, Outcome::done("Deposit sent.", 0), 1, "sent"},
        {"mined and reverted", [this] { receipt = R"({"status":"0x0"})"; }, Outcome::failed("Swap transaction failed on-chain."), 1,
         "sent"},
        {"dropped by the node", [this] { node.result("eth_getTransactionByHash", "null"); }, Outcome::pending("sent"), 1, "sent"},
        {"a node that cannot be asked",
         [this] { node.error("eth_getTransactionReceipt", R"({"code":-32000,"message":"busy"})"); },
         Outcome::pending(earlier), 0, "earlier"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // This forgets the recorded calls but not the scripted answers. The null of the dropped
        // case for eth_getTransactionByHash therefore still stands in the last case, where the
        // failed receipt request has to be enough to hold the run back.
        node.clearCalls();
        pauses.clear();
        receipt = "null";
        // Set anew for each case, as is the sleep below, because some cases replace them.
        node.on("eth_getTransactionReceipt", [this](const nlohmann::json&) { return "\"result\":" + receipt; });
        env.sleep = [this](double seconds) { pauses.push_back(seconds); };
        store->values.clear();
        // The earlier send is written before the case scripts the node, and the run finds it on
        // its way to the first signature.
        savePendingTx(*store, key.address, 56, earlier, 1);
        c.node();
        const Outcome outcome = deposit(input(), env);
        const std::string sent = node.sentHash();
        EXPECT_EQ(c.sends, static_cast<int>(node.calls("eth_sendRawTransaction").size()));
        EXPECT_EQ(c.outcome.tx == "sent" ? Outcome::pending(sent) : c.outcome, outcome);
        EXPECT_EQ(c.record == "earlier" ? earlier : c.record == "sent" ? sent : c.record, remembered().value_or("none"));
        // Another wallet's or chain's record is no concern of this run.
        EXPECT_FALSE(loadPendingTx(*store, test::devAccount(1).address, 56).has_value());
    }
}

TEST_F(DepositRunOnFakeNode, AnUnreadableRecordOfAnEarlierSendIsNeverTakenForNone)
{
    // Broken JSON, a hash that is too short, no hash at all, and an array. Each leaves open
    // whether an earlier transaction is still on its way, and sending in that doubt could pay
    // twice.
    for (const std::string record : {"{", R"({"hash":"0x12"})", R"({"at":1})", "[1]"}) {
        SCOPED_TRACE(record);
        store->values.clear();
        savePendingTx(*store, key.address, 56, earlier, 1);
        // A proper record is written into an empty store first, so its one entry tells the key
        // that the run reads; the bad text then takes its place.
        const std::string key_ = store->values.begin()->first;
        store->values[key_] = record;
        EXPECT_EQ(Outcome::failed("The record of the last deposit transaction could not be read, so nothing was sent."),
                  deposit(input(), env));
        EXPECT_TRUE(node.calls("eth_sendRawTransaction").empty());
        // The record stays as it was, so a later run is held back too instead of finding nothing.
        EXPECT_EQ(record, store->values.at(key_));
    }
}

TEST_F(DepositRunOnFakeNode, DecliningAfterARealSendStopsWithoutASecondSignatureAndKeepsTheHash)
{
    TxParams second = payment();
    // A different value makes this a second transaction, which needs a review of its own.
    second.value = Json("2000");
    flows()[Route::router] = [&](VantriNewPosition::Run& run) -> Outcome {
        run.review({ReviewStep{payment()}});
        run.send(payment());
        run.review({ReviewStep{second}});
        run.send(second);
        return run.complete("Deposit sent.", 0);
    };
    int asked = 0;
    // Yes to the deposit, yes to the first batch, no to the second.
    env.confirm = [&](const std::string&) { return ++asked < 3; };
    EXPECT_EQ(Outcome::failed(declinedAfterSend), deposit(input(), env));
    EXPECT_EQ(3, asked);
    EXPECT_EQ(1u, node.calls("eth_sendRawTransaction").size());
    // The hash of the payment that went out stays on record, so the next run can settle it before
    // sending. complete() was never reached, hence no completion marker.
    EXPECT_EQ(node.sentHash(), remembered().value_or("none"));
    EXPECT_FALSE(store->values.contains(std::string(depositPendingKey)));
}

// The marker only tells the portfolio page to settle: when it cannot be written, the deposit that
// went out is still done, never failed (a failed run invites the user to deposit again).
TEST_F(DepositRunOnFakeNode, AMarkerThatCannotBeWrittenLeavesTheDepositDone)
{
    // Writes fail for this key alone; the record of the sent transaction can still be kept.
    store->failing.insert(std::string(depositPendingKey));
    receipt = R"({"status":"0x1"})";
    env.confirm = [](const std::string&) { return true; };
    const Outcome outcome = deposit(input(), env);
    EXPECT_EQ(Outcome::Kind::done, outcome.kind) << outcome.message;
    EXPECT_EQ(1u, node.calls("eth_sendRawTransaction").size());
}

// A change the store did not keep (a full disk) is learned by the run: it signs nothing more, and
// its sentence names the hash without promising a wait, a resume or a record sent again, which
// would rest on what was lost.
TEST_F(DepositRunOnFakeNode, AChangeTheStoreDidNotKeepStopsTheSendsAndPromisesNothingThatRestsOnIt)
{
    // Spelled out by hand and has to equal the key the run writes, lower-case address and chain
    // number included. If the two drift apart the write no longer fails and the case tests
    // nothing.
    const std::string txKey = "vantri_deposit_tx:" + TextCase::lower(key.address) + ":56";
    const std::string recordsKey = keptRecordsKey(key.address);
    TxParams second = payment();
    second.value = Json("2000");
    const PortalRequest record = VantriDepositRequests::directRecord(Json::objectOf({{"tx_hash", "0x1"}}));
    struct Case {
        std::string name;
        std::string failing;   // the key whose writes fail
        std::string receipt;   // of every transaction
        Outcome::Kind kind;
    };
    // The first case has a confirmed receipt and still ends pending, because the lost record stops
    // the run before its second payment. In the last case the payment is complete and what got
    // lost is the copy for the portal, so the deposit counts as done.
    const Case cases[] = {
        {"the record of the sent transaction, before a second one", txKey, R"({"status":"0x1"})", Outcome::Kind::pending},
        {"the record of a transaction that stays unconfirmed", txKey, "null", Outcome::Kind::pending},
        {"the portal record kept to be sent again", recordsKey, R"({"status":"0x1"})", Outcome::Kind::done},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        node.clearCalls();
        store->values.clear();
        store->failing = {c.failing};
        receipt = c.receipt;
        flows()[Route::router] = [&](VantriNewPosition::Run& run) {
            run.review({ReviewStep{payment()}, ReviewStep{second}});
            const std::string hash = run.send(payment());
            waitForSwap(run.wallet, hash, run.waits, 10);
            keepRecord(*run.env.store, run.owner, record);
            run.send(second);
            return run.complete("Deposit complete — Kovra sends the record again when your portfolio next loads.", 0);
        };
        // No second payment here: the run has to get as far as complete(), whose text is what this
        // case is about.
        if (c.failing == recordsKey)
            flows()[Route::router] = [&](VantriNewPosition::Run& run) {
                run.review({ReviewStep{payment()}});
                const std::string hash = run.send(payment());
                waitForSwap(run.wallet, hash, run.waits, 10);
                keepRecord(*run.env.store, run.owner, record);
                return run.complete("Deposit complete — Kovra sends the record again when your portfolio next loads.", 0);
            };
        const Outcome outcome = deposit(input(), env);
        ASSERT_EQ(1u, node.calls("eth_sendRawTransaction").size());
        const std::string sent = node.sentHash();
        EXPECT_EQ(c.kind, outcome.kind) << outcome.message;
        if (c.kind == Outcome::Kind::pending) {
            EXPECT_EQ(sent, outcome.tx);
        }
        EXPECT_NE(std::string::npos, outcome.message.find(sent)) << outcome.message;
        EXPECT_NE(std::string::npos, outcome.message.find("could not save")) << outcome.message;
        // The flows pass a completion text that itself says the record is sent again. Its absence
        // from the outcome shows that the run replaces a text it can no longer stand behind.
        for (const char* promise : {"not be sent again", "not sent again", "sends the record again", "reopen"})
            EXPECT_EQ(std::string::npos, outcome.message.find(promise)) << outcome.message;
    }
    // Nothing kept at all before the first send: nothing is signed.
    node.clearCalls();
    store->values.clear();
    store->failing.clear();
    savePendingTx(*store, key.address, 56, earlier, 1);
    receipt = R"({"status":"0x1"})";
    flows()[Route::router] = [this](VantriNewPosition::Run& run) {
        run.review({ReviewStep{payment()}});
        run.send(payment());
        return run.complete("Deposit sent.", 0);
    };
    // The earlier send is mined, so the run would clear its record and go on to its own payment.
    // The removal fails, and that must stop it ahead of the first signature.
    store->failOnRemove = true;
    EXPECT_EQ(Outcome::Kind::failed, deposit(input(), env).kind);
    EXPECT_TRUE(node.calls("eth_sendRawTransaction").empty());
}

// A transaction that was the deposit itself is never worded as a step to reopen the deposit
// after: the next run reports how it ended before it asks about a new one, and asks nothing while
// it is still pending.
TEST_F(DepositRunOnFakeNode, APendingDepositIsNamedAsTheDepositAndTheNextRunReportsItBeforeAskingAgain)
{
    flows()[Route::router] = [this](VantriNewPosition::Run& run) {
        run.review({ReviewStep{payment()}});
        // Sends::deposit marks this transaction as the deposit itself. The same unconfirmed wait
        // then ends in depositPending, where a send without the mark ends in pending.
        const std::string hash = run.send(payment(), Sends::deposit);
        waitForSwap(run.wallet, hash, run.waits, 10);
        return run.complete("Deposit sent.", 0);
    };
    const Outcome first = deposit(input(), env);
    const std::string sent = node.sentHash();
    EXPECT_EQ(Outcome::depositPending(sent), first);
    EXPECT_EQ("Your deposit " + sent +
                  " was sent and is not confirmed yet. It needs nothing more from you: it completes once the network "
                  "confirms it, and your next deposit first tells you how it ended.",
              first.message);

    // Still held by the node: nothing is asked and nothing sent.
    node.clearCalls();
    questions.clear();
    node.result("eth_getTransactionByHash", "{\"hash\":\"" + sent + "\"}");
    EXPECT_EQ(Outcome::depositPending(sent), deposit(input(), env));
    // Asking would be pointless while the earlier deposit may still go through, so the run ends
    // ahead of its question.
    EXPECT_TRUE(questions.empty());
    EXPECT_TRUE(node.calls("eth_sendRawTransaction").empty());

    // The question as it reads without a report; the total of input() is 100, and for a stablecoin
    // the dollars and the coins are the same figure.
    const std::string question = confirmMessage(bscUsdt(), 100, 100, "Ultra Safe");
    struct Case {
        std::string receipt;
        std::string byHash;
        std::string report;
    };
    // A receipt with status 0x1 is a success and 0x0 a revert. No receipt together with no
    // transaction under that hash means it was dropped.
    const Case cases[] = {
        {R"({"status":"0x1"})", "null", "Your earlier deposit " + sent + " has confirmed."},
        {R"({"status":"0x0"})", "null", "Your earlier deposit " + sent + " failed on chain, so nothing was deposited by it."},
        {"null", "null", "Your earlier deposit " + sent + " was dropped by the network, so nothing was deposited by it."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.report);
        store->values.clear();
        savePendingTx(*store, key.address, 56, sent, 1, Sends::deposit);
        node.clearCalls();
        questions.clear();
        receipt = c.receipt;
        node.result("eth_getTransactionByHash", c.byHash);
        // Refusing the new deposit lets the run show its text and stop there. The report must have
        // come with the question, in one text and ahead of it.
        answer = false;
        EXPECT_EQ(Outcome::cancelled(), deposit(input(), env));
        ASSERT_EQ(1u, questions.size());
        EXPECT_EQ(c.report + "\n\n" + question, questions[0]);
        EXPECT_TRUE(node.calls("eth_sendRawTransaction").empty());
        // Reported once: the next run asks about a new deposit only.
        questions.clear();
        // The record is gone once its end was reported, although the user declined the new
        // deposit, so the report does not come back.
        EXPECT_EQ(Outcome::cancelled(), deposit(input(), env));
        EXPECT_EQ(question, questions.at(0));
    }
}

TEST(AppStoreDepositStore, KeepsMarkersAsObjectsAndRefusesOtherText)
{
    test::TempDir dir;
    MemorySecretStore keychain;
    std::shared_ptr<AppStore> settings = AppStore::open(dir.path(), keychain);
    AppStoreDepositStore store(settings);

    store.setString(depositPendingKey, R"({"amount":250.5,"asset":"USDT","at":1800000000123})");
    // The text comes back character for character, with the keys in their order and the number
    // 250.5 unchanged.
    EXPECT_EQ(R"({"amount":250.5,"asset":"USDT","at":1800000000123})", store.string(depositPendingKey));
    // The portfolio page reads the marker as the object it is.
    EXPECT_EQ(Json("USDT"), *settings->object(depositPendingKey)->find("asset"));

    // The last two are valid JSON but no objects, and are refused like the broken ones. A refused
    // write leaves the earlier value in place.
    for (const std::string refused : {"{", "not json", "[1,2]", "\"text\""}) {
        EXPECT_THROW(store.setString(depositPendingKey, refused), std::exception) << refused;
        EXPECT_EQ(R"({"amount":250.5,"asset":"USDT","at":1800000000123})", store.string(depositPendingKey)) << refused;
    }
    store.remove(depositPendingKey);
    EXPECT_FALSE(store.string(depositPendingKey).has_value());
    settings.reset();
    EXPECT_NE(nullptr, AppStore::open(dir.path(), keychain));
}

// What the settings file cannot give or keep is said, never passed over: a stored value that is
// no object is unreadable, and a save that fails (the file's place taken, as a full disk fails it)
// throws, for reads of it and for removals.
TEST(AppStoreDepositStore, AValueThatIsNoObjectIsUnreadableAndAFailedSaveIsThrown)
{
    test::TempDir dir;
    MemorySecretStore keychain;
    std::shared_ptr<AppStore> settings = AppStore::open(dir.path(), keychain);
    AppStoreDepositStore store(settings);
    // Put in through the settings directly, since setString would refuse them. A stored null is an
    // unreadable value too and not the same as a missing key.
    for (const Json& stored : {Json("text"), Json(1), Json(), Json(JsonArray{Json(1)})}) {
        settings->setObject("vantri_deposit_tx:0xabc:56", stored);
        EXPECT_THROW(store.string("vantri_deposit_tx:0xabc:56"), std::exception) << stored.dump();
    }
    // A key that was never written gives nothing without an error. The difference matters to a
    // run, which takes nothing to mean that no earlier send exists.
    EXPECT_FALSE(store.string("vantri_deposit_tx:0xabc:57").has_value());

    store.setString(depositPendingKey, R"({"at":1})");
    const std::filesystem::path file = dir.path() / "kovra-desktop-store.json";
    ASSERT_TRUE(std::filesystem::exists(file));
    std::filesystem::remove(file);
    // A folder with something in it now sits at the file's path, so neither writing nor renaming
    // can put a file there.
    std::filesystem::create_directories(file / "taken");
    EXPECT_THROW(store.setString("vantri_deposit_tx:0xabc:56", R"({"hash":"0x1"})"), std::exception);
    // A removal has to be saved as well. If it failed silently, the value would be back at the
    // next start.
    EXPECT_THROW(store.remove(depositPendingKey), std::exception);
}
