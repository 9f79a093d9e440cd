// A withdrawal paid out for real: the stand-in's portal over its own local BNB Chain (anvil with
// the seed's USDT), a submission followed to "settled" on the manual clock, and the wallet's
// USDT on the node risen by exactly the payout, sent once, with the receipt's hash.
#include <gtest/gtest.h>

#include "CallData.hpp"
#include "Encoding/JS.hpp"
#include "Encoding/TextCase.hpp"
#include "LocalChains.hpp"
#include "Network/JSONRPCClient.hpp"
#include "Network/URLSession.hpp"
#include "PortalRig.hpp"
#include "Vantri/VantriWithdraw.hpp"
#include "Vantri/VantriWithdrawCapital.hpp"
#include "WithdrawPayout.hpp"

using namespace kovra;
namespace C = VantriWithdrawCapital;

namespace {

// The fixture runs one local chain, and the test compares the portal's account of a withdrawal
// with the node's own. SetUp prepares the chain from the rig's seed first, because the RPC address
// and the USDT address are then read back from the rig's state. The submission goes through the
// signed-in client, while balances, blocks and the receipt are read over rpc(), past the portal.
// The balance and the block number are taken before submitting, so the later checks measure this
// submission alone.
class WithdrawPayoutOnChain : public ::testing::Test {
protected:
    void SetUp() override
    {
        chains = std::make_unique<standin::LocalChains>(
            KOVRA_SOURCE_DIR "/tests/peers/node_modules/@foundry-rs/anvil-linux-amd64/bin/anvil",
            std::vector<uint64_t>{standin::WithdrawPayout::chainId});
        chains->prepare(rig.state.seed(), standin::ChainContracts::load(KOVRA_FIXTURES_DIR "/evm"), rig.state);
        const auto bnb = rig.state.chain(standin::WithdrawPayout::chainId);
        // A fatal failure here ends SetUp, and GoogleTest then skips the test body. rpc() relies
        // on that, as it dereferences the chain's record without a check.
        ASSERT_TRUE(bnb.has_value());
        for (const auto& token : bnb->tokens)
            if (token.seed.symbol == "USDT") usdt = token.address;
        client->signAndConnect(key.address, "bsc", key.signer().sign);
    }
    void TearDown() override { chains->stop(); }

    Json rpc(const std::string& method, JsonArray params) const
    {
        const auto chain = rig.state.chain(standin::WithdrawPayout::chainId);
        return JSONRPCClient(chain->rpc, std::make_shared<URLSession>()).call(method, Json(std::move(params)));
    }
    BigUInt usdtOf(const std::string& holder) const
    {
        const Json result = rpc("eth_call", {Json::objectOf({{"to", usdt},
                                                             {"data", standin::CallData::encode("balanceOf(address)",
                                                                                                standin::CallData::address(holder))}}),
                                             Json("latest")});
        // The call returns the balance as hex text with a 0x prefix, which is cut off before the
        // digits are read.
        return *BigUInt::fromHex(JS::string(&result).substr(2));
    }
    // USDT transfers the deployer sent since the chain was prepared.
    int payouts(uint64_t fromBlock) const
    {
        int count = 0;
        const uint64_t last = Quantity::decodeUInt64(rpc("eth_blockNumber", {}));
        // The starting block is left out, since its transactions came before the submission.
        // Passing true asks for whole transactions; with hashes alone there would be no "to" to
        // compare with the token.
        for (uint64_t number = fromBlock + 1; number <= last; ++number) {
            const Json block = rpc("eth_getBlockByNumber", {Json(Quantity::encode(UIntBytes(number))), Json(true)});
            for (const Json& tx : *block.find("transactions")->array())
                if (TextCase::lower(JS::string(tx.find("to"))) == TextCase::lower(usdt)) ++count;
        }
        return count;
    }

    // Members are built in this order: client needs both rig and key.
    test::PortalRig rig;
    std::unique_ptr<standin::LocalChains> chains;
    test::DevAccount key = test::devAccount(0);
    std::shared_ptr<VantriClient> client = rig.makeClient()->forWallet(key.address); // the key's requests
    std::string usdt;
};

TEST_F(WithdrawPayoutOnChain, TheSettledIntentPaysTheUsdtOnceWithTheReceiptsHash)
{
    ASSERT_FALSE(usdt.empty());
    const BigUInt before = usdtOf(key.address);
    const uint64_t startBlock = Quantity::decodeUInt64(rpc("eth_blockNumber", {}));

    const JsonObject last = C::submit(*client, 25.37, C::sleepOn(rig.clock), [](const JsonObject&) {});
    ASSERT_EQ(JS::string(last.find("status")), "settled");
    const std::string hash = JS::string(last.find("final_payout_tx_hash"));
    ASSERT_TRUE(VantriWithdraw::isTxHash(hash)) << hash;

    const Json receipt = rpc("eth_getTransactionReceipt", {Json(hash)});
    // A node answers null for a transaction it does not know, so this shows that the hash is
    // really on the chain.
    ASSERT_TRUE(receipt.isObject());
    EXPECT_EQ(JS::string(receipt.find("status")), "0x1");
    EXPECT_EQ(TextCase::lower(JS::string(receipt.find("transactionHash"))), TextCase::lower(hash));
    // A token transfer is addressed to the token contract, with the wallet only in its call data.
    EXPECT_EQ(TextCase::lower(JS::string(receipt.find("to"))), TextCase::lower(usdt));
    // 25.37 USDT in the token's 18 decimals, exactly.
    EXPECT_EQ(usdtOf(key.address), before + BigUInt(2537) * BigUInt::pow10(16));

    // Reading the intent again gives the same hash and pays nothing more.
    const Json again = client->bestOutcomeIntent(JS::string(last.find("intent_id")));
    EXPECT_EQ(JS::string(again.find("final_payout_tx_hash")), hash);
    EXPECT_EQ(payouts(startBlock), 1);
    // 2537 times 10^16 equals 25.37 times 10^18, computed in whole numbers so that no rounding of
    // a double gets in.
    EXPECT_EQ(usdtOf(key.address), before + BigUInt(2537) * BigUInt::pow10(16));
}

} // namespace
