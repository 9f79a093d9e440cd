// The purchase pages' plain rules from tables: offers per payment, commission, payer, the pick
// check (plain decimals only), the Tolk cost and the ceiling it signs, the queue note, the
// reservation's countdown, every refusal's sentence, and the status page's steps, failure
// sentences, waiting countdown and transaction links.
#include <gtest/gtest.h>

#include <fstream>

#include <QStringList>

#include "MarketRig.hpp"
#include "Views/Market/P2PBuyRules.hpp"

using namespace kovra;
using namespace kovra::test;

namespace {

Json parsed(const std::string& text) { return Json::parse(text); }

// A fixed moment, 1,800,000,000 seconds after the epoch. The ends in the tables below are written
// against it, so 1800000300 means 300 seconds left.
const auto kNow = std::chrono::system_clock::time_point(std::chrono::seconds(1'800'000'000));

// Takes the value as raw JSON, so a row can give a number, null or quoted text. The pointer that
// find returns points into this object, which must outlive its use. In the one-line checks further
// down, the temporary lives until the whole expression has ended.
Json expiring(const std::string& expiresAt) { return parsed(R"({"expiresAt":)" + expiresAt + "}"); }

} // namespace

// Rows pair odd settings with what the page falls back to. A zero, missing or unreadable offer
// limit becomes 5, a negative one becomes 1, and 1.9 is cut to 1. A zero, null or missing
// commission becomes 2000 basis points, so zero does not mean free, while the text 150.7 is read
// and cut to 150. The buyer pays only for the exact word BUYER; the lower-case spelling leaves the
// seller paying.
TEST(P2PBuyRules, OffersPerPaymentCommissionAndPayerComeFromTheConfiguration)
{
    const struct {
        const char* config;
        int legs;
        int bps;
        P2PMath::FeePayer payer;
    } rows[] = {
        {R"({})", 5, 2000, P2PMath::FeePayer::seller},
        {R"({"maxLegsPerPayment":0,"commissionBps":0,"feePayer":"buyer"})", 5, 2000, P2PMath::FeePayer::seller},
        {R"({"maxLegsPerPayment":1.9,"commissionBps":150,"feePayer":"BUYER"})", 1, 150, P2PMath::FeePayer::buyer},
        {R"({"maxLegsPerPayment":-3,"commissionBps":"150.7","feePayer":"SELLER"})", 1, 150, P2PMath::FeePayer::seller},
        {R"({"maxLegsPerPayment":7,"commissionBps":null,"feePayer":""})", 7, 2000, P2PMath::FeePayer::seller},
        {R"({"maxLegsPerPayment":"abc"})", 5, 2000, P2PMath::FeePayer::seller},
    };
    for (const auto& row : rows) {
        const Json config = parsed(row.config);
        EXPECT_EQ(P2PBuy::maxLegs(&config), row.legs) << row.config;
        EXPECT_EQ(P2PBuy::commissionBps(&config), row.bps) << row.config;
        EXPECT_EQ(P2PBuy::feePayer(&config), row.payer) << row.config;
    }
    // A null pointer stands for a configuration not yet loaded and gives the same limit as one
    // without the member.
    EXPECT_EQ(P2PBuy::maxLegs(nullptr), 5);
    const Json rated = parsed(R"({"tolkUsdRate":"0.98"})");
    EXPECT_EQ(P2PBuy::rate(&rated), "0.98");
    const Json unrated = parsed(R"({"tolkUsdRate":""})");
    EXPECT_EQ(P2PBuy::rate(&unrated), "1");
}

TEST(P2PBuyRules, APickIsAPlainDecimalWithinTheOfferAndTheMinimum)
{
    // With 25 on offer and a minimum of 10, 15 is the largest partial amount, since it leaves
    // exactly 10. Taking all 25 is allowed because nothing is left over, and trailing zeros pass
    // up to twelve decimals.
    const Json ask = parsed(R"({"orderUuid":"o1","fillableUlvar":"25"})");
    const struct {
        const char* amount;
        bool valid;
    } rows[] = {
        {"10", true},
        {"15", true},
        {"25", true},
        {"25.000000000000", true},
        {"9.99", false},            // below the minimum
        {"20", false},              // leaves 5, below the minimum
        {"25.001", false},          // more than the offer has
        {"12.1234567890123", false}, // 13 decimals
        {"12abc", false},           // reads as 12, but is no decimal to sign
        {"1e3", false},
        {"", false},
        {"-5", false},
        {".5", false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(P2PBuy::valid(QString::fromUtf8(row.amount), ask, QStringLiteral("10")), row.valid) << row.amount;
    // With a minimum of zero even a zero amount passes: the check has no lower bound of its own,
    // so the minimum is what keeps zero picks out.
    EXPECT_TRUE(P2PBuy::valid(QStringLiteral("0"), ask, QStringLiteral("0")));
}

TEST(P2PBuyRules, TheCeilingRoundsTheTotalUpToAMillionAndAddsTheLargestTag)
{
    // At $0.000001 per Ulvar and one Tolk per dollar, 1e-12 Ulvar costs one wei; the seller pays
    // the commission, so each leg's gross is its base.
    const Json config = parsed(R"({"commissionBps":100,"feePayer":"SELLER","tolkUsdRate":"1"})");
    // The price is the same for each pick, so the amount alone decides the wei. The fillable
    // amount of 1 is far above them all, and the minimum of zero passed to preview lets these tiny
    // amounts through.
    auto pick = [](const char* amount) {
        return P2PBuy::Pick{parsed(R"({"orderUuid":"o","priceUsd":"0.000001","fillableUlvar":"1"})"), QString::fromUtf8(amount)};
    };
    // First row: 0.000012 Ulvar costs 12,000,000 wei and 0.000000345678 costs 345,678, together
    // 12,345,678. That rounds up to 13,000,000, and 999,999 on top gives 13,999,999. The second
    // total is already a full million and is not raised by another. The last rounds a single wei
    // up to 1,000,000 and ends at 1,999,999.
    const struct {
        std::vector<P2PBuy::Pick> picks;
        uint64_t total;
        uint64_t maxGross;
    } rows[] = {
        {{pick("0.000012"), pick("0.000000345678")}, 12'345'678, 13'999'999},
        {{pick("0.000013")}, 13'000'000, 13'999'999},
        {{pick("0.000000000001")}, 1, 1'999'999},
    };
    for (const auto& row : rows) {
        auto preview = P2PBuy::preview(&config, row.picks, QStringLiteral("0"));
        ASSERT_TRUE(preview);
        EXPECT_EQ(preview->total, BigUInt(row.total));
        EXPECT_EQ(preview->maxGross, BigUInt(row.maxGross));
    }
    // Without picks, without a configuration or with a rate of zero there is no preview at all,
    // rather than one showing zero.
    EXPECT_FALSE(P2PBuy::preview(&config, {}, QStringLiteral("0")));
    EXPECT_FALSE(P2PBuy::preview(nullptr, {pick("0.000013")}, QStringLiteral("0")));
    // One unreadable pick voids the whole preview. Leaving it out instead would show a total for
    // less than the user has picked.
    EXPECT_FALSE(P2PBuy::preview(&config, {pick("0.000013"), pick("12abc")}, QStringLiteral("0")));
    const Json badRate = parsed(R"({"tolkUsdRate":"0"})");
    EXPECT_FALSE(P2PBuy::preview(&badRate, {pick("0.000013")}, QStringLiteral("0")));
}

TEST(P2PBuyRules, TheQueueNoteCountsOrdersInWords)
{
    // The note appears only when orders are waiting: a count of zero and a book without the limit
    // member both give no text. One order takes the singular in the first sentence, and the amount
    // is grouped, so 1250.5 reads 1,250.5.
    const struct {
        const char* book;
        const char* note;
    } rows[] = {
        {R"({"bookLimit":{"queuedOrders":0,"queuedUlvar":"0"}})", ""},
        {R"({"bookLimit":{"queuedOrders":1,"queuedUlvar":"1250.5"}})",
         "1 more sell order (1,250.5 Ulvar) is waiting in the queue. They appear here as room opens in the order book."},
        {R"({"bookLimit":{"queuedOrders":3,"queuedUlvar":"40"}})",
         "3 more sell orders (40 Ulvar) are waiting in the queue. They appear here as room opens in the order book."},
        {R"({"asks":[]})", ""},
    };
    for (const auto& row : rows) {
        const Json book = parsed(row.book);
        EXPECT_EQ(P2PBuy::queueNote(&book), QString::fromUtf8(row.note)) << row.book;
    }
}

TEST(P2PBuyRules, TheCountdownEndsAtZeroAndWithoutAReadableEnd)
{
    // Fractions are cut, so 59.9 seconds count as 59, and a past end stops at 0 instead of going
    // negative. Seconds are padded to two digits: 247 is 4:07. The Infinity text has to count as
    // unreadable, since no whole number of seconds can hold it.
    const struct {
        std::string expiresAt;
        int left;
        const char* shown;
    } rows[] = {
        {"1800000300", 300, "5:00"}, {"1800000299", 299, "4:59"}, {"1800000247", 247, "4:07"},
        {"1800000059.9", 59, "0:59"}, {"1800000000", 0, "expired"}, {"1799999000", 0, "expired"},
        {"null", 0, "expired"},      {"\"soon\"", 0, "expired"},      {"\"Infinity\"", 0, "expired"},
    };
    for (const auto& row : rows) {
        const Json payment = expiring(row.expiresAt);
        const int left = P2PBuy::secondsLeft(payment.find("expiresAt"), kNow);
        EXPECT_EQ(left, row.left) << row.expiresAt;
        EXPECT_EQ(P2PBuy::timeLeft(left), QString::fromUtf8(row.shown)) << row.expiresAt;
    }
    // A payment without the member ends up here as a null pointer and counts as expired.
    EXPECT_EQ(P2PBuy::secondsLeft(nullptr, kNow), 0);
}

TEST(P2PBuyRules, EveryRefusalHasItsSentence)
{
    // Dereferences the parsed object at once, so the text must be a JSON object. The copy stays
    // valid after the parsed value is gone.
    auto data = [](const char* text) { return *Json::parse(text).object(); };
    // Rows with and without data show the fallbacks: the available amount becomes 0, and the
    // minimum becomes the 10 passed in the check below. Prices are cut, not rounded, so 0.0000045
    // reads $0.000004. INTENT_LIMIT has two meanings, told apart by the status: 429 is the daily
    // limit, anything else here a payment still open. Codes match by exact case, so the lower-case
    // self_trade is treated as unknown and only its message is shown.
    const struct {
        P2PError error;
        const char* sentence;
    } rows[] = {
        {P2PError("x", "NO_LIQUIDITY", 409, data(R"({"availableUlvar":"1250.5"})")),
         "An offer no longer has enough Ulvar (1,250.5 Ulvar). The book was refreshed."},
        {P2PError("x", "NO_LIQUIDITY", 409), "An offer no longer has enough Ulvar (0 Ulvar). The book was refreshed."},
        {P2PError("x", "PRICE_CHANGED", 409, data(R"({"priceUsd":"0.0000045"})")), "An offer's price changed to $0.000004. Review again."},
        {P2PError("x", "PRICE_BELOW_MINIMUM", 400, data(R"({"minPriceUsd":"0.000002"})")),
         "An offer is below the minimum price of $0.000002 per Ulvar and can no longer be bought. Refresh the book."},
        {P2PError("x", "PRICE_BELOW_MINIMUM", 400),
         "An offer is below the minimum price of $ per Ulvar and can no longer be bought. Refresh the book."},
        {P2PError("x", "SELF_TRADE"), "You cannot buy your own offer."},
        {P2PError("x", "BELOW_MINIMUM", 400, data(R"({"minAmountUlvar":"100"})")), "Buy at least 100 Ulvar of an offer, or all of it."},
        {P2PError("x", "BELOW_MINIMUM", 400), "Buy at least 10 Ulvar of an offer, or all of it."},
        {P2PError("x", "REMAINDER_TOO_SMALL", 400, data(R"({"availableUlvar":"12.5"})")), "Buy all 12.5 Ulvar, or leave at least the minimum."},
        {P2PError("x", "INSUFFICIENT_TOLK"), "Your Tolk balance does not cover this payment."},
        {P2PError("x", "NO_GAS"), "Your account needs a little Ulvar for the network fee."},
        {P2PError("x", "INTENT_LIMIT", 429), "Too many unpaid payments in 24 hours; try again later."},
        {P2PError("x", "INTENT_LIMIT", 409), "You already have a payment in progress. Finish or let it expire first."},
        {P2PError("x", "INTENT_LIMIT"), "You already have a payment in progress. Finish or let it expire first."},
        {P2PError("x", "OVER_MAX_GROSS", 400), "The total moved above what you approved. Review again."},
        {P2PError("The market is resting.", "MARKET_CLOSED", 503), "The market is resting."},
        {P2PError("Plain words"), "Plain words"},
        // Refusals the wallet knows say what they mean and what to do; an unknown one keeps the
        // market's words as plain text.
        {P2PError("The deadline has passed or lies too far ahead", "BAD_DEADLINE", 400),
         "The market did not accept the reservation's time limit, which usually means this computer's clock is wrong. "
         "Check the date and time settings, then reserve again."},
        {P2PError("Please accept the current terms", "TERMS_OUTDATED", 400),
         "The market's terms have changed. Accept the current terms, then try again."},
        {P2PError("<b>Queue</b> is full", "QUEUE_FULL", 503),
         "The market refused this request. Try again later, or contact support if it keeps happening. The market said: "
         "\u201C<b>Queue</b> is full\u201D"},
        {P2PError("Lower case", "self_trade"), "Lower case"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(P2PBuy::buyError(row.error, QStringLiteral("10")), QString::fromUtf8(row.sentence)) << row.error.code().value_or("-");
}

TEST(P2PBuyRules, TheCommissionLabelFollowsWhoPays)
{
    // The label speaks to the person on the purchase page, so the buyer is "you".
    EXPECT_EQ(P2PBuy::commissionLabel(P2PMath::FeePayer::seller), "Commission (paid by the seller)");
    EXPECT_EQ(P2PBuy::commissionLabel(P2PMath::FeePayer::buyer), "Commission (paid by you)");
}

TEST(P2PPaymentTexts, StepsFollowTheStatus)
{
    // label:done/active/ahead for each of the four steps.
    auto shown = [](const char* status) {
        // Packs the three marks of a step into fixed places, with a dash for a mark that is off,
        // so one string compares the whole row of steps.
        QStringList out;
        for (const auto& step : P2PPaymentTexts::steps(parsed(std::string(R"({"status":")") + status + "\"}")))
            out << step.label + ":" + (step.done ? "d" : "-") + (step.active ? "a" : "-") + (step.ahead ? "h" : "-");
        return out.join(' ');
    };
    // The active step is marked done as well: a pending payment has been created but not paid.
    // Once settled, no step is active any more.
    EXPECT_EQ(shown("PENDING"), "Created:da- Paid:--h Confirming:--h Settled:--h");
    EXPECT_EQ(shown("VERIFIED"), "Created:d-- Paid:d-- Confirming:da- Settled:--h");
    EXPECT_EQ(shown("SETTLED"), "Created:d-- Paid:d-- Confirming:d-- Settled:d--");
    // A failed payment shows no progress at all, not even the creation, because the status does
    // not say how far it came.
    EXPECT_EQ(shown("FAILED"), "Created:--h Paid:--h Confirming:--h Settled:--h");
    // Without any status the four steps are still there, so the page can draw its row before it
    // knows the payment.
    EXPECT_EQ(P2PPaymentTexts::steps(Json::emptyObject()).back().number, 4);
}

TEST(P2PPaymentTexts, AFailedPaymentSaysWhy)
{
    // An expired payment counts as failed and has its own sentence, whether the reason is missing
    // or null. A reason the wallet does not know is shown as the market wrote it. The sentence
    // does not look at success: the settled row still gets the general one, so callers must ask
    // failed first.
    const struct {
        const char* payment;
        bool failed;
        const char* sentence;
    } rows[] = {
        {R"({"status":"FAILED","failureReason":"UNDERPAID"})", true, "The amount sent was less than required; it is being refunded."},
        {R"({"status":"EXPIRED"})", true, "This payment expired before it was paid; the reservation was released."},
        {R"({"status":"EXPIRED","failureReason":null})", true, "This payment expired before it was paid; the reservation was released."},
        {R"({"status":"FAILED"})", true, "This payment did not settle."},
        {R"({"status":"FAILED","failureReason":"SOMETHING_NEW"})", true, "SOMETHING_NEW"},
        {R"({"status":"SETTLED"})", false, "This payment did not settle."},
    };
    for (const auto& row : rows) {
        const Json payment = parsed(row.payment);
        EXPECT_EQ(P2PPaymentTexts::failed(payment), row.failed) << row.payment;
        EXPECT_EQ(P2PPaymentTexts::failureSentence(payment), QString::fromUtf8(row.sentence)) << row.payment;
    }
}

TEST(P2PPaymentTexts, TheWaitingCountdownShowsMinutesAndSeconds)
{
    // 125 seconds are two minutes and five seconds. Unlike the purchase page's countdown, the
    // seconds are not padded and the minutes show even at zero.
    EXPECT_EQ(P2PPaymentTexts::countdown(expiring("1800000125").find("expiresAt"), kNow), "2m 5s left.");
    EXPECT_EQ(P2PPaymentTexts::countdown(expiring("1800000009").find("expiresAt"), kNow), "0m 9s left.");
    // At the end the text is empty instead of saying expired, so the page has nothing left to
    // show.
    EXPECT_EQ(P2PPaymentTexts::countdown(expiring("1800000000").find("expiresAt"), kNow), "");
    EXPECT_EQ(P2PPaymentTexts::countdown(nullptr, kNow), "");
}

TEST(P2PPaymentTexts, LinksOpenOnlyForATransactionHashOnTheUlvarExplorer)
{
    TempDir dir;
    const auto file = dir.path() / "bundle.json";
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before the settings read it.
    std::ofstream(file) << R"({"ulvarChainId":4242424242,"networks":{"EVM":{"4242424242":{"Mainnet":{"rpc":"http://127.0.0.1:1","explorer":"https://scan.ulvar.example/"}}}}})";
    BundleSettings::useFile(file);
    // Sixty-four hex digits after the prefix, the last one upper case, to show that both cases are
    // accepted. The link keeps the hash as it is, and the explorer's trailing slash is not
    // doubled.
    const std::string hash = "0x" + std::string(63, 'a') + "F";
    EXPECT_EQ(P2PPaymentTexts::explorerLink(hash), QString::fromStdString("https://scan.ulvar.example/tx/" + hash));
    // The hash goes into a link, so its form is checked first: too short, a letter outside hex, 66
    // characters without the prefix, and a slash in place of the last digit each give no link.
    for (const std::string& bad : {std::string("0x1234"), "0x" + std::string(64, 'g'), std::string(66, 'a'),
                                   "0x" + std::string(63, 'a') + "/", std::string()})
        EXPECT_EQ(P2PPaymentTexts::explorerLink(bad), QString()) << bad;
    // The same hash with an explorer that is no web address. The raw string needs its own
    // delimiter because the text contains a closing parenthesis followed by a quote, which would
    // end a plain one.
    std::ofstream(file, std::ios::trunc)
        << R"x({"ulvarChainId":4242424242,"networks":{"EVM":{"4242424242":{"Mainnet":{"rpc":"http://127.0.0.1:1","explorer":"javascript:alert(1)"}}}}})x";
    // The file was rewritten under the same path, so the settings are told to read it again.
    BundleSettings::reload();
    EXPECT_EQ(P2PPaymentTexts::explorerLink(hash), QString());
    // The settings are shared by the whole test program. Dropping the file here keeps later tests
    // from reading one whose directory ends with this test; the checks above use EXPECT, so this
    // line is reached even when one of them fails.
    BundleSettings::useFile(std::nullopt);
}
