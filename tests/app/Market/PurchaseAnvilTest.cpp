// The purchase end to end over the stand-in's market and its local Ulvar chain (anvil, the seed's
// Tolk token): two offers picked, reserved under the ceiling the stand-in checks, paid with a Tolk
// transfer of exactly the payment's gross to the collection wallet, and followed on the status
// page until the stand-in settles it. Then the transfers whose outcome is not known: a
// confirmation that runs out after the broadcast and a registration that fails are never offered
// again, and the status page shows their hash.
#include <gtest/gtest.h>

#include <algorithm>

#include "Encoding/JS.hpp"
#include "ManualTimers.hpp"
#include "MarketChainRig.hpp"
#include "MarketPagesRig.hpp"
#include "P2P/P2PService.hpp"
#include "Views/Market/P2PBuyModel.hpp"
#include "Views/Market/P2PPaymentStatusModel.hpp"

using namespace kovra;
using namespace kovra::test;

namespace {

const std::string kCheap = "8a9b0c1d-2e3f-4a5b-8c6d-7e8f9a0b1c2d";
const std::string kDear = "5f0c2a1e-7b1d-4c52-9a0e-1d2f3a4b5c6d";

// Each test gets its own chain, market, payment store and buyer. The helpers drive the page models
// and wait for them, so a test body reads as reserve, pay, then check balances, broadcasts and the
// stored record.
class PurchaseOnAnvil : public ::testing::Test {
protected:
    void SetUp() override
    {
        qtApp();
        // A commission of 100 basis points is 1%, charged to the buyer. The reply is set before
        // any page model starts, so the buy page finds buying enabled.
        chain.market.market.reply("GET", kMarketPath + "ulvar_p2pConfig", 200,
                                  R"({"status":"success","data":{"enabled":true,"buyingEnabled":true,"commissionBps":100,)"
                                  R"("feePayer":"BUYER","tolkUsdRate":"1","termsVersion":"2026-10","minAmountUlvar":"1"}})");
        Wallets wallets;
        wallets.EVM.push_back(evmAccount(buyer, "Main"));
        auto client = std::make_shared<P2PClient>(chain.market.market.url() + "/api/v2/tesmo-p2p", chain.market.session,
                                                  chain.market.clock);
        // The payment store lives in memory, so no record passes from one test to the next. Chain
        // calls go through the proxy, whose list of methods is what sends() counts.
        host.service = std::make_shared<P2PService>(
            client, P2PPayment::Store::memory(), std::make_shared<JSONRPCClient>(chain.proxy->url(), std::make_shared<URLSession>()),
            [wallets] { return std::optional<AccountInfos>(wallets.infos()); },
            std::make_shared<WalletsSigner>(WalletsSigner::of(wallets)), chain.market.clock);
        host.at = chain.market.clock.now();
        // The service holds this same client, so the login made here also covers the calls the
        // service makes through it.
        client->login(keysOf(buyer), buyer.address);
    }
    // Runs before the fixture's members are destroyed, so a job still on the pool cannot touch a
    // host, chain or clock that is gone.
    void TearDown() override { QThreadPool::globalInstance()->waitForDone(); }

    bool idle(const P2PBuyModel& model) { return eventually([&] { return !model.loading() && !model.busy(); }, 60'000); }
    // The buy page with both offers picked and reserved.
    std::unique_ptr<P2PBuyModel> reserved()
    {
        // The checks here are EXPECT because gtest's ASSERT macros return nothing and cannot be
        // used in a function with a return value. After a failure the helper therefore carries on,
        // and the later checks may fail as well.
        auto model = std::make_unique<P2PBuyModel>(host, timers);
        model->start();
        EXPECT_TRUE(idle(*model));
        // Balances are waited for separately, since idle() looks at loading and busy alone.
        EXPECT_TRUE(eventually([&] { return model->balances().has_value(); }));
        for (const auto& offer : model->offers())
            if (offer.key == kCheap || offer.key == kDear) model->toggle(offer.ask);
        // The cheap offer alone gets a typed amount; the other keeps what toggling gave it.
        model->setAmount(kCheap, QStringLiteral("100"));
        EXPECT_TRUE(model->canReserve());
        model->reserve();
        EXPECT_TRUE(idle(*model));
        EXPECT_EQ(model->content(), P2PBuyModel::Content::pay);
        return model;
    }
    // Call this after a successful reservation: created() is dereferenced without a check.
    std::string uuidOf(const P2PBuyModel& model) const { return JS::string(model.created()->find("paymentUuid")); }
    // The count runs from the start of the proxy's record, so tests take it before and after an
    // action and compare the two.
    int sends() const
    {
        const auto methods = chain.proxy->methods();
        return static_cast<int>(std::count(methods.begin(), methods.end(), "eth_sendRawTransaction"));
    }
    std::unique_ptr<P2PPaymentStatusModel> status(const std::string& uuid)
    {
        auto model = std::make_unique<P2PPaymentStatusModel>(host, QString::fromStdString(uuid), timers);
        model->start();
        EXPECT_TRUE(eventually([&] { return !model->loading() && !model->reloading(); }, 60'000));
        // Work still on the pool can set off another reload, so the pool is drained first and the
        // page is then waited for once more.
        QThreadPool::globalInstance()->waitForDone();
        EXPECT_TRUE(eventually([&] { return !model->reloading(); }));
        return model;
    }

    // Declared before the timers, which take its clock when they are built. Members are
    // initialised in this order and destroyed in reverse.
    MarketChain chain;
    Trader buyer = trader(0);
    FakeMarketHost host;
    ManualTimers timers{chain.market.clock};
};

} // namespace

TEST_F(PurchaseOnAnvil, BuysTwoOffersPaysTheExactGrossAndFollowsItToSettled)
{
    auto model = reserved();
    const std::string uuid = uuidOf(*model);
    const BigUInt gross = model->gross();
    const BigUInt most = model->preview()->maxGross;
    EXPECT_LE(gross, most);
    // Both balances are read after the reservation and before paying, so the difference seen later
    // is the payment alone.
    const BigUInt before = chain.tolkOf(kCollection);
    const BigUInt buyerBefore = chain.tolkOf(buyer.address);

    model->pay();
    ASSERT_TRUE(idle(*model));
    EXPECT_FALSE(model->notice());
    EXPECT_EQ(host.visited.back(), QString::fromStdString("/p2p/payment/" + uuid));
    EXPECT_EQ(chain.tolkOf(kCollection), before + gross);
    // Written as a sum to avoid subtracting unsigned amounts: with 50 before and a gross of 7, the
    // buyer must hold 43, and 43 + 7 gives 50.
    EXPECT_EQ(chain.tolkOf(buyer.address) + gross, buyerBefore);
    EXPECT_TRUE(host.service->store().get(uuid)->registered);

    auto page = status(uuid);
    EXPECT_EQ(JS::string(page->payment()->find("status")), "VERIFIED");
    EXPECT_EQ(page->legs().size(), 2u);
    EXPECT_FALSE(page->txFromHere());
    // Nothing waits in real time: the shared clock moves on first, then the timers run one poll
    // interval, and that poll has to find the payment settled.
    chain.market.clock.advance(std::chrono::seconds(6));
    timers.advance(std::chrono::seconds(P2PPaymentStatusModel::pollSeconds));
    ASSERT_TRUE(eventually([&] { return page->settled(); }));
    // The record is waited for on its own, as it may be marked done after the page already shows
    // the settled state.
    ASSERT_TRUE(eventually([&] { return host.service->store().get(uuid)->done; }));
    EXPECT_TRUE(host.service->store().get(uuid)->registered);
    page->viewPosition();
    EXPECT_EQ(host.visited.back(), "/p2p/position");
    // Paying again sends nothing more.
    const int sent = sends();
    model->pay();
    ASSERT_TRUE(idle(*model));
    EXPECT_EQ(sends(), sent);
    EXPECT_EQ(chain.tolkOf(kCollection), before + gross);
}

TEST_F(PurchaseOnAnvil, ATransferWhoseConfirmationRunsOutIsPendingAndNeverSentTwice)
{
    auto model = reserved();
    const std::string uuid = uuidOf(*model);
    const BigUInt before = chain.tolkOf(kCollection);
    {
        // Holds back mining until the end of this block, so the transfer is broadcast but no
        // confirmation can arrive. The proxy's own mining after a send has to be off too, or it
        // would confirm the transfer.
        NoAutomine held(*chain.node);
        chain.proxy->mineAfterSend = false;
        model->pay();
        ASSERT_TRUE(idle(*model));
        EXPECT_FALSE(model->notice()); // never "could not be sent"
        ASSERT_TRUE(model->sent());
        const auto record = host.service->store().get(uuid);
        ASSERT_TRUE(record);
        EXPECT_EQ(model->sent()->hash.toStdString(), record->txHash);
        EXPECT_EQ(model->sent()->sentence.toStdString(), P2PPayment::mayStillArriveText);
        EXPECT_EQ(host.visited.back(), QString::fromStdString("/p2p/payment/" + uuid));
        EXPECT_FALSE(model->canPay());
        const int sent = sends();
        model->pay();
        // Checked at once, without waiting: a refused payment must not even start work.
        EXPECT_FALSE(model->busy());
        EXPECT_EQ(sends(), sent);

        // The market has not seen the hash: the status page shows the one sent from here.
        auto page = status(uuid);
        EXPECT_TRUE(page->txFromHere());
        EXPECT_EQ(page->txHash().toStdString(), record->txHash);
        chain.proxy->mineAfterSend = true;
    }
    // Once mined, it is the one transfer of the payment.
    EXPECT_EQ(chain.tolkOf(kCollection), before + model->gross());
}

TEST_F(PurchaseOnAnvil, AFailedRegistrationKeepsTheHashAndOffersNoSecondPayment)
{
    auto model = reserved();
    const std::string uuid = uuidOf(*model);
    const BigUInt before = chain.tolkOf(kCollection);
    // Only the registration call fails. The transfer goes through the chain proxy, so it is still
    // mined and the collection wallet still receives the gross.
    chain.market.market.reply("POST", kMarketPath + "ulvar_p2pSubmitPayment", 503, "<html>down</html>", "text/html");
    model->pay();
    ASSERT_TRUE(idle(*model));
    EXPECT_FALSE(model->notice());
    ASSERT_TRUE(model->sent());
    EXPECT_EQ(model->sent()->sentence.toStdString(), "Your Tolk transfer was sent, but the market has not registered it yet: "
                                                     "Unexpected response (503). It is registered when you return to P2P; do "
                                                     "not pay again.");
    EXPECT_EQ(host.visited.back(), QString::fromStdString("/p2p/payment/" + uuid));
    EXPECT_EQ(chain.tolkOf(kCollection), before + model->gross());
    const int sent = sends();
    model->pay();
    EXPECT_EQ(sends(), sent);
    EXPECT_EQ(chain.tolkOf(kCollection), before + model->gross());
}

// A hostile market through the stand-in's control route: the reservation it answers names another
// recipient, or asks more than the signed ceiling. Paying sends nothing and says why.
TEST_F(PurchaseOnAnvil, AReservationWithAForeignRecipientOrARaisedGrossSendsNothing)
{
    // Shares the market's state, so a change posted here alters the reservation the market answers
    // next.
    StandinServer control{chain.market.state, "control"};
    auto nextPayment = [&](const Json& body) {
        auto answer = httplib::Client(control.url()).Post("/_standin/market/next-payment", body.dump(), "application/json");
        // Zero means no HTTP answer came at all, which keeps a failed connection apart from a
        // refusal such as 400.
        return answer ? answer->status : 0;
    };
    struct Row {
        Json change;
        std::string sentence;
    };
    // The first row uses a well-formed address, so it is accepted by the control route and fails
    // at the recipient check. The second adds 5 × 10^18 of the smallest unit to the gross, which
    // lifts it over the ceiling.
    const std::vector<Row> rows = {
        {Json::objectOf({{"payTo", "0x000000000000000000000000000000000000dEaD"}}),
         "The recipient does not match the P2P collection wallet."},
        {Json::objectOf({{"extraGrossWei", "5000000000000000000"}}), "The amount to pay is more than you approved. Nothing was sent."},
    };
    for (const Row& row : rows) {
        // Posted before reserved(), because the change applies to the next reservation and not to
        // one already made.
        ASSERT_EQ(nextPayment(row.change), 200);
        auto model = reserved();
        const BigUInt collected = chain.tolkOf(kCollection);
        const BigUInt held = chain.tolkOf(buyer.address);
        // An unchanged nonce shows that no transaction of the buyer's was mined, of whatever kind;
        // the balances alone would show only Tolk transfers.
        const uint64_t nonce = chain.nonceOf(buyer.address);
        const int sent = sends();
        model->pay();
        ASSERT_TRUE(idle(*model));
        ASSERT_TRUE(model->notice()) << row.sentence;
        EXPECT_FALSE(model->notice()->ok);
        EXPECT_EQ(model->notice()->text.toStdString(), row.sentence);
        EXPECT_FALSE(model->sent());
        EXPECT_EQ(sends(), sent);
        EXPECT_EQ(chain.tolkOf(kCollection), collected);
        EXPECT_EQ(chain.tolkOf(buyer.address), held);
        EXPECT_EQ(chain.nonceOf(buyer.address), nonce);
    }
    // Anything else is refused, and the next reservation is the market's own again.
    EXPECT_EQ(nextPayment(Json::objectOf({{"payTo", "nobody"}})), 400);
    EXPECT_EQ(nextPayment(Json::emptyObject()), 400);
    // A full purchase now succeeds, which shows that the earlier changes were used up and the two
    // refused ones left nothing behind.
    auto model = reserved();
    model->pay();
    ASSERT_TRUE(idle(*model));
    EXPECT_FALSE(model->notice());
}
