// The market's texts and screen state: number and date texts against node's Intl, Tolk texts
// exact for any size, and tables of the screen rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

#include <unicode/locid.h>

#include "Encoding/Units.hpp"
#include "MarketNumbers.hpp"
#include "P2P/P2PFormat.hpp"
#include "ProcessLocale.hpp"
#include "TestSupport.hpp"

using namespace kovra;
using kovra::test::marketNumbers;
using namespace std::chrono_literals;

namespace {

// Reads a fixture's value column. The bare word missing stands for an absent field; it isn't valid
// JSON, so it can't collide with a real value. The rest is JSON, where fragments allow a lone
// number, text or null.
std::optional<Json> loose(const std::string& encoded)
{
    if (encoded == "missing") return std::nullopt;
    return Json::parse(encoded, {.allowFragments = true});
}

// Turns an absent value into a null pointer. The pointer leads into the optional, so it lives only
// as long as that does. Passing a temporary, as in ptr(json("null")), works because the temporary
// lasts until the end of the full expression.
const Json* ptr(const std::optional<Json>& value) { return value ? &*value : nullptr; }

Json json(std::string_view text) { return Json::parse(text, {.allowFragments = true}); }

// Restores the process-wide zone of the market's dates.
class ScopedZone {
public:
    // The old zone is saved in the initializer, before the body replaces it.
    explicit ScopedZone(std::string_view zone) : old_(P2PFormat::timeZone()) { P2PFormat::setTimeZone(zone); }
    // Runs on an early return from a failed ASSERT too, so one test's zone doesn't leak into the
    // next.
    ~ScopedZone() { P2PFormat::setTimeZone(old_); }

private:
    std::string old_;
};

// Accepts fractions of a second, which the age test needs for its 0.75; the cast cuts them to the
// clock's own tick.
std::chrono::system_clock::time_point epoch(double seconds)
{
    return std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
        std::chrono::duration<double>(seconds)));
}

} // namespace

TEST(P2PFormat, GroupedMatchesIntlWithHalvesToEven)
{
    const auto& rows = marketNumbers()["grouped"];
    // Guards against a fixture that is empty or cut short: the loop over it would pass without
    // checking anything.
    ASSERT_GE(rows.size(), 500u);
    for (const auto& row : rows) {
        // The fixture stores the number as text, so Units does the conversion to double. The min
        // and max columns are the bounds for the decimals shown.
        const double x = Units::toDouble(row["value"].get<std::string>());
        EXPECT_EQ(P2PFormat::grouped(x, row["min"].get<int>(), row["max"].get<int>()), row["text"].get<std::string>())
            << row.dump();
    }
}

TEST(P2PFormat, UlvarAndDollarTextsMatchNode)
{
    const auto& rows = marketNumbers()["texts"];
    ASSERT_GE(rows.size(), 200u);
    for (const auto& row : rows) {
        // Kept in a named variable because ptr hands out its address for the calls below.
        const auto value = loose(row["value"].get<std::string>());
        const int decimals = row["decimals"].get<int>();
        const auto text = row["kind"] == "ulvar" ? P2PFormat::ulvar(ptr(value), decimals) : P2PFormat::usd(ptr(value), decimals);
        EXPECT_EQ(text, row["text"].get<std::string>()) << row.dump();
    }
}

TEST(P2PFormat, UlvarAndDollarTexts)
{
    struct Case {
        const char* value;
        int decimals;
        const char* ulvar;
        const char* usd;
    };
    // Surplus decimals are cut, not rounded: 12.34567 at four places gives 12.3456. Dollars show
    // at least two decimals, so 2 becomes $2.00 while the Ulvar text stays 2. Negative zero loses
    // its sign, and a boolean or null counts as 0.
    const Case cases[] = {
        {"\"12.34567\"", 4, "12.3456 Ulvar", "$12.3456"},
        {"1234.56789", 4, "1,234.5678 Ulvar", "$1,234.5678"},
        {"2", 4, "2 Ulvar", "$2.00"},
        {"3.1", 6, "3.1 Ulvar", "$3.10"},
        {"0.1234567", 6, "0.123456 Ulvar", "$0.123456"},
        {"1234567.891", 2, "1,234,567.89 Ulvar", "$1,234,567.89"},
        {"0.29", 2, "0.29 Ulvar", "$0.29"}, // not 0.28: the cut works on the decimal text
        {"-0.0", 2, "0 Ulvar", "$0.00"},
        {"true", 4, "0 Ulvar", "$0.00"},
        {"null", 4, "0 Ulvar", "$0.00"},
    };
    for (const auto& c : cases) {
        const Json value = json(c.value);
        EXPECT_EQ(P2PFormat::ulvar(&value, c.decimals), c.ulvar) << c.value;
        EXPECT_EQ(P2PFormat::usd(&value, c.decimals), c.usd) << c.value;
    }
    // A null pointer stands for a field that isn't there and reads as zero, like a JSON null.
    EXPECT_EQ(P2PFormat::ulvar(nullptr, 4), "0 Ulvar");
    EXPECT_EQ(P2PFormat::num(nullptr), 0);
}

TEST(P2PFormat, TolkTextsAreExactForAnySize)
{
    const auto& rows = marketNumbers()["wei"];
    ASSERT_GE(rows.size(), 100u);
    for (const auto& row : rows) {
        const auto value = loose(row["value"].get<std::string>());
        EXPECT_EQ(P2PFormat::wei(ptr(value), row["decimals"].get<int>()), row["text"].get<std::string>()) << row.dump();
    }
    struct Case {
        const char* wei;
        int decimals;
        const char* text;
    };
    // The value has 18 decimals and the text shows exactly as many places as asked, zeros
    // included. In the 39-digit row the last 18 digits are the fraction, which leaves 21 whole
    // digits; neither a double nor a 64-bit integer could hold that exactly.
    const Case cases[] = {
        {"1500000000000000000", 2, "1.50"},
        {"999", 2, "0.00"},
        {"1999999999999999999", 2, "1.99"}, // cut, never rounded up
        {"123456789012345678901234567890123456789", 2, "123,456,789,012,345,678,901.23"},
        {"0", 0, "0"},
    };
    // These cases go through the BigUInt overload; the fixture rows above and the three checks
    // below go through the one for JSON values.
    for (const auto& c : cases) EXPECT_EQ(P2PFormat::wei(*BigUInt::fromText(c.wei), c.decimals), c.text) << c.wei;
    EXPECT_EQ(P2PFormat::wei(ptr(json("null")), 2), "0.00");
    // Text that isn't a number gives the zero text, still with the two decimals asked for, and
    // doesn't throw.
    EXPECT_EQ(P2PFormat::wei(ptr(json("\"abc\"")), 2), "0.00");
    EXPECT_EQ(P2PFormat::wei(nullptr, 2), "0.00");
}

TEST(P2PFormat, DatesMatchIntlInThreeZones)
{
    const auto& rows = marketNumbers()["dates"];
    ASSERT_GE(rows.size(), 100u);
    for (const auto& row : rows) {
        // Set and restored for each row, as the rows mix zones.
        ScopedZone zone(row["zone"].get<std::string>());
        EXPECT_EQ(P2PFormat::date(row["seconds"].get<double>()), row["text"].get<std::string>()) << row.dump();
    }
    // Zero means that there is no date, not the first of January 1970.
    EXPECT_EQ(P2PFormat::date(0), "—");
    EXPECT_EQ(P2PFormat::date(std::nan("")), "—");
    EXPECT_EQ(P2PFormat::date(std::numeric_limits<double>::infinity()), "—");
    // JavaScript dates end at 8.64e15 milliseconds, which is 8.64e12 seconds. This is one second
    // past that limit.
    EXPECT_EQ(P2PFormat::date(8.64e12 + 1), "—");
}

TEST(P2PFormat, TimeZoneIsSharedSafelyAcrossThreads)
{
    ScopedZone zone("Asia/Kolkata");
    std::vector<std::thread> threads;
    // Atomic, because the four threads add to it at the same time.
    std::atomic<int> wrong = 0;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&] {
            // The instant is 04:59:59 UTC, or 10:29:59 in Kolkata, on 8 March. In a zone five
            // hours behind UTC it would still be 7 March, so a wrong zone can show in the text.
            // Each mismatch adds 1.
            for (int n = 0; n < 200; ++n) wrong += P2PFormat::date(1772945999) != "Mar 08, 2026";
        });
    // Joined before the count is read and before the ScopedZone goes out of scope, so no thread
    // formats while the zone is being put back.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(P2PFormat::timeZone(), "Asia/Kolkata");
}

TEST(P2PFormat, Ages)
{
    const double now = 1'800'000'000;
    struct Case {
        double then;
        const char* text;
    };
    // The present is now + 0.75, and ages are cut to whole units: 59.75 seconds is still 0m and
    // 60.75 is 1m. A time in the future also gives 0m. Days are the largest unit, hence 400d, and
    // a time of 0 or NaN gives the dash.
    const Case cases[] = {
        {now + 30, "0m"},     {now, "0m"},           {now - 59, "0m"},     {now - 60, "1m"},
        {now - 3599, "59m"},  {now - 3600, "1h"},    {now - 86399, "23h"}, {now - 86400, "1d"},
        {now - 86400 * 400, "400d"}, {now - 90.5, "1m"}, {0, "—"},          {std::nan(""), "—"},
    };
    for (const auto& c : cases) EXPECT_EQ(P2PFormat::timeAgo(c.then, epoch(now + 0.75)), c.text) << c.then;
}

TEST(P2PFormat, TrimsZerosAndShortensAddresses)
{
    struct Case {
        const char* text;
        const char* trimmed;
    };
    // Zeros go only after a decimal point, so 100 stays. The point goes along when the zeros
    // removed reach it: 100.00 becomes 100, and .0 becomes empty. 1. has no zero to remove and
    // keeps its point.
    const Case cases[] = {
        {"1.500", "1.5"}, {"100.00", "100"}, {"0.0", "0"}, {"2.000", "2"}, {"1.", "1."},
        {"100", "100"},   {"1.05", "1.05"}, {".0", ""},    {"10.10", "10.1"},
    };
    for (const auto& c : cases) EXPECT_EQ(P2PFormat::trimZeros(c.text), c.trimmed) << c.text;
    EXPECT_EQ(P2PFormat::shortAddr(""), "—");
    // Twelve characters are shown whole. From thirteen on, the first six and the last four remain,
    // joined by an ellipsis.
    EXPECT_EQ(P2PFormat::shortAddr("0x1234567890"), "0x1234567890");
    EXPECT_EQ(P2PFormat::shortAddr("0x1234567890a"), "0x1234…890a");
}

TEST(P2PFormat, UnitsPerThousand)
{
    const auto& rows = marketNumbers()["perThousand"];
    ASSERT_GE(rows.size(), 50u);
    for (const auto& row : rows)
        EXPECT_EQ(P2PFormat::unitsPer1000(row["a"].get<std::string>(), row["b"].get<std::string>()), row["text"].get<std::string>())
            << row.dump();
    // 1000 × 1 / 3, cut after 18 decimals.
    EXPECT_EQ(P2PFormat::unitsPer1000("1", "3"), "333.333333333333333333");
    // A zero divisor and an unreadable text both give zero with its full 18 decimals, not an
    // error.
    EXPECT_EQ(P2PFormat::unitsPer1000("1", "0"), "0.000000000000000000");
    EXPECT_EQ(P2PFormat::unitsPer1000("x", "1"), "0.000000000000000000");
}

TEST(P2PFormat, ChoosesTheScreen)
{
    using Screen = P2PFormat::Screen;
    struct Case {
        const char* name;
        bool loading;
        std::optional<std::string> config;
        bool failed;
        Screen screen;
    };
    // The order of precedence is loading, then a failed fetch, then the configuration. A failed or
    // unusable configuration gives explainer(true), one that was read but isn't enabled gives
    // explainer(false). Flags count only as the JSON value true; "true" and 1 do not.
    const Case cases[] = {
        {"loading wins", true, std::nullopt, true, Screen::loading()},
        {"failed fetch", false, R"({"enabled": true})", true, Screen::explainer(true)},
        {"no configuration", false, std::nullopt, false, Screen::explainer(true)},
        {"configuration not an object", false, "[]", false, Screen::explainer(true)},
        {"switched off", false, R"({"enabled": false})", false, Screen::explainer(false)},
        {"enabled as text", false, R"({"enabled": "true"})", false, Screen::explainer(false)},
        {"enabled as 1", false, R"({"enabled": 1})", false, Screen::explainer(false)},
        {"enabled, nothing else", false, R"({"enabled": true})", false, Screen::trading(false, false)},
        {"paused, buying", false, R"({"enabled": true, "paused": true, "buyingEnabled": true})", false, Screen::trading(true, true)},
        {"flags as texts", false, R"({"enabled": true, "paused": "true", "buyingEnabled": 1})", false, Screen::trading(false, false)},
    };
    for (const auto& c : cases) {
        // Held by name, as ptr points into it during the call.
        const auto config = c.config ? std::optional<Json>(json(*c.config)) : std::nullopt;
        EXPECT_EQ(P2PFormat::screen(c.loading, ptr(config), c.failed), c.screen) << c.name;
    }
    EXPECT_TRUE(P2PFormat::isTrue(ptr(json("true"))));
    EXPECT_FALSE(P2PFormat::isTrue(ptr(json("false"))));
    EXPECT_FALSE(P2PFormat::isTrue(nullptr));
    EXPECT_FALSE(P2PFormat::isTrue(ptr(json("null"))));
}

TEST(P2PFormat, PlacedOrderSentences)
{
    const std::string live = "Your offer is now live in the order book, ready for buyers. Your coins keep earning until it "
                             "fills, and you can cancel it anytime.";
    // The place is put directly behind "sell queue", so a caller's text must bring its own leading
    // space.
    auto queued = [](const std::string& place) {
        return "The order book is currently full, so your offer is waiting in the sell queue" + place +
               ". It will move onto the book automatically as space opens — offers are ranked cheapest first, then oldest. "
               "Your coins keep earning in the meantime, and you can cancel it anytime.";
    };
    struct Case {
        const char* result;
        std::string sentence;
    };
    // The queued amount decides: 0 or an unreadable text means the offer is live. With something
    // queued, an amount on the book above 0 selects the split sentence. Numbers may arrive as
    // texts, and position 0 is left out. In the last row 1234.56789 is cut to 1,234.5678.
    const Case cases[] = {
        {"null", live},
        {R"({"queuedUlvar": 0, "onBookUlvar": 5})", live},
        {R"({"queuedUlvar": "abc"})", live},
        {R"({"queuedUlvar": 10})", queued("")},
        {R"({"queuedUlvar": 10, "queuePosition": 0})", queued("")},
        {R"({"queuedUlvar": 10, "queuePosition": "3"})", queued(" (position 3)")},
        {R"({"queuedUlvar": "10", "queuePosition": 12, "onBookUlvar": 0})", queued(" (position 12)")},
        {R"({"queuedUlvar": 2.5, "onBookUlvar": "1234.56789", "queuePosition": 4})",
         "1,234.5678 Ulvar of your offer is live in the order book now. The book is currently full, so the remaining 2.5 Ulvar "
         "is waiting in the sell queue (position 4) and will move onto the book automatically as space opens. Your coins keep "
         "earning the whole time, and you can cancel anytime."},
    };
    for (const auto& c : cases) EXPECT_EQ(P2PFormat::placedMessage(ptr(json(c.result))), c.sentence) << c.result;
    EXPECT_EQ(P2PFormat::placedMessage(nullptr), live);
}

TEST(P2PFormat, PaymentFinality)
{
    struct Case {
        const char* payment;
        bool final;
    };
    // FAILED is final only once a refund status is there and isn't PENDING, since a refund may
    // still follow. SETTLED is final unless a refund is PENDING, and EXPIRED is final in either
    // case. Status texts are compared with their case, and a payment that isn't an object is not
    // final.
    const Case cases[] = {
        {R"({"status": "FAILED"})", false},
        {R"({"status": "FAILED", "refundStatus": "PENDING"})", false},
        {R"({"status": "FAILED", "refundStatus": "NONE"})", true},
        {R"({"status": "FAILED", "refundStatus": "CONFIRMED"})", true},
        {R"({"status": "FAILED", "refundStatus": "FAILED"})", true},
        {R"({"status": "FAILED", "refundStatus": null})", false},
        {R"({"status": "SETTLED"})", true},
        {R"({"status": "SETTLED", "refundStatus": "NONE"})", true},
        {R"({"status": "SETTLED", "refundStatus": "CONFIRMED"})", true},
        {R"({"status": "SETTLED", "refundStatus": "PENDING"})", false},
        {R"({"status": "SETTLED", "refundStatus": 1})", true}, // not a text: no refund status
        {R"({"status": "EXPIRED", "refundStatus": "PENDING"})", true},
        {R"({"status": "VERIFIED"})", false},
        {R"({"status": "settled"})", false},
        {R"({})", false},
        {R"("SETTLED")", false},
    };
    for (const auto& c : cases) EXPECT_EQ(P2PFormat::isFinal(json(c.payment)), c.final) << c.payment;
}

TEST(P2PFormat, FixedTables)
{
    EXPECT_EQ(P2PFormat::statusOrder.front(), "PENDING");
    EXPECT_EQ(P2PFormat::statusOrder.back(), "SETTLED");
    const auto found = std::find_if(P2PFormat::failureSentences.begin(), P2PFormat::failureSentences.end(),
                                    [](const auto& entry) { return entry.first == "WRONG_SENDER"; });
    // ASSERT, because the next line dereferences the iterator.
    ASSERT_NE(found, P2PFormat::failureSentences.end());
    EXPECT_EQ(found->second, "The transfer came from another address; support will refund it to that address.");
}

TEST(P2PFormat, TextsIgnoreAGermanLocale)
{
    test::ScopedLocale german("de_DE.UTF-8");
    // Checked before ICU's default is changed, so stopping here leaves nothing to undo by hand.
    ASSERT_TRUE(german.ok());
    // ICU keeps a default locale of its own, apart from the process locale, so both are set to
    // German. A formatter that followed either would write 1.234,50.
    const icu::Locale before = icu::Locale::getDefault();
    // ICU functions do nothing when the status they are given already holds an error, so it has to
    // start as U_ZERO_ERROR.
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale("de", "DE"), status);
    ScopedZone zone("UTC");
    const Json amount = json("1234567.891");
    EXPECT_EQ(P2PFormat::grouped(1234.5, 2, 2), "1,234.50");
    EXPECT_EQ(P2PFormat::usd(&amount, 2), "$1,234,567.89");
    EXPECT_EQ(P2PFormat::wei(*BigUInt::fromText("1500000000000000000000"), 2), "1,500.00");
    EXPECT_EQ(P2PFormat::date(1772945999), "Mar 08, 2026");
    // Put back by hand, as no guard covers ICU's default. The checks above are EXPECTs, which
    // continue after a failure and still reach this line.
    icu::Locale::setDefault(before, status);
}
