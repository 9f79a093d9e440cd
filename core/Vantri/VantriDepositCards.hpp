#pragma once
// The texts and geometry of the deposit page's cards (amount, allocation, estimates, progress,
// summary), as plain functions of what the page holds, so the cards only lay them out. Pure and
// total: loose values that are no finite number read 0.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Encoding/Json.hpp"
#include "Vantri/VantriNewPositionCatalogue.hpp"
#include "Vantri/VantriNewPositionRules.hpp"

namespace kovra::DepositCards {

// At most two decimals with "," grouping, trailing zeros (and a bare point) dropped: 12.5 →
// "12.5", 1234.567 → "1,234.57", 0.004 → "0". Missing, null, false, empty or not finite read 0.
std::string depositN2(const Json* value);

// The progress banner's five steps and how far a step key has come.
enum class StepState { done, active, pending };
struct StepMark {
    std::string key;
    std::string label;
    StepState state = StepState::pending;
    // "✓ Quote", "● Sign", "○ Record".
    std::string text() const;
    bool operator==(const StepMark&) const = default;
};
// Every step before the current one done, the current one active, the rest pending; a key that
// is no step leaves all five pending.
std::vector<StepMark> stepMarks(std::string_view step);
// Once the deposit has ended done every step is done.
std::vector<StepMark> finishedMarks();
// "tx: " and the hash cut to its first 10 and last 8 characters around "…"; a hash of 18
// characters or fewer whole; none for an empty hash.
std::optional<std::string> txLine(std::string_view tx);
// The banner's header sentence: the done text (or "Deposit complete — redirecting…") when done,
// else the sub-step (or "Working…").
std::string progressHeadline(bool done, std::string_view doneText, std::string_view sub);
// The line of a confirmed run before its first step.
inline constexpr const char* depositingLine = "Depositing…";

// The allocation card's lock note: "<symbol> deposits go 100% to Brisel" ("TOLK" for an empty
// symbol) for a Brisel-only asset, else empty.
std::string lockNote(bool briselOnly, std::string_view symbol);
// The filled part of a strategy bar `width` wide at `pct` percent (kept within the track), and
// the left edge of its 14-point knob, centred on the fill's end.
inline constexpr double knobSize = 14;
double fillWidth(double width, double pct);
double knobLeft(double width, double pct);
// "$" and total × pct / 100, 2 decimals below 100, none from 100 on; not finite reads 0.
std::string allocationAmount(double total, double pct);
// "40%".
std::string allocationPercent(double pct);
// The Top Pool APR bar: the live value when there is one, else the split's target.
struct AprBar {
    std::string value;   // "7.25%"
    std::string caption; // "live on Ultra-Safe pools" or "target on Ultra-Safe pools"
};
AprBar aprBar(std::optional<double> topApr, const VantriNewPosition::Allocations& allocations);

// The amount card's line under the presets when no bound message shows: "Per deposit: min $100 ·
// max $500" with a maximum, "Minimum deposit: $100" with only a minimum, else none.
std::optional<std::string> boundsLine(double minD, double maxD);
// The amount card's price: 1 for a stable, the unit price, else balance USD per token, else 0.
double cardPrice(const VantriNewPosition::Asset& asset, double unitPrice);

// One line of an estimate card.
struct EstimateRow {
    std::string label;
    std::string value;
    bool strong = false;
    bool operator==(const EstimateRow&) const = default;
};
inline constexpr const char* bridgeTitle = "Cross-chain deposit → Arbitrum";
inline constexpr const char* bridgeFootnote =
    "The bridge fee comes out of your deposit; network gas is paid separately from your wallet's gas token and "
    "does not reduce your shares. Exact share count is confirmed after the bridge settles.";
std::vector<EstimateRow> bridgeRows(const JsonObject& estimate);
// "Collateral deposit → " and the network's name, else its id, else "Arbitrum".
std::string collateralTitle(const VantriNewPosition::Asset& asset);
std::vector<EstimateRow> collateralRows(const VantriNewPosition::Asset& asset, const JsonObject& quote);

// How the run a page shows has ended, as its deposit button says it: still going or none (the
// engine's label), done, sent and not yet confirmed, or ended before the page was opened (the
// button then brings back the form for a new deposit). Once the run is over nothing spins.
enum class RunEnd { open, done, pending, earlier };
inline constexpr const char* depositComplete = "Deposit complete";
inline constexpr const char* awaitingConfirmation = "Awaiting confirmation";
inline constexpr const char* newDeposit = "New deposit";
// The button's label for an ended run; none while it is open.
const char* endLabel(RunEnd end);

// The summary bar's amount: "$" and the dollars for a stable asset (or none), else the token
// count with 6 decimals; then " " and the symbol ("—" without one).
std::string summaryAmount(std::string_view amount, const std::optional<VantriNewPosition::Asset>& asset,
                          double ctaTokens);

// Pasted or typed amount text: at most maxAmountInput characters are read, then everything but
// "0"–"9" and "." goes.
inline constexpr std::size_t maxAmountInput = 64;
std::string filterAmount(std::string_view text);

} // namespace kovra::DepositCards
