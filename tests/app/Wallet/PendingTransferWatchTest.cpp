// The background settling of pending transfers over scripted engines, real storage and a manual
// clock: a round at unlock, rounds while the wallet home is shown with a growing pause, the
// Activity list reread once something settled, a lapsed transfer failed only by a round a minute
// after the one that found it, and a round for a previous account dropped.
#include <gtest/gtest.h>

#include <QThreadPool>

#include "App/PendingTransferWatch.hpp"
#include "App/ServiceHub.hpp"
#include "Swap/SwapService.hpp"
#include "PendingTransfer.hpp"
#include "Views/Wallet/WalletHomeModel.hpp"
#include "Views/Wallet/WarmTokens.hpp"
#include "Wallet/TransactionStore.hpp"
#include "WalletSupport.hpp"

using namespace kovra;
using namespace std::chrono_literals;
using test::until;
using Status = TransferLookup::Status;

namespace {

class PendingTransferWatchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        bench.script->setRows("1", "[]");
        TransactionStore(bench.stack.storage).add(test::pendingTransfer("0xpending", test::demoWallet, "1").json(), "");
    }
    void TearDown() override
    {
        bench.script->openAll();
        QThreadPool::globalInstance()->waitForDone();
    }

    PendingTransferWatch& watch() { return bench.model->activeAccount().pendingTransfers(); }
    int lookups()
    {
        std::lock_guard lock(bench.script->mutex);
        return bench.script->lookups;
    }
    void answer(Status status)
    {
        std::lock_guard lock(bench.script->mutex);
        bench.script->lookup = [status](const std::string&, const Json&) { return TransferLookup{status, {}}; };
    }
    // Runs the timers to the next round and waits for it to end.
    bool roundAfter(std::chrono::milliseconds pause)
    {
        const int before = lookups();
        bench.timers.advance(pause - 1ms);
        QApplication::processEvents();
        if (lookups() != before) return false;
        bench.timers.advance(1ms);
        return until([&] { return lookups() == before + 1 && !watch().isLookingUp(); });
    }
    std::string stored()
    {
        return *TransactionStore(bench.stack.storage).all().at(0).find("txStatus")->string();
    }

    test::WalletBench bench;
    WarmTokens warm{{&bench.clock, &bench.timers, &bench.pool}};
};

} // namespace

TEST_F(PendingTransferWatchTest, RoundsAtUnlockAndWhileTheHomeIsShownUntilItSettles)
{
    // Unlocking looks once; nothing more while no screen watches.
    bench.unlock();
    ASSERT_TRUE(until([&] { return lookups() == 1 && !watch().isLookingUp(); }));
    EXPECT_FALSE(watch().isScheduled());
    bench.timers.advance(1h);
    QApplication::processEvents();
    EXPECT_EQ(lookups(), 1);

    // The home looks at once, then after pauses that double while the transfer stays pending.
    auto home = std::make_unique<WalletHomeModel>(*bench.host, bench.homeEnvironment(warm));
    home->setTab(WalletHomeModel::Tab::activity);
    ASSERT_TRUE(until([&] { return lookups() == 2 && !watch().isLookingUp() && !home->isTransactionsLoading(); }));
    ASSERT_EQ(home->transactions().size(), 1u);
    EXPECT_EQ(*home->transactions()[0].find("txStatus"), Json("pending"));
    EXPECT_TRUE(watch().isScheduled());
    EXPECT_TRUE(roundAfter(15s));
    EXPECT_TRUE(roundAfter(30s));
    EXPECT_TRUE(roundAfter(60s));
    // A node that cannot be reached keeps it pending, and the pause keeps growing to its limit.
    {
        std::lock_guard lock(bench.script->mutex);
        bench.script->lookup = [](const std::string&, const Json&) -> TransferLookup { throw WalletError("RPC connection failed."); };
    }
    EXPECT_TRUE(roundAfter(120s));
    EXPECT_EQ(watch().lastOutcome().unanswered, 1u);
    EXPECT_TRUE(roundAfter(240s));
    EXPECT_TRUE(roundAfter(300s));
    EXPECT_EQ(watch().pause(), PendingTransferWatch::longestPause);
    EXPECT_EQ(stored(), "pending");

    // Mined: stored as confirmed, the Activity list reread, the balances asked afresh, and no more
    // rounds.
    answer(Status::confirmed);
    const int generation = home->historyGeneration();
    const int fresh = test::services().freshPortfolioRequests();
    WarmTokens::shared().seed(test::demoWallet, "56", JsonArray{});
    EXPECT_TRUE(roundAfter(300s));
    EXPECT_EQ(stored(), "confirmed");
    ASSERT_TRUE(until([&] { return home->historyGeneration() > generation && !home->isTransactionsLoading(); }));
    EXPECT_TRUE(until([&] { return test::services().freshPortfolioRequests() > fresh; }));
    EXPECT_FALSE(WarmTokens::shared().read(test::demoWallet, "56")); // the picker's lists are drawn again
    EXPECT_EQ(*home->transactions()[0].find("txStatus"), Json("confirmed"));
    EXPECT_FALSE(watch().isScheduled());
    EXPECT_EQ(watch().pause(), PendingTransferWatch::firstPause);
    bench.timers.advance(1h);
    QApplication::processEvents();
    EXPECT_EQ(lookups(), 9);

    // Leaving the home ends the rounds.
    answer(Status::pending);
    TransactionStore(bench.stack.storage).update([](JsonArray& records) { records[0].set("txStatus", "pending"); });
    auto again = std::make_unique<WalletHomeModel>(*bench.host, bench.homeEnvironment(warm));
    ASSERT_TRUE(until([&] { return lookups() == 10 && !watch().isLookingUp(); }));
    EXPECT_TRUE(watch().isScheduled());
    home.reset();
    EXPECT_TRUE(watch().isScheduled());
    again.reset();
    EXPECT_FALSE(watch().isScheduled());
}

// The user moves to another account while the chain is asked: that round's answer is dropped and
// stores nothing; the new account's round starts afresh.
TEST_F(PendingTransferWatchTest, ARoundForThePreviousAccountIsDropped)
{
    answer(Status::confirmed);
    auto held = bench.script->hold("1");
    bench.unlock();
    ASSERT_TRUE(until([&] { return lookups() == 1; }));
    ASSERT_TRUE(watch().isLookingUp());
    int settled = 0;
    QObject::connect(&watch(), &PendingTransferWatch::settled, [&] { ++settled; });

    bench.unlock("0x1111111111111111111111111111111111111111", "1", "Other");
    bench.script->open(held);
    ASSERT_TRUE(bench.drained()); // the former account's round has come, and is dropped
    EXPECT_EQ(settled, 0);
    EXPECT_EQ(stored(), "pending");
    EXPECT_FALSE(watch().isLookingUp());
    EXPECT_EQ(watch().lastOutcome(), PendingTransfers::Outcome{});

    // Back on the first account, its round settles the transfer.
    bench.unlock();
    ASSERT_TRUE(until([&] { return settled == 1; }));
    EXPECT_EQ(stored(), "confirmed");
    EXPECT_EQ(lookups(), 2);
}

// A transfer the node no longer knows and that can no longer land is failed only by a round that
// the pause started, a full lapseRecheck after the round that first found the same: the round at
// unlock and the one the home starts at once, seconds later, only remember it, and so does a
// round a screen starts in between. What the watch remembers is forgotten when the account
// changes, and when a round hears otherwise.
TEST_F(PendingTransferWatchTest, ALapsedTransferFailsOnlyARoundAMinuteLater)
{
    static_assert(PendingTransferWatch::lapseRecheck == 60s);
    answer(Status::lapsed);
    bench.unlock();
    ASSERT_TRUE(until([&] { return lookups() == 1 && !watch().isLookingUp(); }));
    EXPECT_EQ(watch().lapsed().size(), 1u);
    bench.unlock("0x1111111111111111111111111111111111111111", "1", "Other");
    EXPECT_TRUE(watch().lapsed().empty());
    bench.unlock();
    ASSERT_TRUE(until([&] { return lookups() == 2 && !watch().isLookingUp(); }));
    EXPECT_EQ(watch().lapsed().size(), 1u);

    auto home = std::make_unique<WalletHomeModel>(*bench.host, bench.homeEnvironment(warm));
    ASSERT_TRUE(until([&] { return lookups() == 3 && !watch().isLookingUp(); }));
    EXPECT_EQ(stored(), "pending");
    EXPECT_EQ(watch().lapsed().size(), 1u);
    EXPECT_TRUE(watch().isScheduled());

    // The next round comes a minute after the one that found it lapsed, not after the shortest
    // pause; the node has it in its pool again: forgotten.
    answer(Status::pending);
    EXPECT_TRUE(roundAfter(60s));
    EXPECT_TRUE(watch().lapsed().empty());
    EXPECT_EQ(stored(), "pending");

    // Lapsed again. The home is left and shown again ten seconds later: its round at once only
    // remembers it, and the round the pause starts comes a minute after the one that found it.
    answer(Status::lapsed);
    EXPECT_TRUE(roundAfter(30s));
    EXPECT_EQ(stored(), "pending");
    home.reset();
    EXPECT_FALSE(watch().isScheduled());
    bench.timers.advance(10s);
    home = std::make_unique<WalletHomeModel>(*bench.host, bench.homeEnvironment(warm));
    ASSERT_TRUE(until([&] { return lookups() == 6 && !watch().isLookingUp(); }));
    EXPECT_EQ(stored(), "pending");
    EXPECT_EQ(watch().lapsed().size(), 1u);
    int settled = 0;
    QObject::connect(&watch(), &PendingTransferWatch::settled, [&] { ++settled; });
    EXPECT_TRUE(roundAfter(50s));
    EXPECT_EQ(stored(), "failed");
    EXPECT_EQ(settled, 1);
    EXPECT_TRUE(watch().lapsed().empty());
    ASSERT_EQ(watch().lastSettled().size(), 1u);
    EXPECT_EQ(*watch().lastSettled()[0].find("hash"), Json("0xpending"));
    EXPECT_FALSE(watch().isScheduled());
}

TEST_F(PendingTransferWatchTest, APendingSwapSettlesInTheRoundAtUnlock)
{
    // A WUlvar swap a processing screen left still checking before the application ended: the
    // round at the next unlock asks the stand-in maker's status by its quote id and stores it.
    SwapHistory::SubmittedSwap record;
    record.hash = "0xswap";
    record.swapType = SwapType::wulvarSwap;
    record.quoteId = "q-9";
    record.wallet = test::demoWallet;
    ASSERT_TRUE(bench.model->hub().swap()->history().saveSwapTransaction(record));
    bench.unlock();
    ASSERT_TRUE(until([&] { return lookups() == 1 && !watch().isLookingUp(); }));
    EXPECT_EQ(watch().lastOutcome().settled, 1u);
    EXPECT_EQ(watch().lastOutcome().pending, 1u); // the transfer
    for (const Json& stored : TransactionStore(bench.stack.storage).all()) {
        if (*stored.find("hash")->string() != "0xswap") continue;
        EXPECT_EQ(*stored.find("txStatus")->string(), "confirmed");
        EXPECT_TRUE(stored.find("payoutTxHash"));
    }
}
