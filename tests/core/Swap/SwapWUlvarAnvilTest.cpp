// WUlvar swaps end to end on two local chains of the stand-in's seed: the Ulvar chain and BNB
// Chain, each on its own anvil, with the stand-in's maker taking the swap request, checking the
// transfer on the source chain and paying out on the other, and sending gas top-ups.
#include <gtest/gtest.h>

#include <thread>

#include "Encoding/Hex.hpp"
#include "Swap/UlvarGasTopup.hpp"
#include "DeBridgeRoutes.hpp"
#include "KeySigner.hpp"
#include "Keys/Accounts.hpp"
#include "Backend/SwapBackendClient.hpp"
#include "Keys/KeyText.hpp"
#include "Signing/Ethereum.hpp"
#include "LocalChains.hpp"
#include "Network/EVMClient.hpp"
#include "Network/JSONRPCClient.hpp"
#include "Swap/SwapRunner.hpp"
#include "SwapRig.hpp"

using namespace kovra;
using namespace kovra::test;

namespace {

constexpr int64_t kBsc = 56;
const std::string kUsdt = "0x55d398326f99059fF775485246999027B3197955";
const std::string kSigner = "0x2B5AD5c4795c026514f8317c7a215E218DcCD6cF"; // the seed's deposit signer
const std::string kCustody = "0x6813Eb9362372EEF6200f3b1dbC3f819671cBA69";  // the seed's custody wallet
const std::string kUlvarOnEthereum = "0x00000000000000000000000000000000001e0a17"; // in deBridge's seeded list
const std::string kStub(standin::DeBridgeRoutes::dlnStub);

class WUlvarOnAnvil : public ::testing::Test {
protected:
    SwapBundle bundle{R"({"ulvarChainId":4242424242,"dexCustodyWallet":")" + kCustody + R"(","wulvarDepositAddresses":[")" +
                      kCustody + R"(",")" + kSigner + R"("],"ulvarEthTokenAddress":")" + kUlvarOnEthereum +
                      R"(","debridgeContracts":{"56":[")" + kStub + R"("]}})"};
    ManualClock clock{Clock::WallTime(std::chrono::seconds(1'800'000'000))};
    standin::State state{standinSeed(), clock};
    StandinServer maker{state, "maker"};
    StandinServer debridge{state, "debridge"};
    std::unique_ptr<standin::LocalChains> chains;
    std::shared_ptr<URLSession> session = std::make_shared<URLSession>();
    std::shared_ptr<SwapService> swap;
    Accounts::EVMAccount wallet = Accounts::evm(standin::publicTestPhrase, 0);
    std::shared_ptr<const AccountSigner> signer = std::make_shared<WalletsSigner>(signerOf(wallet.privateKey.reveal()));
    std::string ulvarNode, bscNode;

    void SetUp() override
    {
        state.setUlvarChainId(static_cast<uint64_t>(kUlvarChain));
        chains = std::make_unique<standin::LocalChains>(
            KOVRA_SOURCE_DIR "/tests/peers/node_modules/@foundry-rs/anvil-linux-amd64/bin/anvil",
            std::vector<uint64_t>{static_cast<uint64_t>(kUlvarChain), kBsc});
        chains->prepare(state.seed(), standin::ChainContracts::load(KOVRA_FIXTURES_DIR "/evm"), state);
        ulvarNode = state.chain(kUlvarChain)->rpc;
        bscNode = state.chain(kBsc)->rpc;
        swap = std::make_shared<SwapService>(
            SwapEndpoints{maker.url(), {{kBsc, bscNode}, {kUlvarChain, ulvarNode}}, debridge.url()}, nullptr, session, clock);
    }
    void TearDown() override
    {
        swap.reset();
        chains->stop();
    }

    Json rpc(const std::string& node, const std::string& method, JsonArray params = {}) const
    {
        return JSONRPCClient(node, std::make_shared<URLSession>()).call(method, Json(std::move(params)));
    }
    BigUInt coin(const std::string& node, const std::string& who) const
    {
        return BigUInt(Quantity::decode(rpc(node, "eth_getBalance", {Json(who), Json("latest")})));
    }
    // A WUlvar swap of the seed's wallet with the backend's quote of `expected` whole tokens.
    SwapExecution::Params wulvarSwap(int64_t from, int64_t to, SwapToken sold, SwapToken bought, std::string amount,
                                   std::string quoteId, double expected, bool useDeBridge = false) const
    {
        SwapExecution::Params p(from, to, std::move(sold), std::move(bought), std::move(amount), wallet.address, signer);
        WUlvarQuote quote;
        quote.quoteId = std::move(quoteId);
        quote.expectedOutput = expected;
        if (useDeBridge) quote.useDeBridge = true;
        p.wulvarQuote = quote;
        return p;
    }
    BigUInt token(const std::string& who) const
    {
        return SwapQuotes::word(EVMClient(bscNode, kBsc, session).call(kUsdt, *fromHex("70a08231" + std::string(24, '0') +
                                                                                        hex(Ethereum::addressBytes(who)))),
                                 0);
    }
};

} // namespace

TEST_F(WUlvarOnAnvil, AnEvmSourceTransferIsAnnouncedPaidOutOnTheUlvarChainAndReportedCompleted)
{
    swap->execution().setUlvarGasHooks({}, {});
    const SwapToken usdt{18, false, std::nullopt, "Binance-Peg BSC-USD", "USDT", kUsdt};
    const SwapExecution::Params p =
        wulvarSwap(kBsc, kUlvarChain, usdt, SwapToken{18, true, std::nullopt, "Ulvar", "ULVAR", ""}, "2.5", "q-9", 1.5);
    const BigUInt deposited = token(kSigner);
    const BigUInt paid = coin(ulvarNode, wallet.address);

    const auto result = swap->execution().execute(p);
    EXPECT_EQ(result.swapType, SwapType::wulvarSwap);
    EXPECT_EQ(result.quoteId, "q-9");
    EXPECT_FALSE(result.notice);
    // An ERC-20 transfer of exactly the amount to the backend's deposit address.
    EXPECT_EQ(token(kSigner), deposited + *BigUInt::fromText("2500000000000000000"));

    // The request reached the backend with its nine keys before the transfer, with the bearer.
    const JsonArray requests = state.records("swap.requests");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].find("body")->object()->size(), 9u);
    const auto& log = maker.requests();
    std::size_t requestAt = log.size(), initiateAt = log.size();
    for (std::size_t i = 0; i < log.size(); ++i) {
        if (log[i].path == "/api/v2/swap/ulvar_submitSwapRequest") {
            requestAt = i;
            EXPECT_EQ(log[i].header("Authorization").rfind("Bearer ", 0), 0u);
        }
        if (log[i].path == "/api/v2/wulvar-swap/ulvar_initiateSwapExecution") initiateAt = i;
    }
    EXPECT_LT(requestAt, initiateAt);

    // The stand-in checked the transfer on BNB Chain and paid the expected output on the Ulvar chain.
    EXPECT_EQ(coin(ulvarNode, wallet.address), paid + *BigUInt::fromText("1500000000000000000"));
    const auto status = swap->execution().wulvarStatus(std::string("q-9"), std::nullopt);
    ASSERT_TRUE(status);
    EXPECT_EQ(*status->find("swapStatus")->string(), "WULVAR_DELIVERED");
    const std::string payoutHash = *status->find("payoutTxHash")->string();
    EXPECT_TRUE(rpc(ulvarNode, "eth_getTransactionReceipt", {Json(payoutHash)}).isObject());
}

TEST_F(WUlvarOnAnvil, AnUlvarSourceTransferGoesToTheCustodyWalletAndIsPaidOutOnTheOtherChain)
{
    swap->execution().setUlvarGasHooks({}, {});
    rpc(ulvarNode, "anvil_setBalance", {Json(wallet.address), Json("0xde0b6b3a7640000")}); // 1 coin
    const SwapExecution::Params p = wulvarSwap(kUlvarChain, kBsc, SwapToken{18, true, std::nullopt, "Ulvar", "ULVAR", ""},
                                             SwapToken{18, true, std::nullopt, "BNB", "BNB", ""}, "0.25", "q-30", 0.5);
    const BigUInt custody = coin(ulvarNode, kCustody);
    const BigUInt paid = coin(bscNode, wallet.address);

    const auto result = swap->execution().execute(p);
    EXPECT_EQ(result.quoteId, "q-30");
    EXPECT_FALSE(result.notice);
    EXPECT_EQ(coin(ulvarNode, kCustody), custody + BigUInt::pow10(17) * BigUInt(25) / BigUInt(10));
    const JsonArray requests = state.records("swap.requests");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(*requests[0].find("body")->find("srcNetwork")->string(), "UlvarEVM");
    EXPECT_EQ(coin(bscNode, wallet.address), paid + BigUInt::pow10(17) * BigUInt(5));
    const auto status = swap->execution().wulvarStatus(std::string("q-30"), std::nullopt);
    ASSERT_TRUE(status);
    EXPECT_EQ(*status->find("swapStatus")->string(), "WULVAR_DELIVERED");
}

TEST_F(WUlvarOnAnvil, TheStandinPaysATransferOnceAndOnlyWhenItReachedADepositAddress)
{
    const auto key = KeyText::privateKey(wallet.privateKey.reveal());
    ASSERT_TRUE(key);
    EVMClient bsc(bscNode, kBsc, session);
    auto announce = [&](const std::string& quoteId, const std::string& hash) {
        const SwapExecution::Params p = wulvarSwap(kBsc, kUlvarChain, SwapToken{18, true, std::nullopt, "BNB", "BNB", ""},
                                                 SwapToken{18, true, std::nullopt, "Ulvar", "ULVAR", ""}, "0.01", quoteId, 1);
        swap->backend()->submitSwapRequest(SwapExecution::swapRequestRecord(p, *p.wulvarQuote, "BNB", "ULVAR"), std::nullopt);
        swap->backend()->initiateSwapExecution(quoteId, hash, std::nullopt);
        return swap->execution().wulvarStatus(quoteId, std::nullopt);
    };
    const BigUInt start = coin(ulvarNode, wallet.address);
    const UIntBytes hundredth(uint64_t{10'000'000'000'000'000});

    // Coin sent somewhere else is no swap input: nothing is paid out.
    const std::string stranger = "0x00000000000000000000000000000000005a9e01";
    const std::string elsewhere = bsc.send(*key, stranger, {}, hundredth);
    bsc.waitForReceipt(elsewhere, 30, 0.05);
    const auto refused = announce("q-20", elsewhere);
    ASSERT_TRUE(refused);
    EXPECT_EQ(*refused->find("swapStatus")->string(), "FAILED");
    EXPECT_EQ(*refused->find("reason")->string(), "The transfer did not pay a deposit address");
    EXPECT_EQ(coin(ulvarNode, wallet.address), start);

    // Coin sent to the deposit signer is paid out once, however often it is announced.
    const std::string deposited = bsc.send(*key, kSigner, {}, hundredth);
    bsc.waitForReceipt(deposited, 30, 0.05);
    const auto paid = announce("q-21", deposited);
    ASSERT_TRUE(paid);
    EXPECT_EQ(*paid->find("swapStatus")->string(), "WULVAR_DELIVERED");
    EXPECT_EQ(coin(ulvarNode, wallet.address), start + BigUInt::pow10(18));
    swap->backend()->initiateSwapExecution("q-21", deposited, std::nullopt);
    EXPECT_EQ(coin(ulvarNode, wallet.address), start + BigUInt::pow10(18));
}

TEST_F(WUlvarOnAnvil, CoinArrivingDuringTheWaitEndsItEvenBelowTheThreshold)
{
    // The backend accepts at once and pays later: the test funds the account during the wait.
    maker.reply("GET", "/" + std::string(UlvarGasTopup::topupPath), 200, R"({"status":"success","message":"queued"})");
    rpc(ulvarNode, "anvil_setBalance", {Json(wallet.address), Json("0xb1a2bc2ec50000")}); // 0.05
    std::atomic<int> delays{0};
    swap->setDelay([&](double seconds) {
        if (++delays == 3) rpc(ulvarNode, "anvil_setBalance", {Json(wallet.address), Json("0xd529ae9e860000")}); // 0.06
        clock.advance(std::chrono::nanoseconds(static_cast<int64_t>(seconds * 1e9)));
    });
    swap->gasTopup().ensureUlvarGasBeforeSwap(wallet.address, *signer, 20, 2);
    // Any rise counts once the first balance was read: the pass after the third wait sees it.
    EXPECT_EQ(delays.load(), 3);
    EXPECT_EQ(requestsTo(maker, "/" + std::string(UlvarGasTopup::topupPath)), 1);
}

TEST_F(WUlvarOnAnvil, TheStandinsTopupEndsTheWaitOnceTheCoinArrives)
{
    // Less than a tenth of a coin on the Ulvar chain: the swap engine asks, the stand-in sends 0.2.
    rpc(ulvarNode, "anvil_setBalance", {Json(wallet.address), Json("0x" + std::string("b1a2bc2ec50000"))}); // 0.05
    std::atomic<int> delays{0};
    swap->setDelay([&](double seconds) {
        ++delays;
        clock.advance(std::chrono::nanoseconds(static_cast<int64_t>(seconds * 1e9)));
    });
    swap->gasTopup().ensureUlvarGasBeforeSwap(wallet.address, *signer, 20, 2);
    EXPECT_EQ(state.records("swap.topups").size(), 1u);
    EXPECT_EQ(coin(ulvarNode, wallet.address), *BigUInt::fromText("250000000000000000"));
    EXPECT_LT(delays.load(), 10); // ended by the coin, not by the time limit

    // Now above the threshold: no request at all.
    swap->gasTopup().ensureUlvarGasBeforeSwap(wallet.address, *signer, 20, 2);
    swap->gasTopup().requestUlvarGasTopupIfNeeded(wallet.address, *signer);
    EXPECT_EQ(state.records("swap.topups").size(), 1u);
}

TEST_F(WUlvarOnAnvil, TheDebridgeRouteDeliversToTheDepositAddressAndLogsItsRecord)
{
    swap->execution().setUlvarGasHooks({}, {});
    swap->setDelay([](double) {});
    SwapExecution::Params p = wulvarSwap(kBsc, kUlvarChain, SwapToken{18, true, std::nullopt, "BNB", "BNB", ""},
                                       SwapToken{18, true, std::nullopt, "Ulvar", "ULVAR", ""}, "0.01", "q-12", 3.25, true);
    // What the confirmed quote showed: the amount with its operating expense, and the fixed fee.
    p.payAmountWei = "10020000000000000";
    p.nativeValueWei = "1000000000000000";

    const auto result = swap->execution().execute(p);
    EXPECT_EQ(result.swapType, SwapType::wulvarSwap);
    EXPECT_FALSE(result.quoteId);
    EXPECT_FALSE(result.hash.empty());
    // The order delivers the Ulvar coin's Ethereum token to the backend's deposit address.
    int orders = 0;
    for (const auto& request : debridge.requests()) {
        if (request.path != "/dln/order/create-tx") continue;
        ++orders;
        EXPECT_NE(request.target.find("dstChainTokenOutRecipient=" + kSigner), std::string::npos) << request.target;
        EXPECT_NE(request.target.find("dstChainId=1&"), std::string::npos) << request.target;
        EXPECT_NE(request.target.find("dstChainTokenOut=" + kUlvarOnEthereum), std::string::npos) << request.target;
    }
    EXPECT_GE(orders, 1);
    const std::string logPath = "/api/v2/debridge-swap/ulvar_postDeBridgeSwapTxInitiate";
    // The log is posted on a thread of its own.
    for (int i = 0; i < 10000 && requestsTo(maker, logPath) == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    Json record;
    for (const auto& request : maker.requests())
        if (request.path == logPath) record = Json::parse(request.body);
    ASSERT_TRUE(record.isObject());
    EXPECT_EQ(record.object()->size(), 22u);
    EXPECT_EQ(*record.find("txHash")->string(), result.hash);
    EXPECT_EQ(*record.find("fromAmount")->string(), "10000000000000000");
    EXPECT_EQ(*record.find("toAmount")->string(), "3250000000000000000");
    EXPECT_EQ(*record.find("toNetworkSymbol")->string(), "Ulvar");
}

TEST_F(WUlvarOnAnvil, TheReviewNamesTheDepositAddressAndARunPayingAnotherIsRefusedUntold)
{
    swap->execution().setUlvarGasHooks({}, {});
    const SwapToken usdt{18, false, std::nullopt, "Binance-Peg BSC-USD", "USDT", kUsdt};
    SwapExecution::Params p =
        wulvarSwap(kBsc, kUlvarChain, usdt, SwapToken{18, true, std::nullopt, "Ulvar", "ULVAR", ""}, "2.5", "q-31", 1.5);
    // A token pays through its contract to the backend's deposit address; no approval, no coin.
    const SwapReview review = swap->execution().review(p);
    EXPECT_TRUE(SwapReviewRules::sameAddress(review.target, kUsdt));
    EXPECT_TRUE(SwapReviewRules::sameAddress(review.payee, kSigner));
    EXPECT_EQ(review.spender, "");
    EXPECT_EQ(review.valueUnits, "0");
    EXPECT_FALSE(review.feeUnits.empty());

    // The user saw another deposit address than the one the run would pay: the backend is not
    // even told of the swap, and nothing leaves the wallet.
    const BigUInt before = token(kSigner);
    p.reviewed = review;
    p.reviewed->payee = kCustody;
    try {
        swap->execution().execute(p);
        ADD_FAILURE() << "paid an address that was not reviewed";
    } catch (const SwapError& error) {
        EXPECT_EQ(std::string(error.what()), SwapReviewRules::targetChanged);
    }
    EXPECT_TRUE(state.records("swap.requests").empty());
    EXPECT_EQ(token(kSigner), before);

    // The reviewed one goes through.
    p.reviewed = review;
    EXPECT_EQ(swap->execution().execute(p).quoteId, "q-31");
    EXPECT_EQ(token(kSigner), before + *BigUInt::fromText("2500000000000000000"));
}

TEST_F(WUlvarOnAnvil, TheDebridgeRouteRunsFromItsOwnQuoteThroughTheConfirmation)
{
    swap->execution().setUlvarGasHooks({}, {});
    swap->setDelay([](double) {});
    // The form's swap: BNB into the Ulvar coin, quoted by the engine itself (deBridge's estimate).
    SwapHandoff e;
    e.source = {SwapNetwork{kBsc, "", std::nullopt, "BNB Chain", bscNode, "BNB"}, SwapToken{18, true, std::nullopt, "BNB", "BNB", ""}};
    e.dest = {SwapNetwork{kUlvarChain, "", std::nullopt, "Ulvar", ulvarNode, "ULVAR"},
              SwapToken{18, true, std::nullopt, "Ulvar", "ULVAR", ""}};
    e.tokenAmount = "0.01";
    e.walletAddress = wallet.address;
    e.swapType = swap->catalogue().swapType(kBsc, kUlvarChain);
    ASSERT_EQ(e.swapType, SwapType::wulvarSwap);
    e.quote = swap->quotes().quote(e.source, e.dest, e.tokenAmount, wallet.address);
    ASSERT_EQ(e.quote.error, "");
    ASSERT_TRUE(e.quote.wulvar && e.quote.wulvar->useDeBridge.value_or(false));
    // The quote carries what the order asks: the amount with its expense and the fee beside it.
    ASSERT_FALSE(e.quote.payAmountWei.empty());
    EXPECT_GE(*BigUInt::fromText(e.quote.payAmountWei), BigUInt(10'000'000'000'000'000));

    SwapRunner::Engine engine = SwapRunner::engine(*swap, signer);
    engine.swapAccount = evmSwapAccount(wallet.address);
    // The confirmation's review, then the run it binds: neither says the amounts are missing.
    e.review = SwapRunner::review(e, engine);
    EXPECT_TRUE(SwapReviewRules::sameAddress(e.review->payee, kSigner));
    const BigUInt value = *BigUInt::fromText(e.review->valueUnits);
    EXPECT_EQ(value, *BigUInt::fromText(e.quote.payAmountWei) + BigUInt::fromText(e.quote.nativeValueWei).value_or(BigUInt()));
    const SwapSubmitted submitted = SwapRunner::execute(e, engine);
    EXPECT_EQ(submitted.swapType, SwapType::wulvarSwap);
    const Json sent = rpc(bscNode, "eth_getTransactionByHash", {Json(submitted.hash)});
    ASSERT_TRUE(sent.isObject());
    EXPECT_EQ(*BigUInt::jsInteger(*sent.find("value")->string()), value);
}
