// The sell order page's model over the stand-in's market routes: the form's rules (days,
// amounts within the free amount and its tolerance, prices and their hints), the Tolk preview and
// its labels, the review, placing an order the stand-in verifies, and every refusal.
#include <gtest/gtest.h>


#include "MarketPagesRig.hpp"
#include "Views/Market/P2PHomeModel.hpp"
#include "Views/Market/P2PSellModel.hpp"

using namespace kovra;
using namespace kovra::test;

namespace {

using Step = P2PSellModel::Step;

class Sell : public MarketPagesRig {
protected:
    // This waits for the end of work that has already begun. The call before it must have set
    // loading or busy by the time it returns, or the wait could end at once and the checks would
    // run too early.
    bool idle(const P2PSellModel& model) { return eventually([&] { return !model.loading() && !model.busy(); }); }
    std::unique_ptr<P2PSellModel> opened()
    {
        // The session outlives a model, so a test that opens several pages signs in once only.
        if (!client->session()) signIn();
        auto model = std::make_unique<P2PSellModel>(host);
        model->start();
        EXPECT_TRUE(idle(*model));
        return model;
    }
    void config(const std::string& data) { answer("GET", "ulvar_p2pConfig", data); }
    // The rows are the text of a JSON array, put into the answer as they are. The default minimum
    // of "0" means that only the free amount limits what can be listed.
    void positions(const std::string& rows, const std::string& minimum = "0")
    {
        answer("GET", "ulvar_p2pPosition", R"({"minAmountUlvar":")" + minimum + R"(","positions":)" + rows + "}");
    }
    // A filled form on the first position.
    std::unique_ptr<P2PSellModel> filled(const QString& amount, const QString& price)
    {
        // The load has to end first, because it chooses the position that the amount is checked
        // against and reads the limits for the price.
        auto model = opened();
        model->setAmount(amount);
        model->setPrice(price);
        return model;
    }
    // Flattens lines to text so that whole lists can be compared and a failure prints readably.
    // The total flag is lost here, so a test that cares about it checks it separately.
    static std::vector<QString> labels(const std::vector<P2PSellModel::Line>& lines)
    {
        std::vector<QString> out;
        for (const auto& line : lines) out.push_back(line.label + " = " + line.value);
        return out;
    }
};

} // namespace

TEST_F(Sell, WithoutASessionGoesToConnectAndKeepsLoading)
{
    // Built by hand because opened() would sign in, and its wait for an idle page would fail:
    // loading stays true here, since no request is sent.
    auto model = std::make_unique<P2PSellModel>(host);
    model->start();
    EXPECT_TRUE(model->loading());
    EXPECT_EQ(host.visited, (std::vector<QString>{"/p2p/connect"}));
    EXPECT_EQ(count("GET", "ulvar_p2pConfig"), 0);
}

TEST_F(Sell, LoadsTheSellablePositionsAndTheFirstIsChosen)
{
    auto model = opened();
    EXPECT_EQ(model->positionEntries(), (QStringList{"Category A · Phase 2 — 500 Ulvar free", "Category B · Phase 3 — 100 Ulvar free"}));
    EXPECT_EQ(model->selectedIndex(), 0);
    EXPECT_EQ(model->amountLabel(), "Amount to list (free: 500 Ulvar)");
    EXPECT_EQ(model->daysLabel(), "Expires in (days, max 30)");
    EXPECT_EQ(model->daysText(), "30");
    // Choosing another position changes the free amount at once, without a new load. The category
    // note belongs to this second position; the confirm step test finds none for the first.
    model->choose(1);
    EXPECT_EQ(model->free(), 100);
    EXPECT_TRUE(model->categoryNote());
    positions("[]");
    auto empty = opened();
    EXPECT_TRUE(empty->rows().empty());
    // Rows with nothing free, with a negative amount, or that aren't objects at all (the 5) are
    // left out instead of failing the load.
    positions(R"([{"summaryId":1,"freeToListUlvar":"0"},{"summaryId":2,"freeToListUlvar":-4},5])");
    EXPECT_TRUE(opened()->rows().empty());
}

TEST_F(Sell, TheMostDaysComeFromTheConfiguration)
{
    struct Row {
        std::string config;
        int maxDays;
    };
    // Thirty is both the default and the upper limit, so 45 becomes 30. "7.9" in a string is read
    // and cut to 7. There is no lower limit on this value: -3 comes through as -3, into the days
    // field too.
    const std::vector<Row> rows = {{"{}", 30}, {R"({"orderExpiryDays":7})", 7}, {R"({"orderExpiryDays":45})", 30},
                                   {R"({"orderExpiryDays":"7.9"})", 7}, {R"({"orderExpiryDays":-3})", -3}};
    for (const Row& row : rows) {
        config(row.config);
        auto model = opened();
        EXPECT_EQ(model->maxDays(), row.maxDays) << row.config;
        EXPECT_EQ(model->daysText(), QString::number(row.maxDays)) << row.config;
    }
}

TEST_F(Sell, TheDaysRule)
{
    config(R"({"orderExpiryDays":20})");
    auto model = opened();
    struct Row {
        const char* text;
        int days;
    };
    // The rows share one model and their order matters. Text that gives no usable number leaves
    // the last days in place: "abc" and "1e400" keep the 5 from " 5 ", "1e18" keeps 3 and is not
    // cut to the maximum, and "Infinity" keeps the 16 from "0x10". Empty text and values below 1
    // give 1, while 100 is cut to the configured 20.
    const Row rows[] = {{"0", 1},  {"", 1},    {"-3", 1},  {"7.9", 7},   {"100", 20}, {"1", 1},  {"2", 2},
                        {" 5 ", 5}, {"abc", 5}, {"1e400", 5}, {"3", 3}, {"1e18", 3}, {"0x10", 16}, {"Infinity", 16}};
    for (const Row& row : rows) {
        model->setDaysText(QString::fromUtf8(row.text));
        EXPECT_EQ(model->days(), row.days) << row.text;
        EXPECT_EQ(model->daysText(), QString::fromUtf8(row.text)) << row.text;
    }
    model->setDaysText("7.9");
    // Typing never rewrites the field, which would disturb the user in the middle of a number.
    // Only submitting replaces the text with the days in force, here 7 for "7.9".
    model->submitDays();
    EXPECT_EQ(model->daysText(), "7");
}

TEST_F(Sell, AmountsWithinTheFreeAmountAndItsTolerance)
{
    positions(R"([{"summaryId":4,"category":1,"phase":1,"freeToListUlvar":"1.0000000000005"}])");
    auto model = opened();
    struct Row {
        const char* amount;
        bool valid;
    };
    // The free amount is 1.0000000000005. The first row is over it by 0.0000000000005, within the
    // tolerance; the second is over by 0.0000000000015 and fails. The third is below the free
    // amount and fails for its 13 decimals alone, so the two rules are tested apart.
    const Row rows[] = {
        {"1.000000000001", true},   // above the free amount by less than 10^-12
        {"1.000000000002", false},  // beyond the tolerance
        {"1.0000000000001", false}, // 13 decimals
        {"0", true},                // no minimum
        {"abc", false},
        {"  0.5", true},
        {"0.5abc", true}, // parseFloat reads the number at the front
        {"-1", false},    // below the minimum of 0
    };
    for (const Row& row : rows) {
        model->setAmount(QString::fromUtf8(row.amount));
        EXPECT_EQ(model->amountValid(), row.valid) << row.amount;
    }
    model->setAmount("2");
    EXPECT_EQ(model->amountHint(), (P2PSellModel::Hint{"Enter between 0 Ulvar and 1 Ulvar (max 12 decimals).", true}));
    // The minimum comes with the positions and is inclusive: with 10 free and a minimum of 2, an
    // amount of 1 fails and 2 passes.
    positions(R"([{"summaryId":4,"freeToListUlvar":"10"}])", "2");
    auto minimum = opened();
    minimum->setAmount("1");
    EXPECT_FALSE(minimum->amountValid());
    minimum->setAmount("2");
    EXPECT_TRUE(minimum->amountValid());
}

TEST_F(Sell, PricesAndTheirHints)
{
    using Hint = P2PSellModel::Hint;
    config("{}");
    auto model = opened();
    // Zero is refused even when no minimum price is configured, so the hint has to state that rule
    // instead of naming a minimum.
    model->setPrice("0");
    EXPECT_FALSE(model->priceValid());
    EXPECT_EQ(model->priceHint(), (Hint{"Price must be > 0 (max 6 decimals).", true}));
    model->setPrice("");
    EXPECT_EQ(model->priceHint(), Hint{});
    config(R"({"minPriceUsd":"0.05"})");
    model = opened();
    model->setPrice("0.04");
    EXPECT_EQ(model->priceHint(), (Hint{"Minimum $0.05 per Ulvar (max 6 decimals).", true}));
    // An empty field is not yet an error: the same minimum is shown with the error flag off and
    // without the decimals rule. The minimum itself is a valid price, as the check with 0.05
    // shows.
    model->setPrice("");
    EXPECT_EQ(model->priceHint(), (Hint{"Minimum $0.05 per Ulvar.", false}));
    model->setPrice("0.05");
    EXPECT_TRUE(model->priceValid());
    EXPECT_EQ(model->priceHint(), (Hint{"Minimum $0.05 per Ulvar.", false}));
}

TEST_F(Sell, SevenDecimalsFailThePriceButTrailingZerosStillPreview)
{
    config("{}");
    // Validity counts the decimals as typed, while the preview goes by the value. Both prices have
    // seven decimals and are invalid, but 0.1000000 equals 0.1 and can still be calculated; the
    // seventh digit of 0.1234567 can't be dropped without changing the price.
    auto model = filled("100", "0.1234567");
    EXPECT_FALSE(model->priceValid());
    EXPECT_FALSE(model->preview());
    model->setPrice("0.1000000");
    EXPECT_FALSE(model->priceValid());
    EXPECT_TRUE(model->preview());
}

TEST_F(Sell, ThePreviewAndItsLabelsFollowTheCommissionAndWhoPaysIt)
{
    struct Row {
        std::string config;
        std::vector<QString> form;
        QString confirmCommission;
    };
    // 100 Ulvar at $0.5 make $50, which is 50 Tolk without a configured rate and 25 at a rate of
    // 2. Normally the commission comes off the proceeds: 20% of 50 leaves 40. Only "BUYER" in
    // capitals adds it on top, so at 10% the gross is 55 and the seller gets the full 50; "buyer"
    // is treated as the seller paying.
    const std::vector<Row> rows = {
        {"{}",
         {"Gross = 50.00 Tolk", "Commission (20%, from your proceeds) = 10.00 Tolk", "You receive (80%, paid in Tolk) = 40.00 Tolk"},
         "Commission (20%) = 10.00 Tolk"},
        {R"({"commissionBps":0})", // kept as the Part reads it: 0 counts as missing
         {"Gross = 50.00 Tolk", "Commission (20%, from your proceeds) = 10.00 Tolk", "You receive (80%, paid in Tolk) = 40.00 Tolk"},
         "Commission (20%) = 10.00 Tolk"},
        {R"({"commissionBps":1000})",
         {"Gross = 50.00 Tolk", "Commission (10%, from your proceeds) = 5.00 Tolk", "You receive (90%, paid in Tolk) = 45.00 Tolk"},
         "Commission (10%) = 5.00 Tolk"},
        {R"({"commissionBps":250,"feePayer":"buyer"})",
         {"Gross = 50.00 Tolk", "Commission (2.5%, from your proceeds) = 1.25 Tolk", "You receive (97.5%, paid in Tolk) = 48.75 Tolk"},
         "Commission (2.5%) = 1.25 Tolk"},
        {R"({"commissionBps":1000,"feePayer":"BUYER"})",
         {"Gross = 55.00 Tolk", "Commission (10%, paid by the buyer) = 5.00 Tolk", "You receive (100%, paid in Tolk) = 50.00 Tolk"},
         "Commission (10%) = 5.00 Tolk"},
        {R"({"tolkUsdRate":"2"})",
         {"Gross = 25.00 Tolk", "Commission (20%, from your proceeds) = 5.00 Tolk", "You receive (80%, paid in Tolk) = 20.00 Tolk"},
         "Commission (20%) = 5.00 Tolk"},
    };
    for (const Row& row : rows) {
        config(row.config);
        auto model = filled("100", "0.5");
        EXPECT_EQ(labels(model->previewLines()), row.form) << row.config;
        EXPECT_TRUE(model->previewLines().back().total);
        // Index 4 is the commission in the fixed order of the confirm lines: position, amount,
        // price, gross, commission. A line added before it shifts this check and the one for the
        // gross at index 3.
        EXPECT_EQ(labels(model->confirmLines())[4], row.confirmCommission) << row.config;
    }
    // 20000 basis points are 200%, more than the sale itself, so there is no preview. The confirm
    // lines still exist and show a dash in place of the gross.
    config(R"({"commissionBps":20000})");
    auto none = filled("100", "0.5");
    EXPECT_TRUE(none->previewLines().empty());
    EXPECT_EQ(labels(none->confirmLines())[3], "Gross = —");
}

TEST_F(Sell, TheConfirmStepReadsTheOrder)
{
    config(R"({"termsVersion":"t1"})");
    auto model = filled("12.5", "0.0405");
    model->setDaysText("1");
    ASSERT_TRUE(model->canReview());
    model->review();
    EXPECT_EQ(model->step(), Step::confirm);
    // The Tolk figures are cut to two decimals, not rounded: 12.5 × 0.0405 is 0.50625 and shows as
    // 0.50, the commission of 0.10125 as 0.10, and the remaining 0.405 as 0.40.
    EXPECT_EQ(labels(model->confirmLines()),
              (std::vector<QString>{"Position = Category A · Phase 2", "Amount = 12.5 Ulvar", "Price = $0.0405 / Ulvar",
                                    "Gross = 0.50 Tolk", "Commission (20%) = 0.10 Tolk", "You receive = 0.40 Tolk",
                                    "Expires = in 1 day", "Chain = 4242424242 (Ulvar EVM)"}));
    // The lines are worked out from the current form at each call, so a change made after review()
    // shows at once, including the plural of "days".
    model->setDaysText("2");
    EXPECT_EQ(model->confirmLines()[6].value, "in 2 days");
    EXPECT_FALSE(model->categoryNote());
    model->backToForm();
    EXPECT_EQ(model->step(), Step::form);
}

TEST_F(Sell, WithoutATermsVersionNothingIsSigned)
{
    // A missing, null, empty or non-string version all count as terms that couldn't be read. The
    // review still opens, so the user can see the order; only signing is held back.
    for (const char* config_ : {R"({})", R"({"termsVersion":null})", R"({"termsVersion":""})", R"({"termsVersion":3})"}) {
        config(config_);
        auto model = filled("12.5", "0.0405");
        model->review();
        ASSERT_EQ(model->step(), Step::confirm) << config_;
        EXPECT_FALSE(model->canSign()) << config_;
        // Called although canSign() is false, because place() has to check the terms itself and
        // not rely on a disabled button. It must stop before the nonce request, the first step
        // towards a signature.
        model->place();
        ASSERT_TRUE(poolDrained()) << config_; // whatever it started has ended
        EXPECT_FALSE(model->busy()) << config_;
        EXPECT_EQ(count("POST", "ulvar_p2pNonce"), 0) << config_;
        EXPECT_EQ(count("POST", "ulvar_p2pCreateOrder"), 0) << config_;
        ASSERT_TRUE(model->notice()) << config_;
        EXPECT_EQ(model->notice()->text, P2PSellModel::termsUnread);
    }
}

TEST_F(Sell, PlacesAnOrderTheMarketVerifiesAndTheBookShowsItAsOwn)
{
    auto model = filled("12.5", "0.0405");
    model->setDaysText("7");
    model->review();
    model->place();
    // busy is set before place() returns. The wait on the next line depends on that, and it also
    // shows the page as occupied from the first moment.
    EXPECT_TRUE(model->busy());
    ASSERT_TRUE(idle(*model));
    ASSERT_EQ(model->step(), Step::done) << (model->notice() ? model->notice()->text.toStdString() : "");
    EXPECT_EQ(model->placedMessage().left(35), "Your offer is now live in the order");
    const Json placed = rig.state.records("market.orders").back();
    EXPECT_EQ(*placed.find("amountUlvar"), Json("12.5"));
    EXPECT_EQ(*placed.find("summaryId"), Json(7));
    // The expiry is a moment in whole seconds, not a count of days: 7 × 86,400 = 604,800 seconds
    // after the rig's current time.
    EXPECT_EQ(*placed.find("expiresAt"), Json(rig.nowSeconds() + 7 * 86'400));
    model->viewOrders();
    EXPECT_EQ(host.visited.back(), "/p2p/orders");

    // On the home page it is the user's own offer: its Buy button is disabled.
    config(R"({"enabled":true,"buyingEnabled":true})");
    P2PHomeModel home(host);
    home.load();
    ASSERT_TRUE(eventually([&] { return !home.loading(); }));
    // Without this flag the loop would pass when the order is missing from the book, since the
    // check inside it would never run.
    bool found = false;
    for (const auto& ask : home.asks())
        if (ask.price == "$0.0405") {
            found = true;
            EXPECT_FALSE(ask.buyEnabled);
        }
    EXPECT_TRUE(found);
}

TEST_F(Sell, EveryRefusalHasItsSentenceAndOnlyTheLimitsReload)
{
    struct Row {
        std::string code;
        JsonObject data;
        QString sentence;
        bool reloads;
    };
    auto data = [](const char* key, const char* value) {
        JsonObject object;
        object.set(key, value);
        return object;
    };
    // The market's figure is used when the refusal carries one, cut to four decimals for the free
    // amount: 5.123456 reads 5.1234, as rounding up would offer more than there is. Without a
    // figure, the page's own loaded limit fills the sentence. Codes are matched exactly, so
    // "below_minimum" and codes without a sentence of their own show the market's message.
    const std::vector<Row> rows = {
        {"OVER_FREE_AMOUNT", data("freeUlvar", "5.123456"), "You can list at most 5.1234 Ulvar from this position.", true},
        {"OVER_FREE_AMOUNT", {}, "You can list at most 500 Ulvar from this position.", true},
        {"PRICE_BELOW_MINIMUM", data("minPriceUsd", "0.10"), "The minimum price is $0.10 per Ulvar.", true},
        {"PRICE_BELOW_MINIMUM", {}, "The minimum price is $0.01 per Ulvar.", true},
        {"BELOW_MINIMUM", data("minAmountUlvar", "100"), "The minimum order is 100 Ulvar.", false},
        {"BELOW_MINIMUM", {}, "The minimum order is 1 Ulvar.", false},
        {"TERMS_OUTDATED", {}, "The market said no", false},
        {"below_minimum", {}, "The market said no", false},
    };
    for (const Row& row : rows) {
        rig.market.clearRoutes();
        auto model = filled("12.5", "0.0405");
        model->review();
        refuse("POST", "ulvar_p2pCreateOrder", 400, row.code, "The market said no", row.data);
        // Counted after the page's first load, so that the difference below is only what the
        // refusal caused. A reload asks for the configuration once.
        const int loads = count("GET", "ulvar_p2pConfig");
        model->place();
        ASSERT_TRUE(idle(*model)) << row.code;
        EXPECT_EQ(model->step(), Step::form) << row.code;
        ASSERT_TRUE(model->notice()) << row.code;
        EXPECT_FALSE(model->notice()->ok);
        EXPECT_EQ(model->notice()->text, row.sentence) << row.code;
        EXPECT_EQ(count("GET", "ulvar_p2pConfig"), loads + (row.reloads ? 1 : 0)) << row.code;
        // The typed amount and price survive every refusal.
        EXPECT_EQ(model->amount(), "12.5");
        EXPECT_EQ(model->price(), "0.0405");
    }
}

TEST_F(Sell, TheStandinRefusesWhatTheMarketWould)
{
    // The page reads more free and a lower minimum than the market holds, so its own checks pass
    // and the market's refusal comes back with the market's figure.
    struct Row {
        QString amount;
        QString sentence;
    };
    const std::vector<Row> rows = {
        {"600", "You can list at most 500 Ulvar from this position."},
        {"0.5", "The minimum order is 1 Ulvar."},
    };
    for (const Row& row : rows) {
        positions(R"([{"summaryId":7,"category":1,"phase":2,"freeToListUlvar":"1000"}])", "0");
        auto model = filled(row.amount, "0.0405");
        model->review();
        ASSERT_EQ(model->step(), Step::confirm) << row.amount.toStdString();
        model->place();
        ASSERT_TRUE(idle(*model));
        ASSERT_TRUE(model->notice());
        EXPECT_EQ(model->notice()->text, row.sentence);
        EXPECT_EQ(model->step(), Step::form);
    }
    // A refusal must leave nothing behind: neither attempt may have stored an order.
    EXPECT_TRUE(rig.state.records("market.orders").empty());
}

TEST_F(Sell, AnAuthFailureGoesToConnectAndStaysOnTheConfirmStep)
{
    auto model = filled("12.5", "0.0405");
    model->review();
    // The nonce is the first request of placing an order, so a refusal here comes before the order
    // is sent. The page stays on the confirm step without a notice and can sign again, which lets
    // the user carry on after signing in.
    refuse("POST", "ulvar_p2pNonce", 401, "P2P_AUTH_INVALID", "Your P2P session has ended.");
    model->place();
    ASSERT_TRUE(idle(*model));
    EXPECT_EQ(model->step(), Step::confirm);
    EXPECT_FALSE(model->notice());
    EXPECT_TRUE(model->canSign());
    EXPECT_EQ(host.visited, (std::vector<QString>{"/p2p/connect"}));
    // Locked, the same failure navigates nowhere.
    host.visited.clear();
    // The refusal is still set, so place() runs into the same 401. While the app is locked, a
    // failure that arrives late must not move the user to another page.
    host.setState(AuthSession::State::locked);
    model->place();
    ASSERT_TRUE(idle(*model));
    EXPECT_TRUE(host.visited.empty());
}

TEST_F(Sell, AFailedLoadKeepsWhatWasLoaded)
{
    auto model = opened();
    // Set after the first load, so the page already holds two positions. The failed reload has to
    // show the market's sentence and leave those rows alone instead of emptying the form.
    refuse("GET", "ulvar_p2pPosition", 500, "BROKEN", "Positions are resting");
    model->load();
    ASSERT_TRUE(idle(*model));
    ASSERT_TRUE(model->notice());
    EXPECT_EQ(model->notice()->text, "Positions are resting");
    EXPECT_EQ(model->rows().size(), 2u);
    refuse("GET", "ulvar_p2pPosition", 401, "P2P_AUTH_REQUIRED", "Please sign in to P2P.");
    model->load();
    ASSERT_TRUE(idle(*model));
    EXPECT_EQ(host.visited.back(), "/p2p/connect");
    for (const HostileAnswer& hostileAnswer : hostileAnswers()) {
        // Also removes the 401 set for the positions above, which would otherwise fail each of
        // these loads for a different reason than the answer under test.
        rig.market.clearRoutes();
        answerWith(rig.market, "GET", kMarketPath + "ulvar_p2pConfig", hostileAnswer);
        auto page = std::make_unique<P2PSellModel>(host);
        page->start();
        // Whatever the answer holds, loading has to end, or the page would wait forever. A notice
        // is required only when the status isn't 200; for a 200 with an odd body the test asks for
        // no particular outcome beyond the load ending.
        ASSERT_TRUE(idle(*page)) << hostileAnswer.name;
        if (hostileAnswer.status != 200) {
            EXPECT_TRUE(page->notice()) << hostileAnswer.name;
        }
    }
}
