// The market account pages' models over the stand-in's market routes: the orders by tab with a
// cancel the stand-in verifies, refused cancels, two cancels each followed on its own, the
// position with a claim the stand-in verifies and whose notice outlives the reload, the history
// with a failing claim history, ended sessions, and slow loads overtaken by newer ones.
#include <algorithm>
#include <atomic>

#include <gtest/gtest.h>

#include <map>

#include "Settings/MarketSettings.hpp"
#include "Encoding/JS.hpp"
#include "Gate.hpp"
#include "MarketPagesRig.hpp"
#include "Views/Market/P2PHistoryModel.hpp"
#include "Views/Market/P2PMyOrdersModel.hpp"
#include "Views/Market/P2PPositionModel.hpp"

using namespace kovra;
using namespace kovra::test;

namespace {

const std::string queuedOrder = "6d1e2f30-4a5b-4c6d-8e7f-90a1b2c3d4e5";

class Account : public MarketPagesRig {
protected:
    void SetUp() override
    {
        // The base builds the host's service over the same client that signIn() logs in, so the
        // service shares the session.
        MarketPagesRig::SetUp();
        signIn();
    }
    // Returns once the first load has ended, whether it succeeded or failed. The check is not
    // fatal because gtest's ASSERT macros work only in functions that return void.
    template <typename Model>
    std::unique_ptr<Model> loaded()
    {
        auto model = std::make_unique<Model>(host);
        model->load();
        EXPECT_TRUE(eventually([&] { return !model->loading(); }));
        return model;
    }
    // A route whose first answer waits at the gate and names what it is; later ones come at once.
    void holdFirst(const std::string& route, Gate& gate, const std::string& first, const std::string& later)
    {
        // Shared and atomic: the handler outlives this call, and the held request and a later one
        // can be in it at the same time.
        auto calls = std::make_shared<std::atomic<int>>(0);
        rig.market.on("GET", kMarketPath + route, [calls, wait = gate.waiter(), first, later](const httplib::Request&,
                                                                                            httplib::Response& response) {
            // Counted before the wait, so a request that comes while the first is held already
            // sees 1 and is answered at once.
            const bool isFirst = (*calls)++ == 0;
            if (isFirst) wait();
            response.set_content(R"({"status":"success","data":)" + (isFirst ? first : later) + "}", "application/json");
        });
    }
};

// Reads the rows of the tab on show, so the result depends on the last setTab().
std::vector<QString> statuses(const P2PMyOrdersModel& model)
{
    std::vector<QString> out;
    for (const auto& row : model.rows()) out.push_back(row.status);
    return out;
}

// An order's Cancel, then "Sign & cancel" on what it shows.
void signCancel(P2PMyOrdersModel& model, const QString& uuid)
{
    model.askCancel(uuid);
    model.confirmCancel();
}

} // namespace

TEST_F(Account, OrdersShowByTabAndACancelIsSignedVerifiedAndReloaded)
{
    auto model = loaded<P2PMyOrdersModel>();
    EXPECT_EQ(model->content(), P2PMyOrdersModel::Content::rows);
    // The open tab is the one a new model starts on.
    EXPECT_EQ(statuses(*model), (std::vector<QString>{"QUEUED", "CANCEL PENDING"}));
    model->setTab(P2POrderTexts::Tab::cancelled);
    EXPECT_EQ(statuses(*model), (std::vector<QString>{"CANCELLED", "EXPIRED", "Too small"}));
    model->setTab(P2POrderTexts::Tab::filled);
    EXPECT_EQ(statuses(*model), (std::vector<QString>{"FILLED"}));
    // The one request is the load itself: all three tabs were filled from the same answer.
    EXPECT_EQ(count("GET", "ulvar_p2pMyActivity"), 1) << "switching tabs never loads";

    model->setTab(P2POrderTexts::Tab::open);
    // This order is the QUEUED row of the open tab.
    signCancel(*model, QString::fromStdString(queuedOrder));
    EXPECT_TRUE(model->cancelling(QString::fromStdString(queuedOrder)));
    // The mark stays until the reload that follows the cancel is in as well, which is why the rows
    // can be read below without another wait.
    ASSERT_TRUE(eventually([&] { return !model->cancelling(QString::fromStdString(queuedOrder)); }));
    EXPECT_EQ(count("POST", "ulvar_p2pCancelOrder"), 1);
    EXPECT_EQ(rig.market.last().path, kMarketPath + "ulvar_p2pMyActivity");
    EXPECT_FALSE(model->notice());
    // Of the two open rows only the one already closing is left; the other has moved to the
    // cancelled tab, which grows from three rows to four.
    EXPECT_EQ(statuses(*model), (std::vector<QString>{"CANCEL PENDING"}));
    EXPECT_EQ(model->done(), QString::fromUtf8(P2PMyOrdersModel::cancelledText));
    model->setTab(P2POrderTexts::Tab::cancelled);
    EXPECT_EQ(statuses(*model), (std::vector<QString>{"CANCELLED", "CANCELLED", "EXPIRED", "Too small"}));
    // The cancelled order no longer waits in the queue.
    const auto cancelled = std::find_if(model->rows().begin(), model->rows().end(),
                                        [](const auto& row) { return row.uuid == QString::fromStdString(queuedOrder); });
    // Fatal, because the iterator is dereferenced next.
    ASSERT_NE(cancelled, model->rows().end());
    EXPECT_EQ(cancelled->remaining.queued, "");
}

TEST_F(Account, ACancelShowsWhatItSignsAndSignsOnlyOnceConfirmed)
{
    auto model = loaded<P2PMyOrdersModel>();
    const QString uuid = QString::fromStdString(queuedOrder);
    model->askCancel(uuid);
    ASSERT_EQ(model->confirming(), uuid);
    const auto row = model->confirmingRow();
    ASSERT_TRUE(row);
    EXPECT_EQ(row->uuid, uuid);
    // Keyed by label, so the order of the lines does not matter, and a missing label reads as an
    // empty value that fails its check.
    std::map<QString, QString> lines;
    for (const auto& line : model->cancelLines()) lines[line.label] = line.value;
    EXPECT_EQ(lines["Message type"], "CancelOrder");
    EXPECT_EQ(lines["Chain id"], QString::number(BundleSettings::ulvarChainId()));
    // Compared in lower case, since a hex address may carry a checksum in the case of its letters.
    EXPECT_EQ(lines["seller (address)"].toLower(), QString::fromStdString(seller.address).toLower());
    EXPECT_EQ(lines["orderId (string)"], uuid);
    // Only their presence is checked: the test does not fix the values of the nonce and the
    // deadline.
    EXPECT_TRUE(lines.count("nonce (bytes32)") && lines.count("deadline (uint64)"));
    // Keeping the order signs nothing.
    model->keepOrder();
    EXPECT_FALSE(model->confirming());
    // With no order being asked about, confirming must do nothing.
    model->confirmCancel();
    // Lets background work end before the count, so a request sent by mistake would be seen.
    EXPECT_TRUE(poolDrained());
    EXPECT_EQ(count("POST", "ulvar_p2pCancelOrder"), 0);
    EXPECT_FALSE(model->cancelling(uuid));

    // A market that leaves the order closing (a buyer pays for part of it) says so.
    answer("POST", "ulvar_p2pCancelOrder", R"({"orderUuid":")" + queuedOrder + R"(","status":"CANCEL_PENDING"})");
    signCancel(*model, uuid);
    // The question closes as soon as it is confirmed, without waiting for the market's answer.
    EXPECT_FALSE(model->confirming());
    ASSERT_TRUE(eventually([&] { return !model->cancelling(uuid); }));
    EXPECT_EQ(count("POST", "ulvar_p2pCancelOrder"), 1);
    // An accepted cancel that is still pending is a success with a text of its own, so there is no
    // notice.
    EXPECT_EQ(model->done(), QString::fromUtf8(P2PMyOrdersModel::pendingText));
    EXPECT_FALSE(model->notice());
}

TEST_F(Account, ARefusedCancelShowsItsSentenceAndKeepsTheRows)
{
    auto model = loaded<P2PMyOrdersModel>();
    const QString uuid = QString::fromStdString(queuedOrder);
    // No key for the signed-in account: nothing is sent.
    wallets.EVM.clear();
    // The signer fetches the rig's wallets through a callback, so the cleared list counts without
    // building the service again.
    signCancel(*model, uuid);
    ASSERT_TRUE(eventually([&] { return !model->cancelling(uuid); }));
    EXPECT_EQ(model->notice(), QStringLiteral("No private key for the signed-in account."));
    EXPECT_EQ(count("POST", "ulvar_p2pCancelOrder"), 0);
    EXPECT_EQ(statuses(*model).size(), 2u);

    // With the key back, the next refusal can only come from the market.
    wallets.EVM.push_back(evmAccount(seller, "Main"));
    // The markup in the message must come out of notice() unchanged: the model neither strips nor
    // escapes it.
    refuse("POST", "ulvar_p2pCancelOrder", 409, "ORDER_RESERVED", "<b>A buyer holds part of this order.</b>");
    signCancel(*model, uuid);
    // Read while the new cancel is still under way, so the earlier sentence was removed at its
    // start, not by its answer.
    EXPECT_FALSE(model->notice()) << "a new cancel clears the last sentence";
    ASSERT_TRUE(eventually([&] { return !model->cancelling(uuid); }));
    EXPECT_EQ(model->notice(), QStringLiteral("<b>A buyer holds part of this order.</b>"));
    EXPECT_EQ(count("GET", "ulvar_p2pMyActivity"), 1) << "a refused cancel does not reload";
    EXPECT_TRUE(host.visited.empty());

    // Unlike the 409 above, this refusal means the session has ended: the model goes to the
    // connection page and shows no sentence.
    refuse("POST", "ulvar_p2pCancelOrder", 401, "P2P_AUTH_INVALID", "Signed out");
    signCancel(*model, uuid);
    ASSERT_TRUE(eventually([&] { return !model->cancelling(uuid); }));
    EXPECT_FALSE(model->notice());
    EXPECT_EQ(host.visited, std::vector<QString>{"/p2p/connect"});
}

TEST_F(Account, TwoCancelsAtOnceEachKeepTheirOwnState)
{
    auto model = loaded<P2PMyOrdersModel>();
    // The first cancel is held until the second has been refused, and then goes through.
    Gate gate;
    // One handler serves both cancels and tells them apart by the order id in the request body.
    rig.market.on("POST", kMarketPath + "ulvar_p2pCancelOrder", [wait = gate.waiter()](const httplib::Request& request,
                                                                                     httplib::Response& response) {
        if (request.body.find("slow-one") != std::string::npos) {
            wait();
            response.set_content(R"({"status":"success","data":{"status":"CANCELLED"}})", "application/json");
            return;
        }
        response.status = 409;
        response.set_content(R"({"status":"failure","message":"Too late","data":{"code":"ORDER_FILLED"}})", "application/json");
    });
    // Neither id belongs to a loaded row; the cancel is sent all the same.
    const QString slow = QStringLiteral("slow-one"), quick = QStringLiteral("quick-one");
    signCancel(*model, slow);
    signCancel(*model, quick);
    EXPECT_TRUE(model->cancelling(slow));
    EXPECT_TRUE(model->cancelling(quick));
    ASSERT_TRUE(eventually([&] { return !model->cancelling(quick); }));
    EXPECT_TRUE(model->cancelling(slow)) << "the refused cancel ends only its own";
    EXPECT_EQ(model->notice(), QStringLiteral("Too late"));
    gate.open();
    ASSERT_TRUE(eventually([&] { return !model->cancelling(slow); }));
    // The first load plus the reload after the accepted cancel; the refused one adds none.
    EXPECT_EQ(count("GET", "ulvar_p2pMyActivity"), 2);
}

TEST_F(Account, ASlowLoadOvertakenByRefreshIsDropped)
{
    Gate ordersGate;
    // The two answers put their order in different tabs, so the tabs show which answer the model
    // kept.
    holdFirst("ulvar_p2pMyActivity", ordersGate, R"({"orders":[{"status":"OPEN","orderUuid":"old"}]})",
              R"({"orders":[{"status":"FILLED","orderUuid":"new"}]})");
    P2PMyOrdersModel orders(host);
    orders.load();
    // The second load must not start before the first request is at the gate, or it could be the
    // one that gets held.
    ASSERT_TRUE(ordersGate.held(1));
    orders.load();
    // Loading ends with the second answer while the first is still held.
    ASSERT_TRUE(eventually([&] { return !orders.loading(); }));
    ordersGate.open();
    // Lets the late answer come all the way in; only then do the checks below show that it was
    // dropped.
    ASSERT_TRUE(poolDrained());
    orders.setTab(P2POrderTexts::Tab::filled);
    EXPECT_EQ(statuses(orders), (std::vector<QString>{"FILLED"}));
    orders.setTab(P2POrderTexts::Tab::open);
    EXPECT_TRUE(orders.rows().empty());

    Gate positionGate;
    holdFirst("ulvar_p2pPosition", positionGate, R"({"address":"0xold"})", R"({"address":"0xnew"})");
    P2PPositionModel position(host);
    position.load();
    ASSERT_TRUE(positionGate.held(1));
    position.load();
    ASSERT_TRUE(eventually([&] { return !position.loading(); }));
    positionGate.open();
    ASSERT_TRUE(poolDrained());
    EXPECT_EQ(position.subtitle(), "0xnew");

    Gate historyGate;
    // Replaces the handler left by the orders part and brings a new call count, so the first
    // history request is held again.
    holdFirst("ulvar_p2pMyActivity", historyGate, R"({"payments":[{"status":"OLD"}]})", R"({"payments":[{"status":"NEW"}]})");
    P2PHistoryModel history(host);
    history.load();
    ASSERT_TRUE(historyGate.held(1));
    history.load();
    ASSERT_TRUE(eventually([&] { return !history.loading(); }));
    historyGate.open();
    ASSERT_TRUE(poolDrained());
    ASSERT_EQ(history.buys().size(), 1u);
    EXPECT_EQ(history.buys()[0].status, "NEW");
}

TEST_F(Account, AnEndedSessionLeadsToSignInWithoutAText)
{
    refuse("GET", "ulvar_p2pMyActivity", 401, "P2P_AUTH_INVALID", "Signed out");
    auto orders = loaded<P2PMyOrdersModel>();
    EXPECT_FALSE(orders->error());
    EXPECT_EQ(host.visited, std::vector<QString>{"/p2p/connect"});
    auto history = loaded<P2PHistoryModel>();
    EXPECT_FALSE(history->error());
    // The history model adds a navigation of its own to the one the orders model made.
    EXPECT_EQ(host.visited.size(), 2u);

    // The session's day ends: nothing is asked and the page keeps loading.
    rig.market.clearRoutes();
    // The market now answers normally again, so only the rig's clock can end the session.
    rig.clock.advance(std::chrono::hours(24));
    host.visited.clear();
    const auto sent = rig.market.requests().size();
    P2PPositionModel position(host);
    position.load();
    // The user is being led away, so the page goes on loading rather than showing an empty or
    // failed state.
    EXPECT_TRUE(position.loading());
    EXPECT_EQ(host.visited, std::vector<QString>{"/p2p/connect"});
    // The expiry is noticed before anything is sent.
    EXPECT_EQ(rig.market.requests().size(), sent);

    // Locked: no navigation at all.
    host.visited.clear();
    host.setState(AuthSession::State::locked);
    // Built after the lock; the position model below was built before it, so both cases are
    // covered.
    P2PMyOrdersModel locked(host);
    locked.load();
    locked.back();
    locked.newOrder();
    locked.changePrice();
    position.back();
    position.sell();
    EXPECT_TRUE(host.visited.empty());
}

TEST_F(Account, APositionClaimIsVerifiedAndItsNoticeOutlivesTheReload)
{
    auto model = loaded<P2PPositionModel>();
    ASSERT_EQ(model->content(), P2PPositionModel::Content::positions);
    EXPECT_EQ(model->subtitle(), "0xf39f…2266");
    EXPECT_EQ(model->cards().size(), 3u);
    auto card = model->claimCard();
    ASSERT_TRUE(card);
    EXPECT_EQ(card->claimableText, "$12.50");
    EXPECT_EQ(card->minimumText, "$10.00");
    EXPECT_EQ(card->onTheWay, "2.50 Tolk");
    // The $12.50 that can be claimed is above the $10.00 minimum.
    EXPECT_TRUE(model->claimEnabled());

    model->claim();
    EXPECT_TRUE(model->claimBusy());
    EXPECT_FALSE(model->claimEnabled());
    // A claim is followed by a reload, so both have to end before the card shows the new state.
    ASSERT_TRUE(eventually([&] { return !model->claimBusy() && !model->loading(); }));
    EXPECT_EQ(count("POST", "ulvar_p2pClaimPoolCredits"), 1);
    // The first load and the reload after the claim.
    EXPECT_EQ(count("GET", "ulvar_p2pPosition"), 2);
    ASSERT_TRUE(model->claimNotice());
    EXPECT_EQ(*model->claimNotice(),
              (P2PPositionModel::Notice{true, "Claim requested: $12.50 in USDT. It is paid with the next payout."}));
    card = model->claimCard();
    ASSERT_TRUE(card);
    EXPECT_EQ(card->title, "Claim in progress…");
    EXPECT_FALSE(model->claimEnabled());
    // claim() checks for itself whether a claim is allowed, so it does not rely on a disabled
    // button.
    model->claim();
    EXPECT_EQ(count("POST", "ulvar_p2pClaimPoolCredits"), 1) << "a disabled claim sends nothing";

    // The claim shows in the history, newest first.
    auto history = loaded<P2PHistoryModel>();
    history->setTab(P2PHistoryTexts::Tab::claims);
    ASSERT_EQ(history->claims().size(), 4u);
    EXPECT_EQ(history->claims()[0].value, "$12.50");
    EXPECT_EQ(history->claims()[0].status, "REQUESTED");
}

TEST_F(Account, ARefusedClaimShowsItsSentence)
{
    auto model = loaded<P2PPositionModel>();
    // Known codes get the model's own sentence. The refusal for BELOW_MIN_CLAIM carries no
    // amounts, so $10.00 and $12.50 come from the loaded position. NO_RAIL has no sentence of its
    // own and shows the market's message.
    const struct {
        int status;
        const char* code;
        JsonObject data;
        const char* notice;
    } rows[] = {
        {400, "BELOW_MIN_CLAIM", JsonObject(), "Claims start at $10.00 (you have $12.50)."},
        {409, "CLAIM_IN_PROGRESS", JsonObject(), "Your previous claim is still being paid."},
        {400, "NO_RAIL", JsonObject(), "The market says no"},
    };
    for (const auto& row : rows) {
        refuse("POST", "ulvar_p2pClaimPoolCredits", row.status, row.code, "The market says no", row.data);
        model->claim();
        ASSERT_TRUE(eventually([&] { return !model->claimBusy(); }));
        ASSERT_TRUE(model->claimNotice());
        EXPECT_EQ(*model->claimNotice(), (P2PPositionModel::Notice{false, row.notice})) << row.code;
    }
    EXPECT_EQ(count("GET", "ulvar_p2pPosition"), 1) << "a refused claim does not reload";

    // No key for the signed-in account: a warning, nothing sent.
    rig.market.clearRoutes();
    wallets.EVM.clear();
    // Taken after the routes are cleared and compared with itself later, so the refused claims
    // above do not matter.
    const auto sent = count("POST", "ulvar_p2pClaimPoolCredits");
    model->claim();
    ASSERT_TRUE(eventually([&] { return !model->claimBusy(); }));
    EXPECT_EQ(model->claimNotice()->text, "No private key for the signed-in account.");
    EXPECT_EQ(count("POST", "ulvar_p2pClaimPoolCredits"), sent);
}

TEST_F(Account, APositionLoadFailureShowsTheMarketsSentence)
{
    refuse("GET", "ulvar_p2pPosition", 503, "DOWN", "The position service is resting.");
    auto model = loaded<P2PPositionModel>();
    EXPECT_EQ(model->content(), P2PPositionModel::Content::error);
    EXPECT_EQ(model->error(), QStringLiteral("The position service is resting."));
    // An answer with gaps still loads: the missing address reads "undefined", as JavaScript would
    // print it, and both entries of positions give a card, even the bare number.
    answer("GET", "ulvar_p2pPosition", R"({"credits":{"usdtClaimableUsd":1},"positions":[1,{"category":1}]})");
    model->load();
    ASSERT_TRUE(eventually([&] { return !model->loading(); }));
    // A load that succeeds clears the error of the one before.
    EXPECT_FALSE(model->error());
    EXPECT_EQ(model->subtitle(), "undefined");
    EXPECT_EQ(model->cards().size(), 2u);
    EXPECT_EQ(model->claimCard()->title, "Claim rewards");
    // A successful answer whose data is a list instead of an object counts as no position at all,
    // which also removes the cards of the load before.
    answer("GET", "ulvar_p2pPosition", "[]");
    model->load();
    ASSERT_TRUE(eventually([&] { return !model->loading(); }));
    EXPECT_FALSE(model->data());
    EXPECT_FALSE(model->claimCard());
    EXPECT_TRUE(model->cards().empty());
}

TEST_F(Account, HistoryShowsEachTabAndAFailedClaimHistoryOnlyInItsTab)
{
    auto model = loaded<P2PHistoryModel>();
    EXPECT_EQ(model->buys().size(), 7u); // two bought, then one payment in every status
    EXPECT_EQ(model->sales().size(), 3u);
    EXPECT_EQ(model->claims().size(), 3u);
    EXPECT_EQ(model->buys()[0].paymentRoute, "/p2p/payment/f6a71829-d3e4-4f56-87a8-293a4b5c6d7e");
    model->setTab(P2PHistoryTexts::Tab::claims);
    EXPECT_EQ(model->content(), P2PHistoryModel::Content::rows);

    // History comes from two routes. When only the claims fail, the page has no general error, and
    // the buys and sales stay usable.
    refuse("GET", "ulvar_p2pClaimHistory", 500, "INTERNAL", "Claims are down");
    model->load();
    ASSERT_TRUE(eventually([&] { return !model->loading(); }));
    EXPECT_FALSE(model->error());
    EXPECT_TRUE(model->claimsFailed());
    EXPECT_EQ(model->content(), P2PHistoryModel::Content::claimsFailed);
    model->setTab(P2PHistoryTexts::Tab::buys);
    EXPECT_EQ(model->content(), P2PHistoryModel::Content::rows);
    EXPECT_EQ(model->buys().size(), 7u); // two bought, then one payment in every status
    model->setTab(P2PHistoryTexts::Tab::sales);
    EXPECT_EQ(model->sales().size(), 3u);

    // Without the activity the whole page is in error, even on the sales tab, which had rows a
    // moment ago.
    refuse("GET", "ulvar_p2pMyActivity", 500, "INTERNAL", "Activity is down");
    model->load();
    ASSERT_TRUE(eventually([&] { return !model->loading(); }));
    EXPECT_EQ(model->content(), P2PHistoryModel::Content::error);
    EXPECT_EQ(model->error(), QStringLiteral("Activity is down"));

    // Links open only what the rules made: a web address.
    std::vector<QString> opened;
    // Takes the place of opening a link, so the test records what would have been opened.
    model->opener = [&](const QString& link) { opened.push_back(link); };
    model->openLink(QStringLiteral("javascript:alert(1)"));
    model->openLink(QString());
    model->openLink(QStringLiteral("https://scan.ulvar.example/tx/0x1"));
    // Of the three links only the https one reaches the opener; the script link and the empty one
    // are ignored.
    EXPECT_EQ(opened, std::vector<QString>{"https://scan.ulvar.example/tx/0x1"});
}

TEST_F(Account, HostileAnswersEndTheLoadWithASentenceOrNothingShown)
{
    for (const HostileAnswer& hostileAnswer : hostileAnswers()) {
        // Replaces the answer of the round before; the claim history route keeps its normal answer
        // throughout.
        answerWith(rig.market, "GET", kMarketPath + "ulvar_p2pMyActivity", hostileAnswer);
        answerWith(rig.market, "GET", kMarketPath + "ulvar_p2pPosition", hostileAnswer);
        auto orders = loaded<P2PMyOrdersModel>();
        // Either outcome is accepted, an error or an empty list, but no rows made from a bad
        // answer.
        EXPECT_TRUE(orders->error() || orders->rows().empty()) << hostileAnswer.name;
        // An error that is set must have a text, or the page would fail without saying why.
        EXPECT_FALSE(orders->error() && orders->error()->isEmpty()) << hostileAnswer.name;
        auto position = loaded<P2PPositionModel>();
        EXPECT_TRUE(position->error() || position->cards().empty()) << hostileAnswer.name;
        EXPECT_FALSE(position->claimCard()) << hostileAnswer.name;
        auto history = loaded<P2PHistoryModel>();
        EXPECT_TRUE(history->error() || history->buys().empty()) << hostileAnswer.name;
    }
    // None of these answers may be taken for an ended session, which would have led to the
    // connection page.
    EXPECT_TRUE(host.visited.empty());
}
