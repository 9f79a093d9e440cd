/*
 * Turns the deposit page's amounts, quotes and run state into finished texts, rows and bar
 * positions. Loose JSON values are first read as JavaScript would read them, then made finite, and
 * only then formatted, so a missing field shows as 0 instead of breaking a card. The step marks,
 * in progress or finished, come from one ordered table, and the knob's position is derived from
 * the bar's fill. The functions keep no state between calls and can be called in any order.
 */
#include "Vantri/VantriDepositCards.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "Encoding/JS.hpp"
#include "Vantri/VantriNewPositionRules.hpp"
#include "Vantri/VantriPortfolioFigures.hpp"
#include "Wallet/WalletTexts.hpp"

namespace kovra::DepositCards {

namespace NP = VantriNewPosition;
using VantriPortfolio::withSeparators;
using WalletTokens::fixed;

namespace {

struct StepRow {
    const char* key;
    const char* label;
};
// The row order is the order of progress: stepMarks compares positions in this table, so moving a
// row changes which steps count as done. The keys must match the step names passed in exactly.
constexpr std::array<StepRow, 5> steps{{
    {"quote", "Quote"},
    {"approve", "Approve"},
    {"sign", "Sign"},
    {"broadcast", "Broadcast"},
    {"record", "Record"},
}};

double finiteOr0(double value)
{
    return std::isfinite(value) ? value : 0;
}

// A loose value of the quote or estimate as a number; not finite reads 0.
double field(const JsonObject& object, std::string_view key)
{
    return finiteOr0(JS::number(object.find(key)));
}

const Json* find(const JsonObject& object, std::string_view key)
{
    return object.find(key);
}

} // namespace

std::string depositN2(const Json* value)
{
    const Json zero(0.0);
    // The logical "or" works as in JavaScript: null, false, an empty text or a missing value gives
    // way to zero before the conversion to a number.
    const double n = finiteOr0(JS::number(JS::logicalOr({value, &zero})));
    std::string text = withSeparators(n, 2);
    // Without this return the loop below would eat the zeros of a whole number and turn "1,200"
    // into "1,2".
    if (text.find('.') == std::string::npos) return text;
    while (!text.empty() && text.back() == '0') text.pop_back();
    // Once the zeros are gone a whole amount still ends in its point: "3.00" has become "3." and
    // now becomes "3".
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}

std::string StepMark::text() const
{
    const char* mark = state == StepState::done ? "✓" : state == StepState::active ? "●" : "○";
    return std::string(mark) + " " + label;
}

std::vector<StepMark> stepMarks(std::string_view step)
{
    // -1 stands for an unknown key and matches no row, so nothing is marked done or active. For
    // "sign" the position is 2: rows 0 and 1 are done, row 2 is active, rows 3 and 4 are pending.
    int current = -1;
    for (std::size_t i = 0; i < steps.size(); ++i)
        if (step == steps[i].key) current = static_cast<int>(i);
    std::vector<StepMark> marks;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const int at = static_cast<int>(i);
        StepState state = StepState::pending;
        if (current >= 0 && at < current) state = StepState::done;
        if (at == current) state = StepState::active;
        marks.push_back({steps[i].key, steps[i].label, state});
    }
    return marks;
}

std::vector<StepMark> finishedMarks()
{
    std::vector<StepMark> marks;
    for (const auto& step : steps) marks.push_back({step.key, step.label, StepState::done});
    return marks;
}

std::optional<std::string> txLine(std::string_view tx)
{
    if (tx.empty()) return std::nullopt;
    // A short text cut 10 + 8 would repeat its middle.
    if (tx.size() <= 18) return "tx: " + std::string(tx);
    return "tx: " + std::string(tx.substr(0, 10)) + "…" + std::string(tx.substr(tx.size() - 8));
}

std::string progressHeadline(bool done, std::string_view doneText, std::string_view sub)
{
    if (done) return doneText.empty() ? "Deposit complete — redirecting…" : std::string(doneText);
    return sub.empty() ? "Working…" : std::string(sub);
}

std::string lockNote(bool briselOnly, std::string_view symbol)
{
    if (!briselOnly) return {};
    return (symbol.empty() ? std::string("TOLK") : std::string(symbol)) + " deposits go 100% to Brisel";
}

double fillWidth(double width, double pct)
{
    const double fill = width * finiteOr0(pct) / 100;
    // A width of 200 at 40 percent gives 80, and at 150 percent it stops at 200. The upper limit
    // is itself kept at 0 or more, because std::clamp requires that the low limit not exceed the
    // high one.
    return std::clamp(fill, 0.0, std::max(width, 0.0));
}

double knobLeft(double width, double pct)
{
    // The knob reaches half its size past the track at both ends: on a width of 200 its left edge
    // runs from -7 at 0 percent to 193 at 100 percent.
    return fillWidth(width, pct) - knobSize / 2;
}

std::string allocationAmount(double total, double pct)
{
    const double amount = finiteOr0(total * pct / 100);
    // The number of decimals depends on the amount before rounding: 12 percent of 500 shows
    // "$60.00", while 40 percent of 1000 shows "$400".
    return "$" + withSeparators(amount, amount < 100 ? 2 : 0);
}

std::string allocationPercent(double pct)
{
    return fixed(finiteOr0(pct), 0) + "%";
}

AprBar aprBar(std::optional<double> topApr, const NP::Allocations& allocations)
{
    // Presence decides, not size: a live value of 0 is still shown as live, and the weighted
    // target is worked out only when there is none.
    const double value = topApr ? *topApr : NP::weightedTargetApr(allocations);
    return {fixed(finiteOr0(value), 2) + "%",
            topApr ? "live on Ultra-Safe pools" : "target on Ultra-Safe pools"};
}

std::optional<std::string> boundsLine(double minD, double maxD)
{
    // An infinite maximum stands for no maximum. With a finite one the minimum is shown too, even
    // when it is 0.
    if (std::isfinite(maxD)) return "Per deposit: min $" + withSeparators(minD, 0) + " · max $" + withSeparators(maxD, 0);
    if (minD > 0) return "Minimum deposit: $" + withSeparators(minD, 0);
    return std::nullopt;
}

// The first source that applies wins, so a balance of 0.5 worth 1500 gives 3000 only when no unit
// price is set. A result of 0 means that the price is unknown, so a caller must not divide by it
// unchecked.
double cardPrice(const NP::Asset& asset, double unitPrice)
{
    if (asset.isStable) return 1;
    if (unitPrice > 0) return unitPrice;
    if (asset.balance > 0 && asset.balanceUsd > 0) return asset.balanceUsd / asset.balance;
    return 0;
}

std::vector<EstimateRow> bridgeRows(const JsonObject& estimate)
{
    // A field missing from the estimate arrives as a null pointer, which depositN2 shows as "0",
    // so the card keeps its four rows even for an empty estimate.
    return {
        {"Estimated shares", "≈ " + depositN2(find(estimate, "expected_shares")) + " vantriBrisel", true},
        {"Guaranteed minimum", depositN2(find(estimate, "minimum_shares")) + " vantriBrisel", false},
        {"Bridge fee (from deposit)", "~$" + depositN2(find(estimate, "value_loss_usd")), false},
        {"Network gas", "~$" + depositN2(find(estimate, "gas_usd")), false},
    };
}

std::string collateralTitle(const NP::Asset& asset)
{
    std::string network = asset.network.name;
    if (network.empty()) network = asset.networkId;
    if (network.empty()) network = "Arbitrum";
    return "Collateral deposit → " + network;
}

std::vector<EstimateRow> collateralRows(const NP::Asset& asset, const JsonObject& quote)
{
    const std::string symbol = asset.symbol.empty() ? std::string("wstETH") : asset.symbol;
    const double cv = field(quote, "collateral_value_usd");
    const double claim = field(quote, "estimated_claim_usd");
    // The amount goes through field() and back into a Json because fmtTokenAmount takes a pointer
    // to one; a missing or unreadable amount thus reaches it as 0.
    const Json amount(field(quote, "amount"));
    // The buffer is the collateral's value beyond the claim: 1000 against 750 leaves 250. A claim
    // above the value gives 0, not a negative buffer.
    const double buffer = finiteOr0(cv - claim > 0 ? cv - claim : 0);
    return {
        {"You deposit", NP::fmtTokenAmount(&amount, false) + " " + symbol + "  ·  $" + withSeparators(cv, 2), false},
        {"Held as buffer", "$" + withSeparators(buffer, 2), false},
        {"Shares you receive", "≈ " + depositN2(find(quote, "estimated_shares")) + " vantriBrisel", true},
        {"Position value", "$" + withSeparators(claim, 2), true},
    };
}

const char* endLabel(RunEnd end)
{
    switch (end) {
    case RunEnd::done: return depositComplete;
    case RunEnd::pending: return awaitingConfirmation;
    case RunEnd::earlier: return newDeposit;
    case RunEnd::open: break;
    }
    // An open run has no label here, so the caller must test for null before making a string of
    // the result.
    return nullptr;
}

std::string summaryAmount(std::string_view amount, const std::optional<NP::Asset>& asset, double ctaTokens)
{
    const std::string symbol = asset && !asset->symbol.empty() ? asset->symbol : std::string("—");
    // The two amounts come from different arguments: a stable asset, or none, reads the typed text
    // as dollars, while another asset ignores that text and uses ctaTokens. Text that gives no
    // positive number shows as "$0.00".
    if (!asset || asset->isStable) {
        const double value = finiteOr0(NP::parseFloat(amount.empty() ? std::string_view("0") : amount));
        return "$" + (value > 0 ? withSeparators(value, 2) : std::string("0.00")) + " " + symbol;
    }
    return (ctaTokens > 0 ? fixed(ctaTokens, 6) : std::string("0.000000")) + " " + symbol;
}

std::string filterAmount(std::string_view text)
{
    std::string out;
    // The limit applies to the raw text before filtering, so digits after the first 64 characters
    // are lost even if what precedes them is dropped. "1,234.5 USD" becomes "1234.5", but "1.2.3"
    // keeps both points, so the result need not be a valid number.
    for (char c : text.substr(0, std::min(text.size(), maxAmountInput)))
        if ((c >= '0' && c <= '9') || c == '.') out.push_back(c);
    return out;
}

} // namespace kovra::DepositCards
