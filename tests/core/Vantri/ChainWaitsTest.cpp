// The deposit engine's chain waits and sending helpers against a scripted node, pausing through a
// recorded instant sleep: attempts and pauses per wait, the texts when they run out or fail, loose
// quantities, chain switching, and sending with a buffered estimate (never with a guess).
#include <gtest/gtest.h>

#include "DepositOutcome.hpp"
#include "FakeNode.hpp"
#include "KeySigner.hpp"
#include "Network/URLSession.hpp"
#include "PortalRig.hpp"
#include "Vantri/VantriChainWaits.hpp"
#include "Vantri/VantriDeposit.hpp"

using namespace kovra;
using namespace kovra::VantriNewPosition;

namespace {

const std::string spender = "0x70997970C51812dc3A010C7d01b50e0d17dc79C8";
const std::string token = "0x55d398326f99059fF775485246999027B3197955";
// Shaped like a transaction hash, 32 bytes in hex. It differs from the approval hash so that a
// test can tell which of the two a wait reports.
const std::string hash = "0x" + std::string(64, 'a');
const std::string approval = "0x" + std::string(64, 'b');

// Gives each test its own scripted node and a wallet on chain 42161 that talks to it. The members
// build on one another, so their order matters: the wallet needs the node's URL, the key and the
// signer.
class ChainWaits : public ::testing::Test {
protected:
    test::FakeNode node;
    test::DevAccount key = test::devAccount(0);
    std::shared_ptr<const AccountSigner> signer = std::make_shared<WalletsSigner>(test::signerOf(key.privateKey));
    LocalWallet wallet{signer, key.address, 42161, {{42161, node.url()}}, std::make_shared<URLSession>(),
                       SendLimits{UIntBytes(10'000'000), UIntBytes(1'000'000'000'000)}};
    std::vector<double> pauses;
    // Records each pause instead of sleeping, so a 90 second wait finishes at once and its rhythm
    // can be checked afterwards.
    Waits waits{[this](double seconds) { pauses.push_back(seconds); }};

    // Reduces a call to text: "ok" when it returns, otherwise the message it failed with.
    template <typename F>
    static std::string outcome(F call)
    {
        return test::depositOutcome(call);
    }
};

} // namespace

// The attempts are the maximum wait divided by the pause, 2 seconds for broadcasts and 2.5 for
// swaps. 15 / 2 is 7.5 and becomes 8; 120 / 2.5 is 48. Zero seconds gives no attempt at all.
TEST(ChainWaitAttempts, FollowTheCallersMaximumWait)
{
    EXPECT_EQ(8, broadcastAttempts(15));
    EXPECT_EQ(45, broadcastAttempts(90));
    EXPECT_EQ(48, swapAttempts(120));
    EXPECT_EQ(0, broadcastAttempts(0));
    EXPECT_EQ(0, swapAttempts(0));
}

TEST(ChainWaitQuantities, ReadLooseValuesOrZero)
{
    struct Case {
        std::string name;
        // Empty stands for a field that is absent, which differs from a field holding JSON null.
        std::optional<Json> value;
        std::string expected;
    };
    // Hex and decimal forms agree: 0xA4B1 is 42161. Text that is not a whole integer gives 0
    // instead of a partial value, so "4.2e4" is neither 4 nor 42000.
    const Case cases[] = {
        {"absent", std::nullopt, "0"},           {"null", Json(), "0"},
        {"empty", Json(""), "0"},                {"zero", Json(0), "0"},
        {"bare 0x", Json("0x"), "0"},            {"hex", Json("0xA4B1"), "42161"},
        {"decimal text", Json("42161"), "42161"}, {"number", Json(42161), "42161"},
        {"no integer", Json("4.2e4"), "0"},      {"junk", Json("0xzz"), "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An absent value is passed as a null pointer, which must read as zero.
        EXPECT_EQ(c.expected, bigint(c.value ? &*c.value : nullptr).description());
    }
}

TEST_F(ChainWaits, AMaximumWaitOfZeroFailsAtOnceWithoutARequest)
{
    EXPECT_EQ("Transaction was not broadcast by your wallet. Please try again.",
              outcome([&] { waitForBroadcast(wallet, hash, waits, 0); }));
    EXPECT_EQ("Approval is still pending on-chain. Please wait for confirmation and try again.",
              outcome([&] { waitForAllowance(wallet, key.address, TokenCfg{token}, spender, "1", approval, waits, 0); }));
    EXPECT_EQ("Swap did not confirm in time. Please wait and try again — your funds are safe.",
              outcome([&] { waitForSwap(wallet, hash, waits, 0); }));
    // With no attempts the waits fail before asking the node anything, and without a pause.
    EXPECT_TRUE(node.calls().empty());
    EXPECT_TRUE(pauses.empty());
}

TEST_F(ChainWaits, RunningOutAfterASendNamesTheHashStillPending)
{
    node.result("eth_getTransactionByHash", "null");
    node.result("eth_getTransactionReceipt", "null");
    // An allowance of 0 stays below the 1 asked for, so the allowance wait cannot succeed.
    node.result("eth_call", R"("0x0")");
    // The hash a run reports pending, or none: a plain failure.
    auto pendingHash = [](auto call) -> std::string {
        try {
            call();
            return "returned";
        } catch (const StillPending& pending) {
            return pending.hash;
        } catch (const Failure&) {
            return "failed";
        }
    };
    // 4 seconds at 2 per pause makes two attempts, as do 5 seconds at 2.5 for the swap below.
    EXPECT_EQ(hash, pendingHash([&] { waitForBroadcast(wallet, hash, waits, 4); }));
    EXPECT_EQ(hash, pendingHash([&] { waitForSwap(wallet, hash, waits, 5); }));
    // Names the approval's hash, since that is the transaction still open.
    EXPECT_EQ(approval, pendingHash([&] {
                  waitForAllowance(wallet, key.address, TokenCfg{token}, spender, "1", approval, waits, 4);
              }));
    // No approval of the run's own: nothing was sent, so it fails.
    EXPECT_EQ("failed", pendingHash([&] {
                  waitForAllowance(wallet, key.address, TokenCfg{token}, spender, "1", std::nullopt, waits, 4);
              }));
}

TEST_F(ChainWaits, ABroadcastWaitEndsOnTheTransactionOrItsReceipt)
{
    // The node does not know the transaction but has its receipt, which is proof enough that it
    // was broadcast.
    node.result("eth_getTransactionByHash", "null");
    node.result("eth_getTransactionReceipt", R"({"status":"0x1"})");
    EXPECT_EQ("ok", outcome([&] { waitForBroadcast(wallet, hash, waits, 15); }));
    node.result("eth_getTransactionByHash", R"({"hash":"0x1"})");
    // The reverse case: the transaction is found, so a failing receipt request must not spoil the
    // wait.
    node.error("eth_getTransactionReceipt", R"({"code":-32000,"message":"down"})");
    EXPECT_EQ("ok", outcome([&] { waitForBroadcast(wallet, hash, waits, 15); }));
    EXPECT_TRUE(pauses.empty());

    node.result("eth_getTransactionByHash", "null");
    node.result("eth_getTransactionReceipt", "null");
    EXPECT_EQ("Transaction was not broadcast by your wallet. Please try again.",
              outcome([&] { waitForBroadcast(wallet, hash, waits, 15); }));
    // Eight attempts with a pause after each, the last included, so a 15 second maximum comes to
    // 16 seconds of pauses.
    EXPECT_EQ(std::vector<double>(8, 2.0), pauses);
}

TEST_F(ChainWaits, AnAllowanceWaitTellsPendingMinedAndFailedApart)
{
    // "0x" from a contract that returns nothing reads as 0.
    node.result("eth_call", R"("0x")");
    EXPECT_EQ("0", readAllowance(wallet, key.address, TokenCfg{token}, spender).description());
    EXPECT_EQ("0", readTokenBalance(wallet, key.address, token).description());
    // The first recorded call is the one from readAllowance. It goes to the token contract, not
    // the spender, and reads the latest block.
    const auto call = node.calls("eth_call").at(0)["params"];
    EXPECT_EQ(token, call[0]["to"]);
    EXPECT_EQ("latest", call[1]);

    node.result("eth_getTransactionReceipt", "null");
    EXPECT_EQ("Approval is still pending on-chain. Please wait for confirmation and try again.",
              outcome([&] { waitForAllowance(wallet, key.address, TokenCfg{token}, spender, "5", approval, waits, 90); }));
    // 90 seconds at 2 per pause.
    EXPECT_EQ(45u, pauses.size());

    pauses.clear();
    // The receipt appears on the third poll while the allowance still reads 0. The wait keeps
    // going, and its final text then says mined rather than pending.
    int receipts = 0;
    node.on("eth_getTransactionReceipt", [&](const nlohmann::json&) {
        return ++receipts < 3 ? std::string(R"("result":null)") : std::string(R"("result":{"status":"0x1"})");
    });
    EXPECT_EQ("Approval was mined but is not visible yet. Please retry in a few seconds.",
              outcome([&] { waitForAllowance(wallet, key.address, TokenCfg{token}, spender, "5", approval, waits, 90); }));

    pauses.clear();
    node.result("eth_getTransactionReceipt", R"({"status":"0x0"})");
    EXPECT_EQ("Approval transaction failed on-chain.",
              outcome([&] { waitForAllowance(wallet, key.address, TokenCfg{token}, spender, "5", approval, waits, 90); }));
    // A failed receipt is final, so the wait ends on its first attempt.
    EXPECT_TRUE(pauses.empty());

    // An allowance equal to the amount is enough. The receipt still reports failure here, so a
    // sufficient allowance wins over it.
    node.result("eth_call", R"("0x05")");
    EXPECT_EQ("ok", outcome([&] { waitForAllowance(wallet, key.address, TokenCfg{token}, spender, "5", approval, waits, 90); }));
    EXPECT_EQ("ok", outcome([&] { waitForAllowance(wallet, key.address, TokenCfg{token}, spender, "", std::nullopt, waits, 90); }));

    // Without a token, or with the second TokenCfg field set, no allowance applies: it reads as
    // the largest value and the node is never asked.
    node.clearCalls();
    EXPECT_EQ(maxUint(), readAllowance(wallet, key.address, std::nullopt, spender));
    EXPECT_EQ(maxUint(), readAllowance(wallet, key.address, TokenCfg{token, true}, spender));
    EXPECT_EQ("ok", outcome([&] { waitForAllowance(wallet, key.address, std::nullopt, spender, "5", approval, waits, 90); }));
    EXPECT_TRUE(node.calls().empty());
}

TEST_F(ChainWaits, ASwapWaitPollsUntilItsReceiptSaysSo)
{
    int polls = 0;
    // The first three answers must all keep the wait going: no receipt, a receipt without a
    // status, and a status given as the number 1 instead of "0x1". The index sticks at the last
    // answer.
    node.on("eth_getTransactionReceipt", [&](const nlohmann::json&) {
        const char* answers[] = {R"("result":null)", R"("result":{"blockNumber":"0x1"})", R"("result":{"status":1})",
                                 R"("result":{"status":"0x1"})"};
        return std::string(answers[std::min(polls++, 3)]);
    });
    EXPECT_EQ("ok", outcome([&] { waitForSwap(wallet, hash, waits, 120); }));
    // Three pauses mean that the fourth poll ended the wait.
    EXPECT_EQ(std::vector<double>(3, 2.5), pauses);

    pauses.clear();
    node.result("eth_getTransactionReceipt", R"({"status":"0x0"})");
    EXPECT_EQ("Swap transaction failed on-chain.", outcome([&] { waitForSwap(wallet, hash, waits, 120); }));
    node.result("eth_getTransactionReceipt", "null");
    EXPECT_EQ("Swap did not confirm in time. Please wait and try again — your funds are safe.",
              outcome([&] { waitForSwap(wallet, hash, waits, 120); }));
    // 120 / 2.5 is 48, and the failed swap just before added none because it stopped at once.
    EXPECT_EQ(48u, pauses.size());
}

TEST_F(ChainWaits, EnsureChainSwitchesAddsTheExtraEndpointOrSaysWhichChainHasNone)
{
    // The current chain is recognised as a number, as decimal text and as hex, and is left as it
    // is.
    for (const Json& same : {Json(42161), Json("42161"), Json("0xA4B1")}) {
        ensureChain(wallet, &same);
        EXPECT_EQ(42161, wallet.currentChainId());
    }
    // Keyed by the chain id in hex: 0x38 is 56, a chain the wallet was not built with.
    const std::map<std::string, std::string, std::less<>> extra = {{"0x38", node.url()}};
    const Json bsc("0x38");
    ensureChain(wallet, &bsc, extra);
    EXPECT_EQ(56, wallet.currentChainId());
    // The extra map lacks 42161, so the way back uses the endpoint the wallet already had.
    const Json back(42161);
    ensureChain(wallet, &back, extra);
    EXPECT_EQ(42161, wallet.currentChainId());

    const Json ethereum(1);
    EXPECT_EQ("No network endpoint is configured for chain 1. Please try again later.",
              outcome([&] { ensureChain(wallet, &ethereum, extra); }));
    const Json null;
    EXPECT_EQ("No network endpoint is configured for chain null. Please try again later.",
              outcome([&] { ensureChain(wallet, &null, extra); }));
    // Both failed switches leave the wallet on the chain it was on.
    EXPECT_EQ(42161, wallet.currentChainId());
    EXPECT_TRUE(node.calls().empty());
}

TEST_F(ChainWaits, SendingWithAnEstimateBuffersItAndNeverGuesses)
{
    // Answers the other requests of a send, so the outcome depends on the gas estimate alone.
    node.result("eth_chainId", R"("0xa4b1")");
    node.result("eth_getTransactionCount", R"("0x0")");
    node.acceptRawTransactions();
    TxParams tx;
    tx.from = key.address;
    tx.to = spender;
    // Deliberately far too low, to make it recognisable in the estimate request further down.
    tx.gas = "0x1";
    tx.gasPrice = "0x3b9aca00";

    node.error("eth_estimateGas", R"({"code":3,"message":"execution reverted: paused"})");
    // Only the node's own reason is looked for, so the wording around it is left open.
    EXPECT_NE(std::string::npos, outcome([&] { sendWithEstimatedGas(wallet, tx); }).find("execution reverted: paused"));
    node.result("eth_estimateGas", "null");
    EXPECT_EQ("The network gave no gas estimate for this transaction.", outcome([&] { sendWithEstimatedGas(wallet, tx); }));
    // Neither the refused estimate nor the missing one led to a transaction being sent.
    EXPECT_TRUE(node.calls("eth_sendRawTransaction").empty());

    // 0x5208 is 21000, the gas of a plain transfer. This is the third estimate request, hence
    // index 2 below, after the error and the null.
    node.result("eth_estimateGas", R"("0x5208")");
    const std::string sent = sendWithEstimatedGas(wallet, tx);
    EXPECT_EQ(node.sentHash(), sent);
    // The estimate object is the caller's transaction as it was given.
    EXPECT_EQ("0x1", node.calls("eth_estimateGas").at(2)["params"][0]["gas"]);
    EXPECT_EQ(1u, node.calls("eth_sendRawTransaction").size());
}
