// The deposit page's card texts and geometry: the two-decimal figures, the step marks and the
// transaction line, the lock note, the strategy bar, the estimate rows, the summary amount, the
// bounds line and the amount filter.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Vantri/VantriDepositCards.hpp"
#include "Vantri/VantriNewPositionRules.hpp"

using namespace kovra;
using namespace kovra::DepositCards;
namespace NP = kovra::VantriNewPosition;

namespace {

const double inf = std::numeric_limits<double>::infinity();

// allowFragments accepts a bare number, string or null as a whole document, which the table of
// figures below depends on.
Json parse(const char* text) { return Json::parse(text, {.allowFragments = true}); }

// The text must hold a JSON object, since the result is dereferenced unchecked. The object is
// copied out before the temporary it belongs to is destroyed.
JsonObject object(const char* text) { return *Json::parse(text).object(); }

NP::Asset asset(const std::string& symbol, bool stable)
{
    NP::Asset a;
    a.symbol = symbol;
    a.isStable = stable;
    return a;
}

} // namespace

TEST(DepositCards, DepositN2KeepsAtMostTwoDecimalsAndDropsTrailingZeros)
{
    // The inputs are JSON text because a figure may come as a number or as a string. Rounding
    // comes before the zeros are dropped: 2.999 becomes 3.00 and then 3, 0.004 becomes 0.00 and
    // then 0. Whatever gives no finite number shows as 0.
    const struct {
        const char* json;
        const char* text;
    } cases[] = {
        {"12.5", "12.5"},     {"12", "12"},         {"1234.567", "1,234.57"}, {"0", "0"},
        {"100", "100"},       {"0.004", "0"},       {"3.1", "3.1"},           {"\"1234.5\"", "1,234.5"},
        {"null", "0"},        {"false", "0"},       {"\"\"", "0"},            {"\"abc\"", "0"},
        {"\"Infinity\"", "0"},{"-2.50", "-2.5"},    {"1000000", "1,000,000"}, {"0.1", "0.1"},
        {"2.999", "3"},       {"10.10", "10.1"},
    };
    for (const auto& c : cases) {
        const Json value = parse(c.json);
        EXPECT_EQ(depositN2(&value), c.text) << c.json;
    }
    EXPECT_EQ(depositN2(nullptr), "0");
}

TEST(DepositCards, StepMarksFollowTheCurrentStep)
{
    // Each mark is followed by a space, the last one too, so the expected texts end in one. A
    // single comparison then checks the order, the names and the states.
    auto texts = [](std::string_view step) {
        std::string joined;
        for (const StepMark& mark : stepMarks(step)) joined += mark.text() + " ";
        return joined;
    };
    EXPECT_EQ(texts("sign"), "✓ Quote ✓ Approve ● Sign ○ Broadcast ○ Record ");
    EXPECT_EQ(texts("record"), "✓ Quote ✓ Approve ✓ Sign ✓ Broadcast ● Record ");
    EXPECT_EQ(texts("quote"), "● Quote ○ Approve ○ Sign ○ Broadcast ○ Record ");
    // The step is matched exactly, including case and spaces. An unknown one leaves every mark
    // pending rather than showing progress that may not have happened.
    for (const char* unknown : {"", "swap", "Sign", "sign "})
        EXPECT_EQ(texts(unknown), "○ Quote ○ Approve ○ Sign ○ Broadcast ○ Record ") << unknown;
    const auto marks = stepMarks("approve");
    EXPECT_EQ(marks[0].state, StepState::done);
    EXPECT_EQ(marks[1].state, StepState::active);
    EXPECT_EQ(marks[2].state, StepState::pending);
}

TEST(DepositCards, TheTxLineCutsTheHashAroundAnEllipsis)
{
    const std::string hash = "0x" + std::string("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");
    EXPECT_EQ(txLine(hash), "tx: 0x01234567…89abcdef");
    EXPECT_EQ(txLine(""), std::nullopt);
    // The cut keeps the first 10 characters (0x and 8 digits) and the last 8. A text of 18 is
    // therefore shown whole, and 19 is the shortest that gets the ellipsis.
    EXPECT_EQ(txLine("0x1234567890abcdef"), "tx: 0x1234567890abcdef");
    EXPECT_EQ(txLine("0x1234567890abcdef1"), "tx: 0x12345678…0abcdef1");
}

TEST(DepositCards, HeadlinesLockNoteAndBounds)
{
    // Once the run is done, the text of the current step is ignored: only a final message, as in
    // the next case, replaces the default sentence.
    EXPECT_EQ(progressHeadline(true, "", "Signing"), "Deposit complete — redirecting…");
    EXPECT_EQ(progressHeadline(true, "Deposited 100 USDT.", ""), "Deposited 100 USDT.");
    EXPECT_EQ(progressHeadline(false, "", ""), "Working…");
    EXPECT_EQ(progressHeadline(false, "", "Approving USDT…"), "Approving USDT…");

    EXPECT_EQ(lockNote(true, ""), "TOLK deposits go 100% to Brisel");
    EXPECT_EQ(lockNote(true, "tolk"), "tolk deposits go 100% to Brisel");
    EXPECT_EQ(lockNote(false, "USDT"), "");

    EXPECT_EQ(boundsLine(100, 500), "Per deposit: min $100 · max $500");
    EXPECT_EQ(boundsLine(0, 25000), "Per deposit: min $0 · max $25,000");
    // An infinite maximum stands for no upper limit, so the line names the minimum alone, and with
    // a minimum of 0 there is nothing left to say. A finite maximum keeps even "min $0".
    EXPECT_EQ(boundsLine(100, inf), "Minimum deposit: $100");
    EXPECT_EQ(boundsLine(0, inf), std::nullopt);
}

TEST(DepositCards, StrategyBarGeometryAndTexts)
{
    // The percentage is held between 0 and 100, with NaN taken as 0. The knob starts 7 left of the
    // end of the fill: 50 % of 200 fills 100 and puts the knob at 93, and an empty bar puts it at
    // -7.
    const struct {
        double width, pct, fill, knob;
    } cases[] = {
        {200, 0, 0, -7}, {200, 50, 100, 93}, {200, 100, 200, 193}, {200, 150, 200, 193},
        {200, -20, 0, -7}, {200, std::nan(""), 0, -7}, {0, 100, 0, -7},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(fillWidth(c.width, c.pct), c.fill) << c.width << " " << c.pct;
        EXPECT_DOUBLE_EQ(knobLeft(c.width, c.pct), c.knob) << c.width << " " << c.pct;
    }
    // The arguments are the total and the percentage, so 150 at 50 is $75.00. The large amount
    // below comes without cents, and an infinite total is shown as zero.
    EXPECT_EQ(allocationAmount(40, 100), "$40.00");
    EXPECT_EQ(allocationAmount(12500, 100), "$12,500");
    EXPECT_EQ(allocationAmount(150, 50), "$75.00");
    EXPECT_EQ(allocationAmount(100, 0), "$0.00");
    EXPECT_EQ(allocationAmount(inf, 100), "$0.00");
    EXPECT_EQ(allocationPercent(100), "100%");
    EXPECT_EQ(allocationPercent(0), "0%");

    // Nothing is allocated to either strategy, and the caption then names the Ultra-Safe pools.
    // Whether a rate is known decides between "live" and "target", not its size.
    const AprBar live = aprBar(7.25, {{"brisel", 0}, {"ultra", 0}});
    EXPECT_EQ(live.value, "7.25%");
    EXPECT_EQ(live.caption, "live on Ultra-Safe pools");
    const AprBar target = aprBar(std::nullopt, {{"brisel", 0}, {"ultra", 0}});
    EXPECT_EQ(target.value, "0.00%");
    EXPECT_EQ(target.caption, "target on Ultra-Safe pools");
}

TEST(DepositCards, BridgeRowsShowMissingKeysAsZero)
{
    const auto empty = bridgeRows({});
    // The size is asserted, not just expected, because the lines below index the rows and would
    // read past the end of a shorter list.
    ASSERT_EQ(empty.size(), 4u);
    EXPECT_EQ(empty[0], (EstimateRow{"Estimated shares", "≈ 0 vantriBrisel", true}));
    EXPECT_EQ(empty[1], (EstimateRow{"Guaranteed minimum", "0 vantriBrisel", false}));
    EXPECT_EQ(empty[2], (EstimateRow{"Bridge fee (from deposit)", "~$0", false}));
    EXPECT_EQ(empty[3], (EstimateRow{"Network gas", "~$0", false}));
    const auto rows = bridgeRows(
        object(R"({"expected_shares":"1234.5","minimum_shares":1200,"value_loss_usd":3.1,"gas_usd":0.004})"));
    EXPECT_EQ(rows[0].value, "≈ 1,234.5 vantriBrisel");
    EXPECT_EQ(rows[1].value, "1,200 vantriBrisel");
    EXPECT_EQ(rows[2].value, "~$3.1");
    EXPECT_EQ(rows[3].value, "~$0");
}

TEST(DepositCards, CollateralRowsAndTitle)
{
    NP::Asset a = asset("wstETH", false);
    a.network.name = "Arbitrum One";
    EXPECT_EQ(collateralTitle(a), "Collateral deposit → Arbitrum One");
    // The title takes the network's name, then its id, and "Arbitrum" when both are empty.
    NP::Asset bare = asset("", false);
    EXPECT_EQ(collateralTitle(bare), "Collateral deposit → Arbitrum");
    bare.networkId = "arb";
    EXPECT_EQ(collateralTitle(bare), "Collateral deposit → arb");

    const auto rows = collateralRows(
        a, object(R"({"amount":0.5,"collateral_value_usd":1000,"estimated_claim_usd":1050,"estimated_shares":"980.25"})"));
    EXPECT_EQ(rows[0], (EstimateRow{"You deposit", "0.5 wstETH  ·  $1,000.00", false}));
    // The buffer is the collateral's value less the estimated claim, never below zero: 1000 - 1050
    // would be -50 and shows as $0.00. In the second set, 1200 - 1000 leaves $200.00.
    EXPECT_EQ(rows[1], (EstimateRow{"Held as buffer", "$0.00", false}));
    EXPECT_EQ(rows[2], (EstimateRow{"Shares you receive", "≈ 980.25 vantriBrisel", true}));
    EXPECT_EQ(rows[3], (EstimateRow{"Position value", "$1,050.00", true}));

    // This asset has an empty symbol, so the row falls back to wstETH. The amount of 2 is printed
    // with four decimals, unlike the 0.5 above.
    const auto buffered = collateralRows(bare, object(R"({"amount":2,"collateral_value_usd":"1200","estimated_claim_usd":1000})"));
    EXPECT_EQ(buffered[0].value, "2.0000 wstETH  ·  $1,200.00");
    EXPECT_EQ(buffered[1].value, "$200.00");
    EXPECT_EQ(collateralRows(a, {})[0].value, "0 wstETH  ·  $0.00");
}

TEST(DepositCards, SummaryAmountByAssetKind)
{
    // For a stable coin the typed text is the amount, in dollars. Another asset shows the token
    // amount from the last argument with six decimals, so 100 typed with no tokens worked out
    // still reads 0.000000 ETH. With no asset or no symbol, a dash takes the symbol's place.
    EXPECT_EQ(summaryAmount("", asset("USDT", true), 0), "$0.00 USDT");
    EXPECT_EQ(summaryAmount("1234.5", asset("USDT", true), 0), "$1,234.50 USDT");
    EXPECT_EQ(summaryAmount("100", std::nullopt, 0), "$100.00 —");
    EXPECT_EQ(summaryAmount("", std::nullopt, 0), "$0.00 —");
    EXPECT_EQ(summaryAmount("100", asset("ETH", false), 0), "0.000000 ETH");
    EXPECT_EQ(summaryAmount("100", asset("ETH", false), 0.0312), "0.031200 ETH");
    EXPECT_EQ(summaryAmount("100", asset("", true), 0), "$100.00 —");
}

TEST(DepositCards, AmountFilterKeepsDigitsAndPointsOfABoundedText)
{
    EXPECT_EQ(filterAmount("12a.5b"), "12.5");
    // A second point is kept: the filter only removes characters and does not decide whether the
    // text is a valid number.
    EXPECT_EQ(filterAmount("1.2.3"), "1.2.3");
    EXPECT_EQ(filterAmount("$ 1,000"), "1000");
    // An Arabic-Indic three is a digit in Unicode, but only 0 to 9 are kept.
    EXPECT_EQ(filterAmount("٣"), "");
    EXPECT_EQ(filterAmount(""), "");
    // A long paste is cut before it is filtered: only its head is read.
    const std::string pasted = std::string(60, 'x') + "12345678";
    // The 60 letters use up most of the 64 characters read, leaving room for four digits.
    // Filtering first would have returned all eight.
    EXPECT_EQ(filterAmount(pasted), "1234");
    EXPECT_EQ(filterAmount(std::string(100000, '9')).size(), maxAmountInput);
}

TEST(DepositCards, CardPrice)
{
    NP::Asset eth = asset("ETH", false);
    // A stable coin counts as one dollar whatever price is passed in.
    EXPECT_EQ(cardPrice(asset("USDT", true), 5), 1);
    EXPECT_EQ(cardPrice(eth, 3000), 3000);
    eth.balance = 2;
    eth.balanceUsd = 5000;
    // A price of 0 means none is known, so the balance gives it: 5000 / 2 = 2500. Without a dollar
    // value for the balance the result stays 0.
    EXPECT_EQ(cardPrice(eth, 0), 2500);
    eth.balanceUsd = 0;
    EXPECT_EQ(cardPrice(eth, 0), 0);
}
