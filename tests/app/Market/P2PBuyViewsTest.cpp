// The purchase and payment status pages' real widgets offscreen, over the stand-in's market
// routes: picking an offer, an invalid amount, reserving, the countdown on manual timers, Cancel
// back to the market, no navigation while locked, and the status cards of a settled and of a
// failed payment.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QTest>
#include <QTextDocument>

#include "ManualTimers.hpp"
#include "MarketScreens.hpp"
#include "Views/Market/P2PBuyModel.hpp"
#include "Views/Market/P2PBuyView.hpp"
#include "Views/Market/P2PKit.hpp"
#include "Views/Market/P2PPaymentStatusModel.hpp"
#include "Views/Market/P2PPaymentStatusView.hpp"

using namespace kovra;
using namespace kovra::test;

namespace {

const std::string kCheap = "8a9b0c1d-2e3f-4a5b-8c6d-7e8f9a0b1c2d";

class PurchaseScreens : public MarketScreens {
protected:
    void SetUp() override
    {
        MarketScreens::SetUp();
        answer("GET", "ulvar_p2pConfig",
               R"({"buyingEnabled":true,"commissionBps":100,"feePayer":"BUYER","tolkUsdRate":"1","termsVersion":"2026-10","minAmountUlvar":"1"})");
        signIn();
    }
    // The timers outlive the page that holds their handles.
    ManualTimers timers{rig.clock};
};

} // namespace

TEST_F(PurchaseScreens, PickTypeReserveCountDownAndCancel)
{
    auto* view = show(new P2PBuyView(new P2PBuyModel(host, timers)));
    P2PBuyModel& model = view->model();
    ASSERT_TRUE(eventually([&] { return !model.loading(); }));
    EXPECT_TRUE(showsText("Offers "));
    EXPECT_TRUE(showsText("$0.041"));
    auto picks = visible<QCheckBox>();
    ASSERT_EQ(picks.size(), 3u);
    EXPECT_FALSE(picks[2]->isEnabled()); // too small
    QTest::mouseClick(picks[0], Qt::LeftButton, {}, QPoint(6, picks[0]->height() / 2));
    ASSERT_TRUE(eventually([&] { return view->amountInput(kCheap) != nullptr; }));
    EXPECT_TRUE(showsText("Offers · 1/5 picked"));
    P2PInput* amount = view->amountInput(kCheap);
    EXPECT_EQ(amount->text(), "1200.5");
    EXPECT_FALSE(amount->error());
    amount->edit()->selectAll();
    QTest::keyClicks(amount->edit(), QStringLiteral("12e"));
    EXPECT_TRUE(amount->error());
    EXPECT_FALSE(named<P2PButton>("p2pReserve")->isEnabled());
    amount->edit()->selectAll();
    QTest::keyClicks(amount->edit(), QStringLiteral("100"));
    EXPECT_FALSE(amount->error());
    EXPECT_TRUE(showsText("100 Ulvar"));
    P2PButton* reserve = named<P2PButton>("p2pReserve");
    ASSERT_TRUE(reserve->isEnabled());
    QTest::mouseClick(reserve, Qt::LeftButton);
    ASSERT_TRUE(eventually([&] { return named<P2PButton>("p2pPay") != nullptr; }));
    EXPECT_TRUE(showsText("Pay in Tolk"));
    EXPECT_TRUE(showsText("5:00"));
    EXPECT_TRUE(showsText("Commission (paid by you)"));
    host.at += std::chrono::seconds(1);
    timers.advance(std::chrono::seconds(1));
    ASSERT_TRUE(eventually([&] { return showsText("4:59"); }));

    host.setState(AuthSession::State::locked);
    QTest::mouseClick(named<P2PButton>("p2pCancel"), Qt::LeftButton);
    EXPECT_TRUE(host.visited.empty());
    host.setState(AuthSession::State::unlocked);
    QTest::mouseClick(named<P2PButton>("p2pCancel"), Qt::LeftButton);
    EXPECT_EQ(host.visited, (std::vector<QString>{"/p2p"}));
}

TEST_F(PurchaseScreens, StatusCardsOfASettledAndAFailedPayment)
{
    answer("GET", "ulvar_p2pPayment/u1",
           R"({"paymentUuid":"u1","status":"SETTLED","grossWei":"1500000000000000000","payTo":"0x23618e81e3f5cdf7f54c3d65f7fbc0abf5b21e8f",)"
           R"("txHash":"0x)" + std::string(64, 'a') +
               R"(","legs":[{"grossWei":"1500000000000000000","requestedUlvar":"100","filledUlvar":"90","unitsMoved":2.5,"status":"CAPPED"}]})");
    auto* view = show(new P2PPaymentStatusView(new P2PPaymentStatusModel(host, QStringLiteral("u1"), timers)));
    // The page loads, and loads again once the service's resume beside the first answer ends
    // (that reload may cancel the first load before it asks); each load renders the page anew,
    // so its cards are read once the pool and what it posted have settled.
    ASSERT_TRUE(eventually([&] { return count("GET", "ulvar_p2pPayment/u1") >= 1; }));
    ASSERT_TRUE(poolDrained());
    EXPECT_TRUE(showsText("Done. Your coins are in your position."));
    EXPECT_TRUE(showsText("Leg total"));
    EXPECT_TRUE(showsText("1.50 Tolk"));
    EXPECT_TRUE(showsText("capped — difference refunded"));
    EXPECT_TRUE(showsText("2.5000"));
    QTest::mouseClick(named<P2PButton>("p2pViewPosition"), Qt::LeftButton);
    EXPECT_EQ(host.visited.back(), "/p2p/position");

    answer("GET", "ulvar_p2pPayment/u1",
           R"({"paymentUuid":"u1","status":"FAILED","failureReason":"UNDERPAID","refundStatus":"PENDING","refunds":[{"amountWei":"1000000000000000000","waitingForApproval":true,"status":"QUEUED"}]})");
    QTest::mouseClick(view->refreshButton(), Qt::LeftButton);
    ASSERT_TRUE(eventually([&] { return showsText("The amount sent was less than required; it is being refunded."); }));
    EXPECT_FALSE(named("p2pProgress"));
    EXPECT_TRUE(showsText("1.00 Tolk · being approved"));
    EXPECT_TRUE(showsText("A refund is on the way."));
    QThreadPool::globalInstance()->waitForDone();
}

TEST_F(PurchaseScreens, AMalformedHashIsShownAsItWasReceived)
{
    // Not a hash, so no explorer link: the label's tooltip holds it, and Qt draws a tooltip that
    // looks like markup as markup.
    const std::string hash = "<b>0x12</b><img src=x>";
    answer("GET", "ulvar_p2pPayment/u1", R"({"paymentUuid":"u1","status":"PENDING","txHash":")" + hash + R"("})");
    show(new P2PPaymentStatusView(new P2PPaymentStatusModel(host, QStringLiteral("u1"), timers)));
    ASSERT_TRUE(eventually([&] { return count("GET", "ulvar_p2pPayment/u1") >= 1; }));
    ASSERT_TRUE(poolDrained());
    ASSERT_TRUE(showsText("Transaction"));
    QStringList tips;
    for (QWidget* widget : visible<QWidget>())
        if (widget->toolTip().contains(QStringLiteral("0x12"))) tips << widget->toolTip();
    ASSERT_EQ(tips.size(), 1);
    QTextDocument drawn;
    if (Qt::mightBeRichText(tips[0])) drawn.setHtml(tips[0]);
    else drawn.setPlainText(tips[0]);
    EXPECT_EQ(drawn.toPlainText(), QString::fromStdString(hash));
    QThreadPool::globalInstance()->waitForDone();
}
