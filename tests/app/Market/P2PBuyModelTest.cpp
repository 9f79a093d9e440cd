// The purchase page's model over the stand-in's market routes: the load, picks and their checks,
// a reservation the stand-in verifies (signature and ceiling), the countdown on manual timers,
// every refusal, and payments the market core refuses before anything is signed: a foreign
// collection address, an amount above the signed ceiling, an expired reservation.
#include <gtest/gtest.h>

#include "ManualTimers.hpp"
#include "MarketPagesRig.hpp"
#include "Encoding/JS.hpp"
#include "P2P/P2PFormat.hpp"
#include "Views/Market/P2PBuyModel.hpp"

using namespace kovra;
using namespace kovra::test;

namespace {

using Content = P2PBuyModel::Content;

// A one per cent commission paid by the buyer and one Tolk per dollar keep the expected sums easy
// to check by hand. The minimum of 1 Ulvar and the limit of five offers are what the pick tests
// measure against. The terms test cuts the termsVersion member out of this text by its exact
// spelling, so the two must change together.
const std::string kOpen =
    R"({"enabled":true,"buyingEnabled":true,"commissionBps":100,"feePayer":"BUYER","tolkUsdRate":"1","termsVersion":"2026-10","minAmountUlvar":"1","maxLegsPerPayment":5})";
// 1 Ulvar of the cheap offer: $0.041, one Tolk per dollar, 1 % on top: 4.141e16 wei, under a
// ceiling of 41,410,000,000,999,999 wei.
// The seed's two offers the first account may buy, cheapest first.
const std::string kCheap = "8a9b0c1d-2e3f-4a5b-8c6d-7e8f9a0b1c2d";
// Costs $0.0425 per Ulvar and has 250 Ulvar to sell, which is what the two-offer reservation below
// counts on when it picks this offer without typing an amount.
const std::string kDear = "5f0c2a1e-7b1d-4c52-9a0e-1d2f3a4b5c6d";
const std::string kSmall = "0b1c2d3e-4f5a-4b6c-8d7e-9f0a1b2c3d4e";

// Drives the model through its public calls and waits on its flags, while the market's answers are
// replaced route by route. A test that needs another configuration or payment calls answer, refuse
// or created before it opens the model or reserves, since the model reads them at that moment.
class Buy : public MarketPagesRig {
protected:
    void SetUp() override
    {
        MarketPagesRig::SetUp();
        // Set for each test after the base has been set up. A later answer for the same route
        // takes its place, which is how single tests bring their own configuration.
        answer("GET", "ulvar_p2pConfig", kOpen);
    }
    // Both flags have to be down: a refused reservation is followed by a reload of the book, so
    // waiting for one flag alone could return between the two.
    bool idle(const P2PBuyModel& model) { return eventually([&] { return !model.loading() && !model.busy(); }); }
    std::unique_ptr<P2PBuyModel> opened()
    {
        // Tests that open several models in a loop keep their first session and sign in once.
        if (!client->session()) signIn();
        auto model = std::make_unique<P2PBuyModel>(host, timers);
        model->start();
        // A failed wait is recorded but does not stop the test, because the ASSERT macros cannot
        // be used in a function that returns a value.
        EXPECT_TRUE(idle(*model));
        return model;
    }
    // Finds the raw offer that toggle expects. A missing offer throws with its uuid, so the test
    // ends there instead of going on with the wrong pick.
    static Json ask(const P2PBuyModel& model, const std::string& uuid)
    {
        for (const auto& offer : model.offers())
            if (offer.key == uuid) return offer.ask;
        throw std::runtime_error("no offer " + uuid);
    }
    std::unique_ptr<P2PBuyModel> reserved(const std::vector<std::pair<std::string, QString>>& picks)
    {
        auto model = opened();
        for (const auto& [uuid, amount] : picks) {
            // The order matters: toggle picks the offer with its whole amount, and setAmount then
            // replaces that with the wanted one.
            model->toggle(ask(*model, uuid));
            model->setAmount(uuid, amount);
        }
        model->reserve();
        // Only waits for the end, whatever it is. The caller checks whether the page moved on to
        // pay or stayed on select.
        EXPECT_TRUE(idle(*model));
        return model;
    }
    // A created payment of the market's answer for the cheap offer, with one field changed.
    void created(const std::string& key, const Json& value)
    {
        // The gross of 41,410,000,000,000,001 wei lies one wei above the computed cost and below
        // the signed ceiling, so it is acceptable as it stands. The commission is one per cent of
        // 0.041 Tolk, and the end lies 300 seconds ahead of the rig's clock. Reserve exactly 1
        // Ulvar of the cheap offer to match it.
        Json payment = Json::objectOf({{"paymentUuid", "pay-1"}, {"grossWei", "41410000000000001"}, {"payTo", kCollection},
                                       {"token", kTolk}, {"chainId", Json(kUlvarChainId)},
                                       {"expiresAt", Json(rig.nowSeconds() + 300)}, {"commissionWei", "410000000000000"},
                                       {"resultingPosition", Json::objectOf({{"boughtUlvar", "1"}})},
                                       {"legs", Json(JsonArray{Json::objectOf({{"orderUuid", kCheap}, {"amountUlvar", "1"},
                                                                                {"priceUsd", "0.041"}})})}});
        // Replaces one field of a payment that is otherwise right, so a refusal can only come from
        // that field.
        payment.set(key, value);
        answer("POST", "ulvar_p2pCreatePayment", payment.dump());
    }
    // Joins label and value for whole-line comparisons. The error mark of a row is left out and
    // has to be checked on the row itself.
    static std::vector<QString> lines(const std::vector<P2PBuyModel::Line>& rows)
    {
        std::vector<QString> out;
        for (const auto& row : rows) out.push_back(row.label + " = " + row.value);
        return out;
    }

    // Nothing ticks until a test calls advance, so the countdown never depends on how long the
    // test runs.
    ManualTimers timers{rig.clock};
};

} // namespace

TEST_F(Buy, WithoutASessionGoesToConnectAndKeepsLoading)
{
    P2PBuyModel model(host, timers);
    model.start();
    EXPECT_EQ(model.content(), Content::loading);
    EXPECT_EQ(host.visited, (std::vector<QString>{"/p2p/connect"}));
    // The model turns to the connect page before asking the market for anything.
    EXPECT_EQ(count("GET", "ulvar_p2pConfig"), 0);
    host.visited.clear();
    // Unlocked, the same missing session led to the connect page. The visits were cleared above,
    // so an empty list shows that neither load nor back navigates while locked.
    host.setState(AuthSession::State::locked);
    model.load();
    model.back();
    EXPECT_TRUE(host.visited.empty());
}

TEST_F(Buy, LoadsTheBookAndPicksWholeOffers)
{
    auto model = opened();
    EXPECT_EQ(model->content(), Content::select);
    EXPECT_EQ(model->minAmount(), "1");
    const auto offers = model->offers();
    ASSERT_EQ(offers.size(), 3u);
    EXPECT_EQ(offers[0].key, kCheap);
    EXPECT_EQ(offers[0].price, "$0.041");
    EXPECT_EQ(offers[0].available, "1,200.5 Ulvar");
    EXPECT_FALSE(offers[0].categoryA);
    EXPECT_TRUE(offers[0].pickable);
    EXPECT_FALSE(offers[2].pickable); // too small
    model->toggle(offers[0].ask);
    EXPECT_TRUE(model->isPicked(kCheap));
    // The row shows the amount grouped as 1,200.5, but the pick holds it without the comma, since
    // only a plain decimal passes the check.
    EXPECT_EQ(model->pickList().front().amount, "1200.5");
    EXPECT_EQ(model->offersTitle(), "Offers · 1/5 picked");
    EXPECT_TRUE(model->allValid());
    model->toggle(offers[0].ask);
    EXPECT_FALSE(model->isPicked(kCheap));
    EXPECT_EQ(model->offersTitle(), "Offers ");

    // The buyer's own offer is marked and cannot be picked.
    answer("GET", "ulvar_p2pOrderBook",
           R"({"asks":[{"orderUuid":"mine","priceUsd":"0.000003","fillableUlvar":"5","seller":")" + seller.address +
               R"(","sellerCategory":1}],"bookLimit":{"queuedOrders":3,"queuedUlvar":"40"}})");
    model->load();
    ASSERT_TRUE(idle(*model));
    ASSERT_EQ(model->offers().size(), 1u);
    EXPECT_TRUE(model->offers()[0].yours);
    // Five Ulvar would be well above the minimum of 1, so it is the ownership that rules the pick
    // out.
    EXPECT_FALSE(model->offers()[0].pickable);
    EXPECT_TRUE(model->offers()[0].categoryA);
    EXPECT_EQ(model->queueNote(),
              "3 more sell orders (40 Ulvar) are waiting in the queue. They appear here as room opens in the order book.");
}

TEST_F(Buy, PicksStopAtTheMostOffersOfOnePayment)
{
    // The limit is cut to a whole number, not rounded: 1.9 allows one offer, and the second toggle
    // below is turned away with a notice.
    answer("GET", "ulvar_p2pConfig", R"({"buyingEnabled":true,"maxLegsPerPayment":1.9})");
    auto model = opened();
    const auto offers = model->offers();
    model->toggle(offers[0].ask);
    model->toggle(offers[1].ask);
    EXPECT_EQ(model->pickCount(), 1);
    ASSERT_TRUE(model->notice());
    EXPECT_EQ(model->notice()->text, "You can buy up to 1 offers in one payment.");
    model->toggle(offers[0].ask);
    EXPECT_TRUE(model->notice()); // picking never clears it
}

TEST_F(Buy, AnAmountThatIsNoPlainDecimalCannotBeReserved)
{
    auto model = opened();
    model->toggle(model->offers()[0].ask);
    // The first two are no plain decimals. 0.5 is under the minimum of 1, and 1200 would leave 0.5
    // of the 1200.5 on offer, again under the minimum.
    for (const QString& typed : {QStringLiteral("12abc"), QStringLiteral("1e3"), QStringLiteral("0.5"), QStringLiteral("1200")}) {
        model->setAmount(kCheap, typed);
        EXPECT_FALSE(model->valid(kCheap)) << typed.toStdString();
        EXPECT_FALSE(model->canReserve()) << typed.toStdString();
        EXPECT_FALSE(model->preview());
        EXPECT_EQ(lines(model->summaryLines())[1], "You pay (about) = —");
    }
    model->setAmount(kCheap, QStringLiteral("12"));
    EXPECT_TRUE(model->canReserve());
    model->reserve();
    // Edits the amount while the reservation is under way. Exactly one request still goes out, so
    // the edit neither calls it off nor starts another.
    model->setAmount(kCheap, QStringLiteral("12abc"));
    EXPECT_TRUE(idle(*model));
    EXPECT_EQ(count("POST", "ulvar_p2pCreatePayment"), 1);
}

TEST_F(Buy, WithoutATermsVersionNothingIsSigned)
{
    // A version counts only as text: null, a number or a missing member all leave it unread.
    for (const char* terms : {R"(,"termsVersion":null)", R"(,"termsVersion":"")", R"(,"termsVersion":3)", ""}) {
        std::string config = kOpen;
        // 25 is the length of the searched fragment with its leading comma. Removing the comma
        // along with the member keeps the JSON valid when nothing takes its place.
        config.replace(config.find(R"(,"termsVersion":"2026-10")"), 25, terms);
        answer("GET", "ulvar_p2pConfig", config);
        auto model = opened();
        model->toggle(ask(*model, kCheap));
        model->setAmount(kCheap, QStringLiteral("12"));
        // The price can still be worked out, so the terms alone are what stops the reservation.
        ASSERT_TRUE(model->preview()) << config;
        EXPECT_FALSE(model->termsVersion()) << config;
        EXPECT_FALSE(model->canReserve()) << config;
        // Called although canReserve is false: reserve makes the check itself and leaves a notice
        // instead of sending a request.
        model->reserve();
        EXPECT_TRUE(idle(*model)) << config;
        EXPECT_EQ(count("POST", "ulvar_p2pCreatePayment"), 0) << config;
        ASSERT_TRUE(model->notice()) << config;
        EXPECT_EQ(model->notice()->text, P2PBuyModel::termsUnread);
        EXPECT_EQ(model->content(), Content::select);
    }
}

TEST_F(Buy, ReservesTwoOffersUnderTheCeilingItShowsAndCountsDown)
{
    auto model = opened();
    model->toggle(ask(*model, kCheap));
    model->setAmount(kCheap, QStringLiteral("100"));
    model->toggle(ask(*model, kDear));
    const auto preview = model->preview();
    // 4.1 plus 10.625 is 14.725 Tolk, and one per cent on top makes 14.87225. In wei this is too
    // large for a signed 64-bit number, hence the unsigned literals.
    ASSERT_TRUE(preview);
    // 100 × 0.041 + 250 × 0.0425 dollars, one Tolk each, and the buyer's 1 %.
    EXPECT_EQ(preview->total, BigUInt(uint64_t(14'872'250'000'000'000'000u)));
    // The total is already a multiple of a million wei, so rounding up changes nothing and only
    // the largest tag of 999,999 is added.
    EXPECT_EQ(preview->maxGross, BigUInt(uint64_t(14'872'250'000'000'999'999u)));
    // The cost is cut to cents and the ceiling is rounded up: 14.87225 shows as 14.87, while the
    // slightly larger ceiling shows as 14.88. The user never reads a ceiling below the one signed.
    EXPECT_EQ(lines(model->summaryLines()),
              (std::vector<QString>{"You buy = 350 Ulvar", "You pay (about) = 14.87 Tolk", "Most you approve = 14.88 Tolk",
                                    "Your Tolk balance = …", "What you get = Unsold Ulvar in a category A position (never withdrawable)"}));
    model->reserve();
    EXPECT_TRUE(model->busy());
    ASSERT_TRUE(idle(*model));
    ASSERT_EQ(model->content(), Content::pay);
    // What the stand-in verified was signed over the ceiling the summary showed.
    const auto payments = rig.state.records("market.payments");
    ASSERT_EQ(payments.size(), 1u);
    // Compared as decimal text, the form in which the amount was sent, so no digit of the wei is
    // lost.
    EXPECT_EQ(*payments[0].find("maxGrossWei"), Json(preview->maxGross.description()));
    // Hex addresses may differ in letter case and still be the same, so both sides are lowered
    // first.
    EXPECT_EQ(model->payTo().toLower(), QString::fromStdString(kCollection).toLower());
    EXPECT_EQ(model->exactAmount(), QString::fromStdString(P2PFormat::wei(*BigUInt::fromText(JS::string(payments[0].find("grossWei"))), 18)) + " Tolk");
    const auto pay = lines(model->payLines());
    EXPECT_EQ(pay[4], "Commission (paid by you) = 0.14 Tolk"); // 0.041 + 0.10625 Tolk, cut to cents
    EXPECT_EQ(pay[5], "Chain = 4242424242 (Ulvar EVM)");
    // The five minutes the select step announced.
    EXPECT_EQ(pay[6], "Time left = 5:00");
    // Two clocks move here: host.at is the time the remainder is worked out from, and the timers
    // only cause the page to look again.
    host.at += std::chrono::seconds(1);
    timers.advance(std::chrono::seconds(1));
    EXPECT_EQ(lines(model->payLines())[6], "Time left = 4:59");
    // 241 seconds have now passed, which leaves 59. A single tick is enough because the time left
    // is computed from the end, not counted down tick by tick.
    host.at += std::chrono::seconds(240);
    timers.advance(std::chrono::seconds(1));
    EXPECT_TRUE(model->nearlyExpired());
    EXPECT_TRUE(model->payLines()[6].error);
    host.at += std::chrono::seconds(60);
    timers.advance(std::chrono::seconds(1));
    EXPECT_TRUE(model->expired());
    EXPECT_EQ(lines(model->payLines())[6], "Time left = expired");
    EXPECT_FALSE(model->canPay());
    model->cancel();
    EXPECT_EQ(host.visited, (std::vector<QString>{"/p2p"}));
}

TEST_F(Buy, ARefusedReservationSaysWhyAndReloadsKeepingThePicks)
{
    JsonObject data;
    data.set("availableUlvar", "12");
    refuse("POST", "ulvar_p2pCreatePayment", 409, "NO_LIQUIDITY", "Not enough", data);
    auto model = reserved({{kCheap, QStringLiteral("100")}});
    EXPECT_EQ(model->content(), Content::select);
    ASSERT_TRUE(model->notice());
    EXPECT_EQ(model->notice()->text, "An offer no longer has enough Ulvar (12 Ulvar). The book was refreshed.");
    EXPECT_TRUE(model->isPicked(kCheap));
    // The typed 100 stays although the market reported only 12, so the user decides what to
    // change.
    EXPECT_EQ(model->pickList().front().amount, "100");
    // One load when the page opened and one after the refusal.
    EXPECT_EQ(count("GET", "ulvar_p2pOrderBook"), 2);

    // A refused session is handled apart from the other refusals: the model goes to the connect
    // page, and the notice of the first refusal is gone.
    refuse("POST", "ulvar_p2pCreatePayment", 401, "P2P_AUTH_INVALID", "Signed out");
    model->reserve();
    ASSERT_TRUE(idle(*model));
    EXPECT_EQ(host.visited, (std::vector<QString>{"/p2p/connect"}));
    EXPECT_FALSE(model->notice());
}

TEST_F(Buy, AForeignCollectionAddressOrARaisedAmountIsNeverPaid)
{
    // The raised amount is 41,410,000,001,000,000 wei, exactly one above the ceiling signed for 1
    // Ulvar of the cheap offer, so the row tests the limit itself.
    const struct {
        const char* key;
        Json value;
        const char* sentence;
    } rows[] = {
        {"payTo", Json("0x00000000000000000000000000000000000bad01"), "The recipient does not match the P2P collection wallet."},
        {"grossWei", Json("41410000001000000"), "The amount to pay is more than you approved. Nothing was sent."},
        {"token", Json("0x00000000000000000000000000000000000bad02"), "This payment is not in Tolk. Nothing was sent."},
    };
    for (const auto& row : rows) {
        created(row.key, row.value);
        auto model = reserved({{kCheap, QStringLiteral("1")}});
        // The reservation is accepted with the wrong field in it. The check comes with pay, before
        // anything is sent.
        ASSERT_EQ(model->content(), Content::pay) << row.key;
        model->pay();
        ASSERT_TRUE(idle(*model));
        ASSERT_TRUE(model->notice()) << row.key;
        EXPECT_EQ(model->notice()->text, row.sentence);
        EXPECT_FALSE(model->sent());
        EXPECT_TRUE(model->canPay());
        // No payment may be left in the store, or one that was never sent could be taken for one
        // under way.
        EXPECT_TRUE(host.p2p()->store().all().empty());
        EXPECT_TRUE(host.visited.empty()) << row.key;
    }
    EXPECT_EQ(count("POST", "ulvar_p2pSubmitPayment"), 0);
}

TEST_F(Buy, AReservationWithoutAReadableEndIsExpired)
{
    // A null end, an unreadable text and a moment five seconds ago all lead to the same state: no
    // time left and no way to pay.
    for (const Json& end : {Json(), Json("soon"), Json(rig.nowSeconds() - 5)}) {
        created("expiresAt", end);
        auto model = reserved({{kCheap, QStringLiteral("1")}});
        ASSERT_EQ(model->content(), Content::pay);
        EXPECT_TRUE(model->expired());
        EXPECT_FALSE(model->canPay());
        model->pay();
        // Checked without waiting: pay has to return at once, not start and fail later.
        EXPECT_FALSE(model->busy());
    }
}

TEST_F(Buy, OpensWithTheOfferItWasAskedFor)
{
    struct Row {
        const char* name;
        std::string wanted;
        std::vector<std::string> picked;
    };
    const Row rows[] = {
        {"an offer on the book", kDear, {kDear}},
        {"a too-small offer", kSmall, {}},
        {"an offer no longer on the book", "00000000-0000-4000-8000-000000000000", {}},
        {"no offer", "", {}},
    };
    for (const Row& row : rows) {
        // The route is built anew for each row, so an offer asked for in one row cannot reach the
        // next.
        host.route = {"/p2p/buy", {}};
        if (!row.wanted.empty()) host.route.state[MarketHost::buyOfferKey] = QString::fromStdString(row.wanted);
        auto model = opened();
        std::vector<std::string> picked;
        for (const auto& offer : model->offers())
            if (offer.picked) picked.push_back(offer.key);
        EXPECT_EQ(picked, row.picked) << row.name;
        if (!row.picked.empty()) {
            // The whole offer is picked, as a click on its row would.
            const auto list = model->pickList();
            ASSERT_EQ(list.size(), 1u);
            // The expected amount is taken from the offer itself, without trailing zeros, as the
            // pick writes it.
            EXPECT_EQ(list[0].amount.toStdString(), P2PFormat::trimZeros(JS::string(list[0].ask.find("fillableUlvar"))));
            // A reload keeps the picks as they are: the hand-off is used once.
            model->toggle(ask(*model, row.picked[0]));
            // The offer was unpicked just before. If the hand-off were read again on reload, it
            // would come back and the count would be 1.
            model->load();
            ASSERT_TRUE(idle(*model));
            EXPECT_EQ(model->pickCount(), 0) << row.name;
        }
    }
}
