// The market account pages' real widgets offscreen over the stand-in's market routes: the
// segments follow their binding, two cancels at once keep their own spinners, the claim card's
// notice survives the reload, "Open" leads to a payment's status page, the claims tab says when
// the claims could not be loaded, and nothing navigates while the wallet is locked.
#include <gtest/gtest.h>

#include <QTest>

#include "Gate.hpp"
#include "MarketScreens.hpp"
#include "Views/Market/P2PHistoryModel.hpp"
#include "Views/Market/P2PHistoryView.hpp"
#include "Views/Market/P2PKit.hpp"
#include "Views/Market/P2PMyOrdersModel.hpp"
#include "Views/Market/P2PMyOrdersView.hpp"
#include "Views/Market/P2PPositionModel.hpp"
#include "Views/Market/P2PPositionView.hpp"
#include "Views/Market/P2PSegments.hpp"

using namespace kovra;
using namespace kovra::test;

namespace {

enum class Pick { left, middle, right, nowhere };

class AccountScreens : public MarketScreens {
protected:
    void SetUp() override
    {
        MarketScreens::SetUp();
        signIn();
    }
};

} // namespace

TEST(MarketSegments, FollowTheirBindingAndWriteThroughIt)
{
    qtApp();
    Pick picked = Pick::middle;
    int writes = 0;
    P2PSegments segments({{Pick::left, "Left"}, {Pick::middle, "Middle"}, {Pick::right, "Right"}},
                         std::function<Pick()>([&] { return picked; }), std::function<void(Pick)>([&](Pick value) {
                             picked = value;
                             ++writes;
                         }));
    segments.show();
    EXPECT_EQ(segments.style(), SegmentedPicker::Style::capsule);
    EXPECT_EQ(segments.current(), 1);
    EXPECT_EQ(segments.segment(2)->text(), "Right");
    QTest::mouseClick(segments.segment(2), Qt::LeftButton);
    EXPECT_EQ(picked, Pick::right);
    EXPECT_EQ(segments.current(), 2);
    // The selected one again writes the same value; it stays highlighted.
    QTest::mouseClick(segments.segment(2), Qt::LeftButton);
    EXPECT_EQ(writes, 2);
    EXPECT_EQ(picked, Pick::right);
    EXPECT_TRUE(segments.segment(2)->isChecked());
    // A change by other means moves the highlight; a value of no segment highlights none.
    picked = Pick::left;
    segments.follow();
    EXPECT_EQ(segments.current(), 0);
    picked = Pick::nowhere;
    segments.follow();
    EXPECT_EQ(segments.current(), -1);
    for (int i = 0; i < segments.count(); ++i) EXPECT_FALSE(segments.segment(i)->isChecked());

    P2PSegments empty(std::vector<std::pair<Pick, QString>>{}, std::function<Pick()>([] { return Pick::left; }),
                      std::function<void(Pick)>([](Pick) {}));
    EXPECT_EQ(empty.count(), 0);
    EXPECT_GT(empty.sizeHint().height(), 0);
}

TEST_F(AccountScreens, TabsFilterTheOrdersAndTwoCancelsKeepTheirOwnSpinners)
{
    // Two open orders of this account.
    answer("GET", "ulvar_p2pMyActivity",
           R"({"orders":[{"orderUuid":"o-1","status":"OPEN","priceUsd":"0.05","amountUlvar":"10","remainingUlvar":"10"},)"
           R"({"orderUuid":"o-2","status":"OPEN","priceUsd":"0.06","amountUlvar":"20","remainingUlvar":"20"},)"
           R"({"orderUuid":"o-3","status":"CANCEL_PENDING"},{"orderUuid":"o-4","status":"FILLED"}]})");
    // Each cancel is held: the second is refused once both spinners have been seen, the first
    // goes through once the refusal shows.
    Gate firstGate, secondGate;
    rig.market.on("POST", kMarketPath + "ulvar_p2pCancelOrder",
                  [waitFirst = firstGate.waiter(), waitSecond = secondGate.waiter()](const httplib::Request& request,
                                                                                      httplib::Response& response) {
        const bool first = request.body.find("o-1") != std::string::npos;
        if (first) waitFirst();
        else waitSecond();
        response.status = first ? 200 : 409;
        response.set_content(first ? R"({"status":"success","data":{}})"
                                   : R"({"status":"failure","message":"Already reserved","data":{"code":"RESERVED"}})",
                             "application/json");
    });
    auto* view = show(new P2PMyOrdersView(new P2PMyOrdersModel(host)));
    ASSERT_TRUE(eventually([&] { return view->table() != nullptr; }));
    EXPECT_EQ(view->table()->rowCount(), 3);
    EXPECT_EQ(view->segments()->current(), 0);
    QTest::mouseClick(view->segments()->segment(2), Qt::LeftButton);
    EXPECT_EQ(view->model().tab(), P2POrderTexts::Tab::filled);
    ASSERT_TRUE(view->table());
    EXPECT_EQ(view->table()->rowCount(), 1);
    EXPECT_FALSE(findButton("Cancel"));
    view->model().setTab(P2POrderTexts::Tab::open);
    EXPECT_EQ(view->segments()->current(), 0) << "the highlight follows the page's tab";

    auto cancel = [&](const char* uuid) { return named<P2PButton>(QStringLiteral("p2pCancel:") + uuid); };
    ASSERT_TRUE(cancel("o-1") && cancel("o-2") && cancel("o-3"));
    EXPECT_FALSE(cancel("o-3")->isEnabled()) << "a pending cancel is not cancelled again";
    // Cancel shows what it signs and signs nothing until "Sign & cancel"; "Keep order" goes back.
    QTest::mouseClick(cancel("o-1"), Qt::LeftButton);
    ASSERT_TRUE(named("p2pCancelConfirm"));
    EXPECT_TRUE(named("p2pSignedLines"));
    EXPECT_TRUE(showsText("CancelOrder"));
    EXPECT_TRUE(showsText("o-1"));
    click("Keep order");
    EXPECT_FALSE(named("p2pCancelConfirm"));
    EXPECT_FALSE(cancel("o-1")->busy());
    QTest::mouseClick(cancel("o-1"), Qt::LeftButton);
    click("Sign & cancel");
    QTest::mouseClick(cancel("o-2"), Qt::LeftButton);
    click("Sign & cancel");
    EXPECT_FALSE(named("p2pCancelConfirm"));
    EXPECT_TRUE(cancel("o-1")->busy() && !cancel("o-1")->isEnabled());
    EXPECT_TRUE(cancel("o-2")->busy() && !cancel("o-2")->isEnabled());
    // The second, refused, ends only its own spinner.
    secondGate.open();
    ASSERT_TRUE(eventually([&] { return named("p2pCancelFailed") != nullptr; }));
    ASSERT_TRUE(cancel("o-1") && cancel("o-2"));
    EXPECT_FALSE(cancel("o-2")->busy());
    EXPECT_TRUE(cancel("o-2")->isEnabled());
    EXPECT_TRUE(cancel("o-1")->busy());
    EXPECT_TRUE(showsText("Already reserved"));
    firstGate.open();
    // The cancel goes through and the page reloads, building its rows again at any turn of the
    // event loop (every lookup turns it): the button is looked up once per check.
    P2PButton* first = nullptr;
    ASSERT_TRUE(eventually([&] {
        first = cancel("o-1");
        return first && !first->busy();
    }));
    EXPECT_TRUE(first->isEnabled());
    // The market took it without closing it yet: the page says it is pending.
    EXPECT_TRUE(named("p2pCancelDone"));
    EXPECT_TRUE(showsText(QString::fromUtf8(P2PMyOrdersModel::pendingText)));

    click("Change price");
    click("New order");
    EXPECT_EQ(host.visited, (std::vector<QString>{"/p2p/sell", "/p2p/sell"}));
    host.visited.clear();
    host.setState(AuthSession::State::locked);
    click("Change price");
    click("New order");
    QTest::mouseClick(view->page()->backButton(), Qt::LeftButton);
    EXPECT_TRUE(host.visited.empty());
}

TEST_F(AccountScreens, TheClaimNoticeSurvivesTheReloadThatFollowsAClaim)
{
    auto* view = show(new P2PPositionView(new P2PPositionModel(host)));
    ASSERT_TRUE(eventually([&] { return view->claimCard() != nullptr; }));
    ASSERT_TRUE(view->grid());
    EXPECT_TRUE(eventually([&] { return view->grid()->columns() == 3; })) << view->grid()->width();
    EXPECT_TRUE(showsText("2.50 Tolk"));
    EXPECT_TRUE(showsText("Phase 2"));
    ASSERT_TRUE(view->claimCard()->button()->isEnabled());
    EXPECT_EQ(view->claimCard()->button()->text(), "Claim rewards");
    QTest::mouseClick(view->claimCard()->button(), Qt::LeftButton);
    EXPECT_TRUE(view->claimCard()->button()->busy());
    ASSERT_TRUE(eventually([&] { return view->claimCard() && view->claimCard()->button()->text() == "Claim in progress…"; }));
    ASSERT_TRUE(view->claimCard()->notice());
    EXPECT_TRUE(view->claimCard()->notice()->ok());
    EXPECT_EQ(view->claimCard()->notice()->text()->text(), "Claim requested: $12.50 in USDT. It is paid with the next payout.");
    EXPECT_FALSE(view->claimCard()->button()->isEnabled());

    // Narrower, the grid takes fewer columns.
    view->resize(700, 1000);
    ASSERT_TRUE(eventually([&] { return view->grid()->columns() < 3; }));
    click("Sell");
    EXPECT_EQ(host.visited, std::vector<QString>{"/p2p/sell"});
}

TEST_F(AccountScreens, OpenLeadsToThePaymentAndTheClaimsTabSaysWhenItFailed)
{
    refuse("GET", "ulvar_p2pClaimHistory", 500, "INTERNAL", "Claims are down");
    auto* view = show(new P2PHistoryView(new P2PHistoryModel(host)));
    ASSERT_TRUE(eventually([&] { return view->table() != nullptr; }));
    EXPECT_EQ(view->table()->rowCount(), 7);
    // The failed buy of the seed has no hash: its Tx cell is a dash.
    EXPECT_TRUE(showsText("—"));
    const auto opens = [&] {
        QList<QAbstractButton*> out;
        for (auto* b : visible<QAbstractButton>())
            if (b->objectName() == "p2pOpenPayment") out.append(b);
        return out;
    };
    ASSERT_EQ(opens().size(), 7);
    QTest::mouseClick(opens().front(), Qt::LeftButton);
    EXPECT_EQ(host.visited, std::vector<QString>{"/p2p/payment/f6a71829-d3e4-4f56-87a8-293a4b5c6d7e"});

    QTest::mouseClick(view->segments()->segment(2), Qt::LeftButton);
    EXPECT_TRUE(named("p2pClaimsFailed"));
    EXPECT_TRUE(showsText("Your claims could not be loaded."));
    EXPECT_FALSE(showsText("No claims yet."));
    rig.market.clearRoutes();
    click("Refresh");
    ASSERT_TRUE(eventually([&] { return view->table() != nullptr; }));
    EXPECT_EQ(view->table()->rowCount(), 3);

    QTest::mouseClick(view->segments()->segment(0), Qt::LeftButton);
    host.visited.clear();
    host.setState(AuthSession::State::locked);
    QTest::mouseClick(opens().front(), Qt::LeftButton);
    QTest::mouseClick(view->page()->backButton(), Qt::LeftButton);
    EXPECT_TRUE(host.visited.empty());
}
