// The deposit run on a real node (the `anvil` fixture's) with mining off: a payment the node holds
// but has not mined ends the run pending with its hash; the next run waits for it and sends nothing
// while it is held, and goes ahead once it is mined; a review declined after a real send stops the
// run without a second signature and keeps the sent hash.
#include <gtest/gtest.h>

#include "Anvil.hpp"
#include "AnvilAutomine.hpp"
#include "DepositMemoryStore.hpp"
#include "KeySigner.hpp"
#include "Network/URLSession.hpp"
#include "PortalRig.hpp"
#include "Vantri/VantriDepositRouter.hpp"
#include "Vantri/VantriDepositRun.hpp"

using namespace kovra;
using namespace kovra::VantriNewPosition;

namespace {

class DepositRunOnAnvil : public ::testing::Test {
protected:
    std::string anvil = test::anvilURL();
    JSONRPCClient node{anvil, std::make_shared<URLSession>()};
    test::DevAccount key = test::devAccount(5);
    std::shared_ptr<test::MemoryStore> store = std::make_shared<test::MemoryStore>();
    int64_t chainId = 0;
    int pauses = 0;
    Environment env;

    void SetUp() override
    {
        ASSERT_FALSE(anvil.empty()) << "no anvil: run the tests through ctest";
        chainId = static_cast<int64_t>(Quantity::decodeUInt64(rpc("eth_chainId")));
        env.wallet = key.address;
        env.signer = std::make_shared<WalletsSigner>(test::signerOf(key.privateKey));
        env.store = store;
        env.confirm = [](const std::string&) { return true; };
        env.rpcDefaults = {{chainId, anvil}};
        env.sleep = [this](double) { ++pauses; };
        env.limits = SendLimits{UIntBytes(10'000'000), *UIntBytes::fromText("1000000000000")};
        flows()[Route::router] = [](VantriNewPosition::Run& run) {
            run.review({ReviewStep{payment()}});
            const std::string hash = run.send(payment());
            waitForSwap(run.wallet, hash, run.waits, 10);
            return run.complete("Deposit sent.", 0);
        };
    }
    void TearDown() override { flows()[Route::router] = router; }

    Json rpc(const std::string& method, JsonArray params = {}) { return node.call(method, Json(std::move(params))); }
    uint64_t sentCount(const char* block) { return Quantity::decodeUInt64(rpc("eth_getTransactionCount", {Json(key.address), Json(block)})); }

    static TxParams payment()
    {
        TxParams tx;
        tx.from = std::string(test::devAccount(5).address);
        tx.to = "0x3C44CdDdB6a900fa2b585dd299e03d12FA4293BC";
        tx.value = Json("1000");
        return tx;
    }
    DepositInput input() const
    {
        DepositInput in;
        in.asset.symbol = "USDT";
        in.asset.isStable = true;
        in.asset.balance = 500;
        in.asset.chainId = chainId;
        in.asset.network = {"#000000", "anvil", "Anvil", "ANV"};
        in.total = 100;
        in.allocations = {{"ultra", 100}};
        return in;
    }
    std::optional<std::string> remembered() const { return loadPendingTx(*store, key.address, chainId); }
};

} // namespace

TEST_F(DepositRunOnAnvil, AHeldPaymentEndsPendingAndTheNextRunWaitsForItInsteadOfSendingAgain)
{
    const uint64_t start = sentCount("latest");
    std::string sent;
    {
        test::NoAutomine off(node);
        const Outcome first = deposit(input(), env);
        ASSERT_EQ(Outcome::Kind::pending, first.kind) << first.message;
        sent = first.tx;
        EXPECT_EQ(sent, remembered().value_or("none"));
        EXPECT_EQ(Json(sent), *rpc("eth_getTransactionByHash", {Json(sent)}).find("hash"));

        // Still held: the retry waits, then says so, and signs nothing.
        pauses = 0;
        EXPECT_EQ(Outcome::pending(sent), deposit(input(), env));
        EXPECT_EQ(15, pauses);
        EXPECT_EQ(start + 1, sentCount("pending"));
        EXPECT_EQ(sent, remembered().value_or("none"));
    }
    // Mined when the guard ended: the next run clears it and pays once more; its own wait mines.
    env.sleep = [this](double) { rpc("evm_mine"); };
    EXPECT_EQ(Outcome::done("Deposit sent.", 0), deposit(input(), env));
    EXPECT_EQ(start + 2, sentCount("latest"));
    EXPECT_NE(sent, remembered().value_or("none"));
}

TEST_F(DepositRunOnAnvil, DecliningAfterARealSendStopsWithoutASecondSignatureAndKeepsTheHash)
{
    flows()[Route::router] = [](VantriNewPosition::Run& run) -> Outcome {
        run.review({ReviewStep{payment()}});
        run.send(payment());
        TxParams more = payment();
        more.value = Json("2000");
        run.review({ReviewStep{more}});
        run.send(more);
        return run.complete("Deposit sent.", 0);
    };
    int asked = 0;
    env.confirm = [&](const std::string&) { return ++asked < 3; };
    const uint64_t start = sentCount("pending");
    test::NoAutomine off(node);
    EXPECT_EQ(Outcome::failed("You declined the next transaction, so the deposit stopped."), deposit(input(), env));
    EXPECT_EQ(3, asked);
    EXPECT_EQ(start + 1, sentCount("pending"));
    ASSERT_TRUE(remembered().has_value());
    const std::string kept = *remembered();
    ASSERT_TRUE(rpc("eth_getTransactionByHash", {Json(kept)}).isObject()) << kept;
    EXPECT_EQ(Json(Quantity::encode(UIntBytes(start))), *rpc("eth_getTransactionByHash", {Json(kept)}).find("nonce"));
}
