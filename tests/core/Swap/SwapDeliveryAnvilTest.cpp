// What the stand-in's services deliver after a swap, on three local chains of its seed (Ethereum,
// BNB Chain and the Ulvar chain, each on its own anvil): a same-chain swap's quoted amount in its
// token out, a cross-chain order's amount in its token on its destination chain, and a WUlvar swap's payout in the WUlvar token, through the maker's
// transfer route and through the bridge. Each swap is quoted by the engine, reviewed and run as the
// confirmation runs it; the destination balance is read from the chain.
#include <gtest/gtest.h>

#include "Backend/SwapBackendClient.hpp"
#include "DeBridgeRoutes.hpp"
#include "Encoding/Hex.hpp"
#include "Encoding/JS.hpp"
#include "Encoding/Units.hpp"
#include "KeySigner.hpp"
#include "Keys/Accounts.hpp"
#include "LocalChains.hpp"
#include "Network/EVMClient.hpp"
#include "Network/JSONRPCClient.hpp"
#include "Signing/Ethereum.hpp"
#include "Swap/SwapRunner.hpp"
#include "SwapRig.hpp"

using namespace kovra;
using namespace kovra::test;

namespace {

constexpr int64_t kEthereum = 1;
constexpr int64_t kBsc = 56;
const std::string kUsdtOnEthereum = "0xdAC17F958D2ee523a2206206994597C13D831ec7"; // 6 decimals in the seed
const std::string kSigner = "0x2B5AD5c4795c026514f8317c7a215E218DcCD6cF";         // the seed's deposit signer
const std::string kCustody = "0x6813Eb9362372EEF6200f3b1dbC3f819671cBA69";
const std::string kUlvarOnEthereum = "0x00000000000000000000000000000000001e0a17";
const std::string kStub(standin::DeBridgeRoutes::dlnStub);

class DeliveryOnAnvil : public ::testing::Test {
protected:
    SwapBundle bundle{R"({"ulvarChainId":4242424242,"dexCustodyWallet":")" + kCustody + R"(","wulvarDepositAddresses":[")" +
                      kCustody + R"(",")" + kSigner + R"("],"ulvarEthTokenAddress":")" + kUlvarOnEthereum +
                      R"(","debridgeContracts":{"1":[")" + kStub + R"("],"56":[")" + kStub + R"("]}})"};
    ManualClock clock{Clock::WallTime(std::chrono::seconds(1'800'000'000))};
    standin::State state{standinSeed(), clock};
    StandinServer maker{state, "maker"};
    StandinServer debridge{state, "debridge"};
    std::unique_ptr<standin::LocalChains> chains;
    std::shared_ptr<URLSession> session = std::make_shared<URLSession>();
    MemoryStack store;
    std::shared_ptr<SwapService> swap;
    Accounts::EVMAccount wallet = Accounts::evm(standin::publicTestPhrase, 0);
    std::shared_ptr<const AccountSigner> signer = std::make_shared<WalletsSigner>(signerOf(wallet.privateKey.reveal()));
    std::map<int64_t, std::string> nodes;
    std::string wulvar; // the WUlvar token as deployed on the Ulvar chain

    void SetUp() override
    {
        state.setUlvarChainId(static_cast<uint64_t>(kUlvarChain));
        chains = std::make_unique<standin::LocalChains>(
            KOVRA_SOURCE_DIR "/tests/peers/node_modules/@foundry-rs/anvil-linux-amd64/bin/anvil",
            std::vector<uint64_t>{kEthereum, kBsc, static_cast<uint64_t>(kUlvarChain)});
        chains->prepare(state.seed(), standin::ChainContracts::load(KOVRA_FIXTURES_DIR "/evm"), state);
        for (int64_t id : {kEthereum, kBsc, kUlvarChain}) nodes[id] = state.chain(static_cast<uint64_t>(id))->rpc;
        const auto ulvar = state.chain(static_cast<uint64_t>(kUlvarChain));
        for (const auto& token : ulvar->tokens)
            if (token.seed.symbol == "WUlvar") wulvar = token.address;
        swap = std::make_shared<SwapService>(SwapEndpoints{maker.url(), nodes, debridge.url()}, store.stack.storage, session, clock);
        swap->execution().setUlvarGasHooks({}, {});
        swap->setDelay([](double) {});
    }
    void TearDown() override
    {
        swap.reset();
        chains->stop();
    }

    Json rpc(int64_t chainId, const std::string& method, JsonArray params = {}) const
    {
        return JSONRPCClient(nodes.at(chainId), std::make_shared<URLSession>()).call(method, Json(std::move(params)));
    }
    BigUInt coin(int64_t chainId) const
    {
        return BigUInt(Quantity::decode(rpc(chainId, "eth_getBalance", {Json(wallet.address), Json("latest")})));
    }
    BigUInt token(int64_t chainId, const std::string& contract) const
    {
        return SwapQuotes::word(EVMClient(nodes.at(chainId), chainId, session)
                                     .call(contract, *fromHex("70a08231" + std::string(24, '0') +
                                                              hex(Ethereum::addressBytes(wallet.address)))),
                                 0);
    }
    SwapSelection side(int64_t chainId, SwapToken token) const
    {
        return {SwapNetwork{chainId, "", std::nullopt, "Chain " + std::to_string(chainId), nodes.at(chainId), token.symbol},
                std::move(token)};
    }
    // The swap as the form quotes it and the confirmation reviews and runs it.
    std::pair<SwapHandoff, SwapSubmitted> run(SwapSelection source, SwapSelection dest, std::string amount)
    {
        SwapHandoff e;
        e.source = std::move(source);
        e.dest = std::move(dest);
        e.tokenAmount = std::move(amount);
        e.walletAddress = wallet.address;
        e.swapType = swap->catalogue().swapType(e.source.network.chainId, e.dest.network.chainId);
        e.quote = swap->quotes().quote(e.source, e.dest, e.tokenAmount, wallet.address);
        EXPECT_EQ(e.quote.error, "");
        SwapRunner::Engine engine = SwapRunner::engine(*swap, signer);
        engine.swapAccount = evmSwapAccount(wallet.address);
        e.review = SwapRunner::review(e, engine);
        const SwapSubmitted submitted = SwapRunner::execute(e, engine);
        return {e, submitted};
    }
    // The orders the DLN stub logged in a mined transaction.
    std::vector<std::string> taken(int64_t chainId, const std::string& hash) const
    {
        std::vector<std::string> ids;
        const Json receipt = rpc(chainId, "eth_getTransactionReceipt", {Json(hash)});
        for (const Json& log : *receipt.find("logs")->array())
            if (SwapReviewRules::sameAddress(JS::string(log.find("address")), kStub))
                ids.push_back(JS::string(&(*log.find("topics")->array())[1]));
        return ids;
    }
    int fills(const std::string& orderId) const
    {
        int n = 0;
        for (const Json& fill : state.records("debridge.fills")) n += JS::string(fill.find("orderId")) == orderId;
        return n;
    }
    // The order's terms as the stand-in's deBridge made them.
    Json terms(const std::string& orderId) const
    {
        for (const Json& order : state.records("debridge.orders"))
            if (JS::string(order.find("orderId")) == orderId) return order;
        return Json();
    }
};

const SwapToken kBnb{18, true, std::nullopt, "BNB", "BNB", ""};
const SwapToken kEth{18, true, std::nullopt, "Ether", "ETH", ""};

} // namespace

TEST_F(DeliveryOnAnvil, ACrossChainOrderDeliversItsAmountInItsTokenOnItsDestinationChainOnce)
{
    const SwapToken usdt{6, false, std::nullopt, "Tether USD", "USDT", kUsdtOnEthereum};
    const BigUInt before = token(kEthereum, kUsdtOnEthereum);
    const auto [e, submitted] = run(side(kBsc, kBnb), side(kEthereum, usdt), "0.05");
    ASSERT_EQ(submitted.swapType, SwapType::debridgeCrossChain);
    ASSERT_TRUE(submitted.orderId);
    const Json order = terms(*submitted.orderId);
    ASSERT_TRUE(order.isObject());
    const BigUInt ordered = *BigUInt::fromText(JS::string(order.find("takeAmount")));
    // The order takes what the user was quoted.
    EXPECT_EQ(ordered.description(), e.quote.debridgeEstOutputWei);
    EXPECT_EQ(token(kEthereum, kUsdtOnEthereum), before) << "nothing arrives before the order is looked up";

    const auto status = swap->execution().orderStatus(*submitted.orderId);
    ASSERT_TRUE(status);
    EXPECT_EQ(JS::string(status->find("status")), "Fulfilled");
    const std::string delivery = JS::string(status->find("dstChainTxHash"));
    ASSERT_FALSE(delivery.empty());
    EXPECT_EQ(JS::string(rpc(kEthereum, "eth_getTransactionReceipt", {Json(delivery)}).find("status")), "0x1");
    EXPECT_EQ(token(kEthereum, kUsdtOnEthereum), before + ordered);

    // Asked again (the poller, then the settling round): delivered once.
    EXPECT_EQ(JS::string(swap->execution().orderStatus(*submitted.orderId)->find("dstChainTxHash")), delivery);
    EXPECT_EQ(swap->history().settlePendingSwaps().settled, 1u);
    EXPECT_EQ(token(kEthereum, kUsdtOnEthereum), before + ordered);
}

TEST_F(DeliveryOnAnvil, AWUlvarSwapIsPaidInTheWUlvarTokenNotTheCoin)
{
    const SwapToken wulvarToken{18, false, std::nullopt, "Wrapped Ulvar", "WULVAR", wulvar};
    const BigUInt tokens = token(kUlvarChain, wulvar);
    const BigUInt coins = coin(kUlvarChain);
    // From Ethereum the bridge has no route into the Ulvar token there: the maker's transfer route.
    const auto [e, submitted] = run(side(kEthereum, kEth), side(kUlvarChain, wulvarToken), "0.1");
    ASSERT_EQ(submitted.swapType, SwapType::wulvarSwap);
    ASSERT_TRUE(e.quote.wulvar);
    ASSERT_FALSE(e.quote.wulvar->useDeBridge.value_or(false));
    ASSERT_TRUE(submitted.quoteId);

    const auto status = swap->execution().wulvarStatus(submitted.quoteId, std::nullopt);
    ASSERT_TRUE(status);
    EXPECT_EQ(JS::string(status->find("swapStatus")), "WULVAR_DELIVERED");
    // Exactly the quote's figure, in the token; the coin does not move.
    const BigUInt quoted = *BigUInt::fromText(SwapQuotes::parseUnits(Units::jsString(e.quote.wulvar->expectedOutput), 18));
    EXPECT_EQ(token(kUlvarChain, wulvar), tokens + quoted);
    EXPECT_EQ(coin(kUlvarChain), coins);
}

TEST_F(DeliveryOnAnvil, AWUlvarSwapThroughTheBridgeIsPaidOnceInWUlvarOnTheUlvarChain)
{
    const SwapToken wulvarToken{18, false, std::nullopt, "Wrapped Ulvar", "WULVAR", wulvar};
    const BigUInt tokens = token(kUlvarChain, wulvar);
    const auto [e, submitted] = run(side(kBsc, kBnb), side(kUlvarChain, wulvarToken), "0.01");
    ASSERT_EQ(submitted.swapType, SwapType::wulvarSwap);
    ASSERT_TRUE(e.quote.wulvar && e.quote.wulvar->useDeBridge.value_or(false));
    ASSERT_TRUE(submitted.orderId);
    const Json order = terms(*submitted.orderId);
    ASSERT_TRUE(order.isObject());
    // The order hands the Ulvar coin's Ethereum token to the maker's deposit address; the maker pays
    // as many WUlvar (both 18 places) to the wallet on the Ulvar chain.
    EXPECT_TRUE(SwapReviewRules::sameAddress(JS::string(order.find("receiver")), kSigner));
    const BigUInt ordered = *BigUInt::fromText(JS::string(order.find("takeAmount")));

    const auto status = swap->execution().wulvarStatus(std::nullopt, submitted.orderId);
    ASSERT_TRUE(status);
    EXPECT_EQ(JS::string(status->find("swapStatus")), "WULVAR_DELIVERED");
    const std::string payout = JS::string(status->find("payoutTxHash"));
    ASSERT_FALSE(payout.empty());
    EXPECT_EQ(JS::string(rpc(kUlvarChain, "eth_getTransactionReceipt", {Json(payout)}).find("status")), "0x1");
    EXPECT_EQ(token(kUlvarChain, wulvar), tokens + ordered);
    swap->execution().wulvarStatus(std::nullopt, submitted.orderId);
    EXPECT_EQ(token(kUlvarChain, wulvar), tokens + ordered);
}

// The forwarder's same-chain swap pays its quoted amount of the token out to the wallet, once, after
// the swap was mined: when its order is looked up, or when the wallet reports the swap complete.
TEST_F(DeliveryOnAnvil, ASameChainSwapDeliversItsQuotedAmountInItsTokenOnce)
{
    const SwapToken usdt{6, false, std::nullopt, "Tether USD", "USDT", kUsdtOnEthereum};
    const BigUInt before = token(kEthereum, kUsdtOnEthereum);
    const auto [e, submitted] = run(side(kEthereum, kEth), side(kEthereum, usdt), "0.01");
    ASSERT_EQ(submitted.swapType, SwapType::debridgeSameChain);
    ASSERT_FALSE(submitted.pending);
    const std::vector<std::string> orders = taken(kEthereum, submitted.hash);
    ASSERT_EQ(orders.size(), 1u);
    const BigUInt quoted = *BigUInt::fromText(e.quote.debridgeEstOutputWei);
    ASSERT_FALSE(quoted.isZero());

    const auto status = swap->execution().orderStatus(orders[0]);
    ASSERT_TRUE(status);
    EXPECT_EQ(JS::string(status->find("status")), "Fulfilled");
    const Json* delivered = status->find("dstChainTxHash");
    ASSERT_TRUE(delivered && delivered->string()) << "fulfilled only with its delivery";
    const std::string delivery = *delivered->string();
    EXPECT_EQ(JS::string(rpc(kEthereum, "eth_getTransactionReceipt", {Json(delivery)}).find("status")), "0x1");
    EXPECT_EQ(token(kEthereum, kUsdtOnEthereum), before + quoted);

    // The wallet's report of the mined swap, and a second look-up: still the one delivery.
    SwapBackendClient(maker.url(), session).logSwapComplete(submitted.hash, submitted.hash, 0);
    EXPECT_EQ(JS::string(swap->execution().orderStatus(orders[0])->find("dstChainTxHash")), delivery);
    EXPECT_EQ(fills(orders[0]), 1);
    EXPECT_EQ(token(kEthereum, kUsdtOnEthereum), before + quoted);

    // A second swap is paid on the wallet's report alone.
    const auto [again, second] = run(side(kEthereum, kEth), side(kEthereum, usdt), "0.01");
    ASSERT_FALSE(second.pending);
    const std::vector<std::string> secondOrders = taken(kEthereum, second.hash);
    ASSERT_EQ(secondOrders.size(), 1u);
    SwapBackendClient(maker.url(), session).logSwapComplete(second.hash, second.hash, 0);
    EXPECT_EQ(fills(secondOrders[0]), 1);
    EXPECT_EQ(token(kEthereum, kUsdtOnEthereum), before + quoted + *BigUInt::fromText(again.quote.debridgeEstOutputWei));
}
