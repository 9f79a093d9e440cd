// The market account pages' rules from tables: which orders each tab shows, an order's status
// label and remaining block, prices, the claim card's figures, button and sentences, the position
// card's lines, the grid's columns, and the history rows with their links and payment routes.
#include <fstream>

#include <gtest/gtest.h>

#include "P2P/P2PFormat.hpp"
#include "Settings/BundleFile.hpp"
#include "TestSupport.hpp"
#include "Views/Market/P2PAccountRules.hpp"

using namespace kovra;
using namespace kovra::test;

namespace {

// Takes a C string, so a test that splices the hash into its JSON passes c_str() of a temporary.
// That pointer stays valid until the end of the full expression, which is long enough for the
// parse.
Json parsed(const char* text) { return Json::parse(text); }

// Bundle settings naming an explorer for the Ulvar chain, for as long as it lives.
class ExplorerBundle {
public:
    ExplorerBundle()
    {
        // The file name is joined to a directory owned by this object, so two live bundles would
        // not write to the same path as long as their directories differ.
        const auto file = dir_.path() / "bundle.json";
        // The stream is an unnamed temporary, so it is flushed and closed at the end of this
        // statement. Keeping it in a named variable would leave the text possibly still buffered
        // when useFile is called below.
        std::ofstream(file) << R"({"ulvarChainId":4242424242,"networks":{"EVM":{"4242424242":{"Mainnet":)"
                               R"({"rpc":"http://127.0.0.1:1","explorer":"https://scan.ulvar.example"}}}}})";
        BundleSettings::useFile(file);
    }
    // The destructor body runs before members are destroyed, so the settings are pointed away from
    // the file while dir_ still exists.
    ~ExplorerBundle() { BundleSettings::useFile(std::nullopt); }

private:
    // Holds the directory with bundle.json, and so has to live as long as the settings name that
    // file.
    TempDir dir_;
};

// 0x and 64 hex digits, 66 characters in total. The capital F at the end makes a change of letter
// case visible, both in the shortened text and in the link.
const std::string hash = "0x" + std::string(62, 'a') + "0F";

} // namespace

TEST(P2POrderTexts, EachTabShowsItsStatuses)
{
    using Tab = P2POrderTexts::Tab;
    // Each row gives a status and the answer expected from each of the three tabs. A cancel that
    // is still pending stays among the open orders, while expired and too small orders join the
    // cancelled ones. The last three rows belong to no tab: an unlisted status is not forced into
    // one, and lower-case "open" shows that the match respects case.
    const struct {
        const char* status;
        bool open, cancelled, filled;
    } rows[] = {
        {"OPEN", true, false, false},      {"CANCEL_PENDING", true, false, false}, {"CANCELLED", false, true, false},
        {"EXPIRED", false, true, false},   {"CLOSED_TOO_SMALL", false, true, false}, {"FILLED", false, false, true},
        {"PARTIAL", false, false, false},  {"undefined", false, false, false},     {"open", false, false, false},
    };
    for (const auto& row : rows) {
        // All three tabs are asked about every status, so a status that slipped into a second tab
        // fails as surely as one missing from its own.
        EXPECT_EQ(P2POrderTexts::inTab(Tab::open, row.status), row.open) << row.status;
        EXPECT_EQ(P2POrderTexts::inTab(Tab::cancelled, row.status), row.cancelled) << row.status;
        EXPECT_EQ(P2POrderTexts::inTab(Tab::filled, row.status), row.filled) << row.status;
    }
    EXPECT_EQ(P2POrderTexts::tabLabel(Tab::cancelled), "Cancelled");
    EXPECT_EQ(P2POrderTexts::emptyText(Tab::open), "No open orders.");
    EXPECT_EQ(P2POrderTexts::emptyText(Tab::filled), "No filled orders.");
}

TEST(P2POrderTexts, TheStatusLabelFollowsTheQueueAndTheServer)
{
    // QUEUED replaces OPEN when something is queued and nothing is on the book: 500 queued with
    // onBookUlvar 0 or absent gives QUEUED, but with 10 on the book the label stays OPEN. A
    // pending cancel keeps its own label even with 500 queued. Amounts may arrive as strings. For
    // other statuses just the first underscore becomes a space, so A_B_C reads "A B_C", and a
    // missing status reads "undefined".
    const struct {
        const char* order;
        const char* label;
        bool live;
        bool cancelPending;
    } rows[] = {
        {R"({"status":"CLOSED_TOO_SMALL"})", "Too small", false, false},
        {R"({"status":"OPEN","queuedUlvar":500,"onBookUlvar":0})", "QUEUED", true, false},
        {R"({"status":"OPEN","queuedUlvar":"500"})", "QUEUED", true, false},
        {R"({"status":"OPEN","queuedUlvar":500,"onBookUlvar":10})", "OPEN", true, false},
        {R"({"status":"OPEN"})", "OPEN", true, false},
        {R"({"status":"CANCEL_PENDING","queuedUlvar":500})", "CANCEL PENDING", true, true},
        {R"({"status":"FILLED"})", "FILLED", false, false},
        {R"({"status":"A_B_C"})", "A B_C", false, false},
        {R"({})", "undefined", false, false},
    };
    for (const auto& row : rows) {
        const auto shown = P2POrderTexts::row(parsed(row.order));
        EXPECT_EQ(shown.status, QString::fromUtf8(row.label)) << row.order;
        EXPECT_EQ(shown.live, row.live) << row.order;
        EXPECT_EQ(shown.cancelPending, row.cancelPending) << row.order;
    }
}

TEST(P2POrderTexts, TheRemainingBlockNamesReservedQueuedAndPoolSales)
{
    using R = P2POrderTexts::Remaining;
    // The four strings follow the member order of Remaining: what is left, the reserved part, the
    // queue, and pool sales. A part is empty unless its amount is above zero, so -1, null and "x"
    // all drop out, while a missing remainder still reads "0 Ulvar". A queue position of 0 leaves
    // the queued amount in place and drops just the position.
    const struct {
        const char* order;
        R remaining;
    } rows[] = {
        {R"({"remainingUlvar":1200.5,"reservedUlvar":200})", {"1,200.5 Ulvar", " (200 Ulvar reserved)", "", ""}},
        {R"({"remainingUlvar":"1200.5","reservedUlvar":0})", {"1,200.5 Ulvar", "", "", ""}},
        {R"({"remainingUlvar":500,"queuedUlvar":500,"queuePosition":3})", {"500 Ulvar", "", "500 Ulvar queued · position 3", ""}},
        {R"({"remainingUlvar":500,"queuedUlvar":500,"queuePosition":0})", {"500 Ulvar", "", "500 Ulvar queued", ""}},
        {R"({"remainingUlvar":10,"shrunkUlvar":0.25})", {"10 Ulvar", "", "", "↓ 0.25 Ulvar sold by pool"}},
        {R"({"shrunkUlvar":-1,"queuedUlvar":null,"reservedUlvar":"x"})", {"0 Ulvar", "", "", ""}},
    };
    for (const auto& row : rows) EXPECT_EQ(P2POrderTexts::remaining(parsed(row.order)), row.remaining) << row.order;
}

TEST(P2POrderTexts, PricesAreCutToSixDecimalsAndExpiryIsADate)
{
    // Dates depend on the zone: 1830000000 is 13:20 UTC on 28 December 2027, which is already the
    // 29th in zones eleven or more hours ahead.
    P2PFormat::setTimeZone("UTC");
    // Prices are cut, not rounded: 0.123456789 gives $0.123456, where rounding would end in 7. At
    // least two decimals are kept, so 2 becomes $2.00. An expiry that is missing or 0 shows a dash
    // instead of a date in 1970.
    const struct {
        const char* order;
        const char* price;
        const char* expires;
    } rows[] = {
        {R"({"priceUsd":0.123456789,"expiresAt":1830000000})", "$0.123456", "Dec 28, 2027"},
        {R"({"priceUsd":2})", "$2.00", "—"},
        {R"({"priceUsd":"1234.5","expiresAt":0})", "$1,234.50", "—"},
    };
    for (const auto& row : rows) {
        const auto shown = P2POrderTexts::row(parsed(row.order));
        EXPECT_EQ(shown.price, QString::fromUtf8(row.price)) << row.order;
        EXPECT_EQ(shown.expires, QString::fromUtf8(row.expires)) << row.order;
    }
}

TEST(P2PClaimTexts, TheCardShowsItsFiguresAndWhenItMayClaim)
{
    // The button is enabled when the amount is above zero, reaches the minimum and no claim is
    // running. Exactly 10 against a minimum of 10 is enough, but 0 against 0 is not, even though
    // the title still reads "Claim rewards". A running claim is tested before the minimum, as the
    // row with 1 against 10 shows, and the number 1 counts as true there. An amount of true or
    // null reads as zero, and 12.349 is cut to $12.34.
    const struct {
        const char* credits;
        const char* claimable;
        const char* minimum;
        const char* title;
        bool enabled;
    } rows[] = {
        {R"({"usdtClaimableUsd":12.349,"minimumClaimUsd":10})", "$12.34", "$10.00", "Claim rewards", true},
        {R"({"usdtClaimableUsd":4.5,"minimumClaimUsd":10})", "$4.50", "$10.00", "Below the $10.00 minimum", false},
        {R"({"usdtClaimableUsd":10,"minimumClaimUsd":10})", "$10.00", "$10.00", "Claim rewards", true},
        {R"({"usdtClaimableUsd":0,"minimumClaimUsd":0})", "$0.00", "$0.00", "Claim rewards", false},
        {R"({"usdtClaimableUsd":50,"minimumClaimUsd":10,"claimInProgress":true})", "$50.00", "$10.00", "Claim in progress…", false},
        {R"({"usdtClaimableUsd":1,"minimumClaimUsd":10,"claimInProgress":1})", "$1.00", "$10.00", "Claim in progress…", false},
        {R"({"usdtClaimableUsd":"12.5","minimumClaimUsd":"10"})", "$12.50", "$10.00", "Claim rewards", true},
        {R"({"usdtClaimableUsd":true,"minimumClaimUsd":null})", "$0.00", "$0.00", "Claim rewards", false},
    };
    for (const auto& row : rows) {
        const auto card = P2PClaimTexts::card(parsed(row.credits));
        EXPECT_EQ(card.claimableText, QString::fromUtf8(row.claimable)) << row.credits;
        EXPECT_EQ(card.minimumText, QString::fromUtf8(row.minimum)) << row.credits;
        EXPECT_EQ(card.title, QString::fromUtf8(row.title)) << row.credits;
        EXPECT_EQ(card.enabled, row.enabled) << row.credits;
    }
}

TEST(P2PClaimTexts, TheProceedsRowShowsOnlyAWholeAmountAboveZero)
{
    // The amount is an integer count of wei, with 18 decimals to one Tolk: 2500000000000000000
    // gives 2.50. A fraction, a word or zero yields an empty string. Two decimals are kept by
    // cutting, so 1234.56789 becomes 1,234.56 and not 1,234.57.
    const struct {
        const char* credits;
        const char* onTheWay;
    } rows[] = {
        {R"({})", ""},
        {R"({"tolkPayoutsOnTheWayWei":"0"})", ""},
        {R"({"tolkPayoutsOnTheWayWei":0})", ""},
        {R"({"tolkPayoutsOnTheWayWei":"2.5"})", ""},
        {R"({"tolkPayoutsOnTheWayWei":"lots"})", ""},
        {R"({"tolkPayoutsOnTheWayWei":"2500000000000000000"})", "2.50 Tolk"},
        {R"({"tolkPayoutsOnTheWayWei":"1234567890000000000000"})", "1,234.56 Tolk"},
    };
    for (const auto& row : rows) EXPECT_EQ(P2PClaimTexts::card(parsed(row.credits)).onTheWay, row.onTheWay) << row.credits;
}

TEST(P2PClaimTexts, OutcomesBecomeTheirSentences)
{
    EXPECT_EQ(P2PClaimTexts::requested(parsed(R"({"totalUsd":12.34})")),
              "Claim requested: $12.34 in USDT. It is paid with the next payout.");
    // An answer that is not an object is read as a total of zero, so the sentence is still
    // complete.
    EXPECT_EQ(P2PClaimTexts::requested(parsed("[]")), "Claim requested: $0.00 in USDT. It is paid with the next payout.");
    // The figures sent with the error win over the amounts the caller passes: the sentence says 10
    // and 4.20 although 1 and 2 are handed in.
    JsonObject figures;
    figures.set("minimumUsd", Json(10));
    figures.set("unclaimedUsd", Json(4.2));
    EXPECT_EQ(P2PClaimTexts::refused(P2PError("Below", "BELOW_MIN_CLAIM", 400, figures), 1, 2),
              "Claims start at $10.00 (you have $4.20).");
    // Each figure falls back on its own. The null minimum is replaced by the last argument, 10,
    // and the absent unclaimed amount by the one before it, 4.5, so the argument order is
    // claimable first, then minimum.
    JsonObject partly;
    partly.set("minimumUsd", Json(nullptr));
    EXPECT_EQ(P2PClaimTexts::refused(P2PError("Below", "BELOW_MIN_CLAIM", 400, partly), 4.5, 10),
              "Claims start at $10.00 (you have $4.50).");
    // This code has a fixed sentence, and the error's own message, "Busy", is not shown.
    EXPECT_EQ(P2PClaimTexts::refused(P2PError("Busy", "CLAIM_IN_PROGRESS", 409), 20, 10), "Your previous claim is still being paid.");
    // A code without a sentence of its own, or no code at all, falls through to the error's
    // message.
    EXPECT_EQ(P2PClaimTexts::refused(P2PError("No private key for the signed-in account.", "NO_KEY"), 20, 10),
              "No private key for the signed-in account.");
    // The message comes back character for character, with its angle brackets neither escaped nor
    // removed.
    EXPECT_EQ(P2PClaimTexts::refused(P2PError("<b>down</b>"), 20, 10), "<b>down</b>");
}

TEST(P2PPositionTexts, ACardFormatsWhatTheServerSends)
{
    // Mixes numbers and numeric strings, since both must read alike: category "1" counts as 1.
    // Ulvar amounts are cut to four decimals, which turns 0.00009 into 0, and absent amounts read
    // as 0 while their lines stay on the card.
    const auto full = P2PPositionTexts::card(parsed(
        R"({"category":"1","phase":2,"stakedUlvar":1234.56789,"unsoldUlvar":0.00009,"soldByPoolUlvar":"1234567.891",)"
        R"("freeToListUlvar":5,"unitsPer1000":"12.5","estPayoutPerMonth":{"ulvar":12.349,"usd":3.4}})"));
    EXPECT_TRUE(full.categoryA);
    EXPECT_EQ(full.category, "Category A");
    EXPECT_EQ(full.phase, "Phase 2");
    std::vector<QString> lines;
    // Label, value and the free mark are joined into one string per line, so a single comparison
    // also checks the order of the lines and that the mark sits on "Free to list" alone.
    for (const auto& line : full.lines) lines.push_back(line.label + " = " + line.value + (line.free ? " (free)" : ""));
    EXPECT_EQ(lines, (std::vector<QString>{"Staked = 1,234.5678 Ulvar", "Unsold = 0 Ulvar", "Sold by pool = 1,234,567.891 Ulvar",
                                           "Sold through P2P = 0 Ulvar", "Bought through P2P = 0 Ulvar", "Listed = 0 Ulvar",
                                           "Free to list = 5 Ulvar (free)", "Units / 1,000 Ulvar = 12.5000",
                                           "Est. payout / month = 12.34 Ulvar · $3.40"}));

    // The dollar part is left out for null, an empty string or the number 0, but the string "0" is
    // shown as $0.00, because a non-empty string counts as present. Any category other than 1
    // becomes B, and a phase is printed as sent, such as "3b". An estimate that is not an object
    // gives "0 Ulvar".
    const struct {
        const char* position;
        const char* category;
        const char* phase;
        const char* units;
        const char* payout;
    } rows[] = {
        {R"({})", "Category B", "Phase undefined", "0.0000", "0 Ulvar"},
        {R"({"category":2,"unitsPer1000":3,"estPayoutPerMonth":{"ulvar":12.349,"usd":null}})", "Category B", "Phase undefined", "3.0000",
         "12.34 Ulvar"},
        {R"({"category":0,"estPayoutPerMonth":{"ulvar":12.349,"usd":""}})", "Category B", "Phase undefined", "0.0000", "12.34 Ulvar"},
        {R"({"category":"x","estPayoutPerMonth":{"ulvar":12.349,"usd":0}})", "Category B", "Phase undefined", "0.0000", "12.34 Ulvar"},
        {R"({"category":1,"phase":"3b","estPayoutPerMonth":{"ulvar":12.349,"usd":"0"}})", "Category A", "Phase 3b", "0.0000",
         "12.34 Ulvar · $0.00"},
        {R"({"estPayoutPerMonth":7})", "Category B", "Phase undefined", "0.0000", "0 Ulvar"},
    };
    for (const auto& row : rows) {
        const auto card = P2PPositionTexts::card(parsed(row.position));
        EXPECT_EQ(card.category, row.category) << row.position;
        EXPECT_EQ(card.phase, row.phase) << row.position;
        // Indexes 7 and 8 are the units and payout lines in the order checked above. A line added
        // before them moves both indexes.
        EXPECT_EQ(card.lines.at(7).value, row.units) << row.position;
        EXPECT_EQ(card.lines.at(8).value, QString::fromUtf8(row.payout)) << row.position;
    }
}

TEST(P2PPositionTexts, TheGridFitsColumnsOfAtLeast320PointsWith14Between)
{
    // n columns need 320n + 14(n - 1) points: 654 for two, 988 for three, 1322 for four. This
    // equals (width + 14) / 334 rounded down, with a floor of one for zero and negative widths. At
    // 1e9 the added 14 matters: 1000000014 / 334 gives 2994012, while leaving it out gives
    // 2994011.
    const std::pair<double, int> rows[] = {{0, 1}, {200, 1}, {319, 1}, {653, 1}, {654, 2}, {987, 2},
                                          {988, 3}, {1180, 3}, {1322, 4}, {-50, 1}, {1e9, 2994012}};
    for (const auto& [width, columns] : rows) EXPECT_EQ(P2PPositionTexts::columns(width), columns) << width;
}

TEST(P2PHistoryTexts, BuysShowTheirAmountStatusLinkAndPaymentRoute)
{
    // Has to outlive the calls below, because the link checked in this test starts with the
    // explorer address from this bundle.
    ExplorerBundle bundle;
    P2PFormat::setTimeZone("UTC");
    // The time is sent as a string here and still becomes a date. The amount, 42.925 Tolk in wei,
    // is cut to 42.92.
    const auto settled = P2PHistoryTexts::buy(parsed(
        (R"({"createdAt":"1797236000","grossWei":"42925000000000000000","status":"SETTLED","paymentUuid":"f6a7-1","txHash":")" + hash +
         R"("})")
            .c_str()));
    EXPECT_EQ(settled.date, "Dec 14, 2026");
    EXPECT_EQ(settled.amount, "42.92 Tolk");
    EXPECT_TRUE(settled.settled);
    // The first six and last four characters are shown, while the link carries the whole hash.
    EXPECT_EQ(settled.tx.shown, "0xaaaa…aa0F");
    EXPECT_EQ(settled.tx.url, QString::fromStdString("https://scan.ulvar.example/tx/" + hash));
    EXPECT_EQ(settled.paymentRoute, "/p2p/payment/f6a7-1");

    // None of these rows may produce a link. The short 0x1234 is shown whole, and the script text
    // is shortened like a hash, but neither has the form of a full transaction hash. A payment
    // route needs a non-empty string id, so 7 and ".." give none. Reserved characters are
    // percent-encoded, which keeps "a/b?c d" a single path segment.
    const struct {
        const char* buy;
        const char* date;
        const char* status;
        const char* shown;
        bool link;
        const char* route;
    } rows[] = {
        {R"({})", "—", "undefined", "—", false, ""},
        {R"({"createdAt":0,"paymentUuid":""})", "—", "undefined", "—", false, ""},
        {R"({"createdAt":"soon","paymentUuid":7,"txHash":""})", "—", "undefined", "—", false, ""},
        {R"({"status":"FAILED","paymentUuid":"a/b?c d","txHash":"0x1234"})", "—", "FAILED", "0x1234", false, "/p2p/payment/a%2Fb%3Fc%20d"},
        {R"({"paymentUuid":"..","txHash":"javascript:alert(1)//aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"})", "—", "undefined",
         "javasc…aaaa", false, ""},
    };
    for (const auto& row : rows) {
        const auto buy = P2PHistoryTexts::buy(parsed(row.buy));
        EXPECT_EQ(buy.date, QString::fromUtf8(row.date)) << row.buy;
        EXPECT_EQ(buy.status, row.status) << row.buy;
        EXPECT_FALSE(buy.settled) << row.buy;
        EXPECT_EQ(buy.tx.shown, QString::fromUtf8(row.shown)) << row.buy;
        EXPECT_EQ(!buy.tx.url.isEmpty(), row.link) << row.buy;
        EXPECT_EQ(buy.paymentRoute, row.route) << row.buy;
    }
}

TEST(P2PHistoryTexts, SalesAndClaimsShowTheirCells)
{
    ExplorerBundle bundle;
    // The first claim below was made at 02:00 UTC on 15 December, so a zone more than two hours
    // behind would show the 14th.
    P2PFormat::setTimeZone("UTC");
    // The price keeps its four decimals, while the credit of 3.26304 Tolk is cut to 3.26.
    const auto paid = P2PHistoryTexts::sale(parsed((R"({"settledAt":1797420600,"priceUsd":"0.0412","filledUlvar":"80",)"
                                                    R"("sellerCreditWei":"3263040000000000000","payout":{"status":"PAID","txHash":")" +
                                                    hash + R"("}})")
                                                       .c_str()));
    EXPECT_EQ(paid.date, "Dec 16, 2026");
    EXPECT_EQ(paid.price, "$0.0412");
    EXPECT_EQ(paid.sold, "80 Ulvar");
    EXPECT_EQ(paid.received, "3.26 Tolk");
    EXPECT_TRUE(paid.payout && paid.payoutHasTx);
    EXPECT_EQ(paid.payoutStatus, "PAID");
    EXPECT_FALSE(paid.payoutTx.url.isEmpty());
    // A payout without a hash still counts as a payout, so the two flags are separate: payout says
    // there is one, payoutHasTx says it has a transaction to show.
    const auto pending = P2PHistoryTexts::sale(parsed(R"({"settledAt":0,"payout":{"status":"PENDING"}})"));
    EXPECT_EQ(pending.date, "—");
    EXPECT_TRUE(pending.payout);
    EXPECT_FALSE(pending.payoutHasTx);
    // A payout has to be an object. Null and a bare status string are both treated as no payout.
    EXPECT_FALSE(P2PHistoryTexts::sale(parsed(R"({"payout":null})")).payout);
    EXPECT_FALSE(P2PHistoryTexts::sale(parsed(R"({"payout":"PAID"})")).payout);

    // The kind picks the field and the unit: CLAIM_USDT takes rewardInUSD as dollars, and a
    // missing kind is treated like P2P_PAYOUT, with rewardValue printed as sent, even "undefined".
    // A txDate is used as it stands and wins over createdAt, here 1. Paid needs the exact
    // capitals, so "paid" does not count.
    const struct {
        const char* claim;
        const char* date;
        const char* kind;
        const char* value;
        bool paid;
    } rows[] = {
        {R"({"kind":"CLAIM_USDT","createdAt":1797300000,"rewardInUSD":"14.2","status":"PAID"})", "Dec 15, 2026", "Claim (USDT)", "$14.20",
         true},
        {R"({"kind":"P2P_PAYOUT","txDate":"2026-12-01","createdAt":1,"rewardValue":"39.41","status":"PAID"})", "2026-12-01",
         "P2P payout (Tolk)", "39.41 Tolk", true},
        {R"({"rewardValue":5,"status":"paid"})", "—", "P2P payout (Tolk)", "5 Tolk", false},
        {R"({})", "—", "P2P payout (Tolk)", "undefined Tolk", false},
    };
    for (const auto& row : rows) {
        const auto claim = P2PHistoryTexts::claim(parsed(row.claim));
        EXPECT_EQ(claim.date, QString::fromUtf8(row.date)) << row.claim;
        EXPECT_EQ(claim.kind, row.kind) << row.claim;
        EXPECT_EQ(claim.value, row.value) << row.claim;
        EXPECT_EQ(claim.paid, row.paid) << row.claim;
        // No row above carries a transaction hash, so each one shows the dash.
        EXPECT_EQ(claim.tx.shown, "—") << row.claim;
    }
    EXPECT_EQ(P2PHistoryTexts::headers(P2PHistoryTexts::Tab::buys).size(), 5);
    EXPECT_EQ(P2PHistoryTexts::emptyText(P2PHistoryTexts::Tab::claims), "No claims yet.");
}
