// The payment status page's model over the stand-in's market routes: each status as the page
// shows it, the local record kept in step with a final outcome (only the page's own payment),
// the poll that starts nothing while a load runs and stops once the payment is final, and the
// failures of the payment request.
#include <gtest/gtest.h>

#include "Encoding/JS.hpp"
#include "ManualTimers.hpp"
#include "MarketPagesRig.hpp"
#include "Views/Market/P2PPaymentStatusModel.hpp"

using namespace kovra;
using namespace kovra::test;

namespace {

using Content = P2PPaymentStatusModel::Content;

class PaymentStatus : public MarketPagesRig {
protected:
    void SetUp() override
    {
        MarketPagesRig::SetUp();
        signIn();
    }
    void payment(const std::string& data, const std::string& uuid = "u1") { answer("GET", "ulvar_p2pPayment/" + uuid, data); }
    std::unique_ptr<P2PPaymentStatusModel> opened(const QString& uuid = QStringLiteral("u1"))
    {
        auto model = std::make_unique<P2PPaymentStatusModel>(host, uuid, timers);
        model->start();
        settle(*model);
        return model;
    }
    // Until the first load and the one-time finishing have both ended.
    void settle(P2PPaymentStatusModel& model)
    {
        // The finishing's reload may overtake the first load before it asks (the newest load wins),
        // so one request or two both count; what matters is that both tasks have ended.
        EXPECT_TRUE(eventually([&] { return !model.loading() && !model.reloading() && count("GET", "ulvar_p2pPayment/u1") >= 1; }));
        for (int round = 0; round < 3; ++round) {
            QThreadPool::globalInstance()->waitForDone();
            QCoreApplication::processEvents();
        }
        EXPECT_TRUE(eventually([&] { return !model.reloading(); }));
    }
    // A stored record of a transfer sent for the payment.
    void stored(const std::string& uuid)
    {
        P2PPayment::Pending record;
        record.paymentUuid = uuid;
        record.buyer = "0x00000000000000000000000000000000000000b2"; // another buyer: resume leaves it alone
        record.txHash = "0x" + std::string(64, 'c');
        record.signedTx = "0xf8";
        record.grossWei = "1";
        record.broadcast = true;
        ASSERT_TRUE(host.p2p()->store().put(record));
    }

    ManualTimers timers{rig.clock};
};

} // namespace

TEST_F(PaymentStatus, APendingPaymentCountsDownItsWindow)
{
    payment(R"({"paymentUuid":"u1","status":"PENDING","expiresAt":)" + std::to_string(rig.nowSeconds() + 125) +
            R"(,"grossWei":"1234500000000000000000","payTo":"0x23618e81e3f5cdf7f54c3d65f7fbc0abf5b21e8f"})");
    auto model = opened();
    ASSERT_EQ(model->content(), Content::payment);
    EXPECT_EQ(model->subtitle(), "u1");
    EXPECT_EQ(model->waiting(), "Waiting for your Tolk transfer. 2m 5s left. If the hash wasn't registered, the backend still "
                                "settles a matching transfer automatically.");
    std::vector<QString> summary;
    for (const auto& line : model->summaryLines()) summary.push_back(line.label + " = " + line.value);
    EXPECT_EQ(summary, (std::vector<QString>{"Status = PENDING", "Amount = 1,234.50 Tolk", "Pay to = 0x2361…1e8f"}));
    EXPECT_FALSE(model->failed());
    EXPECT_TRUE(model->txHash().isEmpty());
}

TEST_F(PaymentStatus, AFinalOutcomeUpdatesOnlyThisPaymentsRecord)
{
    const struct {
        const char* payment;
        bool final;
        const char* record; // what the store holds afterwards: "kept", "done" or "gone"
    } rows[] = {
        {R"({"paymentUuid":"u1","status":"SETTLED"})", true, "done"},
        {R"({"paymentUuid":"u1","status":"SETTLED","refundStatus":"PENDING"})", false, "kept"},
        {R"({"paymentUuid":"u1","status":"FAILED","refundStatus":"CONFIRMED","failureReason":"UNDERPAID"})", true, "gone"},
        {R"({"paymentUuid":"u1","status":"FAILED"})", false, "kept"},
        {R"({"paymentUuid":"u1","status":"EXPIRED"})", true, "gone"},
        {R"({"paymentUuid":"u2","status":"EXPIRED"})", true, "kept"}, // names another payment
    };
    for (const auto& row : rows) {
        host.p2p()->store().remove("u1");
        stored("u1");
        payment(row.payment);
        auto model = opened();
        auto record = host.p2p()->store().get("u1");
        const std::string state = !record ? "gone" : record->done && record->registered ? "done" : "kept";
        EXPECT_EQ(state, row.record) << row.payment;
        // A final payment is not asked for again by the poll.
        const int before = count("GET", "ulvar_p2pPayment/u1");
        timers.advance(std::chrono::seconds(3));
        EXPECT_TRUE(eventually([&] { return !model->reloading(); }));
        EXPECT_EQ(count("GET", "ulvar_p2pPayment/u1") == before, row.final) << row.payment;
    }
}

TEST_F(PaymentStatus, ATickStartsNothingWhileALoadRuns)
{
    payment(R"({"paymentUuid":"u1","status":"VERIFIED"})");
    auto model = opened();
    const int before = count("GET", "ulvar_p2pPayment/u1");
    // A slow answer, so that the ticks fall while the load runs.
    HostileAnswer slow{"slow", 200, R"({"status":"success","data":{"paymentUuid":"u1","status":"SETTLED"}})", "application/json",
                       std::chrono::milliseconds(300)};
    answerWith(rig.market, "GET", kMarketPath + "ulvar_p2pPayment/u1", slow);
    model->refresh();
    ASSERT_TRUE(model->reloading());
    timers.advance(std::chrono::seconds(3));
    timers.advance(std::chrono::seconds(3));
    EXPECT_TRUE(eventually([&] { return !model->reloading(); }));
    EXPECT_EQ(count("GET", "ulvar_p2pPayment/u1"), before + 1);
    EXPECT_TRUE(model->settled());
}

TEST_F(PaymentStatus, ATransferTheMarketHasNotSeenShowsItsLocalHash)
{
    stored("u1");
    payment(R"({"paymentUuid":"u1","status":"PENDING"})");
    auto model = opened();
    EXPECT_EQ(model->txHash(), QString::fromStdString("0x" + std::string(64, 'c')));
    EXPECT_TRUE(model->txFromHere());
    payment(R"({"paymentUuid":"u1","status":"VERIFIED","txHash":"0x)" + std::string(64, 'd') + R"("})");
    model->refresh();
    EXPECT_TRUE(eventually([&] { return model->payment() && JS::string(model->payment()->find("status")) == "VERIFIED"; }));
    EXPECT_FALSE(model->txFromHere());
    EXPECT_EQ(model->txHash(), QString::fromStdString("0x" + std::string(64, 'd')));
}

TEST_F(PaymentStatus, FailuresShowTheMarketsSentenceOrLeadToSignIn)
{
    refuse("GET", "ulvar_p2pPayment/u1", 404, "PAYMENT_NOT_FOUND", "No such payment");
    auto model = opened();
    EXPECT_EQ(model->content(), Content::error);
    EXPECT_EQ(*model->error(), "No such payment");

    refuse("GET", "ulvar_p2pPayment/u1", 401, "P2P_AUTH_INVALID", "Signed out");
    auto signedOut = opened();
    EXPECT_EQ(signedOut->content(), Content::notFound);
    EXPECT_EQ(host.visited.back(), "/p2p/connect");

    host.visited.clear();
    host.setState(AuthSession::State::locked);
    signedOut->back();
    signedOut->viewPosition();
    EXPECT_TRUE(host.visited.empty());
}

// The stand-in's seeded payments of the signed-in buyer, one per status, as the page shows them;
// another buyer's uuid is not found.
TEST_F(PaymentStatus, TheSeededPaymentsShowEveryStatus)
{
    const std::vector<std::pair<std::string, QString>> rows = {
        {"7c1e0a52-3b4d-4e6f-8a9b-0c1d2e3f4a51", "PENDING"}, {"7c1e0a52-3b4d-4e6f-8a9b-0c1d2e3f4a52", "VERIFIED"},
        {"7c1e0a52-3b4d-4e6f-8a9b-0c1d2e3f4a53", "SETTLED"}, {"7c1e0a52-3b4d-4e6f-8a9b-0c1d2e3f4a54", "FAILED"},
        {"7c1e0a52-3b4d-4e6f-8a9b-0c1d2e3f4a55", "EXPIRED"},
    };
    for (const auto& [uuid, status] : rows) {
        auto model = std::make_unique<P2PPaymentStatusModel>(host, QString::fromStdString(uuid), timers);
        model->start();
        ASSERT_TRUE(eventually([&] { return !model->loading() && !model->reloading(); })) << uuid;
        QThreadPool::globalInstance()->waitForDone();
        ASSERT_TRUE(eventually([&] { return !model->reloading(); })) << uuid;
        ASSERT_EQ(model->content(), Content::payment) << uuid;
        ASSERT_FALSE(model->summaryLines().empty()) << uuid;
        EXPECT_EQ(model->summaryLines()[0].label + " = " + model->summaryLines()[0].value, "Status = " + status) << uuid;
        if (status == "PENDING") {
            EXPECT_TRUE(model->waiting().contains("2m 5s left.")) << model->waiting().toStdString();
        }
    }
    client->login(keysOf(trader(1)), trader(1).address);
    auto other = std::make_unique<P2PPaymentStatusModel>(host, QString::fromStdString(rows[0].first), timers);
    other->start();
    ASSERT_TRUE(eventually([&] { return !other->loading() && !other->reloading(); }));
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_NE(other->content(), Content::payment);
}
