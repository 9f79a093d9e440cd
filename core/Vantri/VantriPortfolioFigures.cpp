/*
 * Computes the portfolio page's headline numbers from the loose summary object, the parsed
 * positions and the Brisel summary, and turns amounts into text. Figures pass through finitePart
 * on their way into sums and ratios, so a field that is not a finite number counts as 0 instead of
 * spreading. headerApr and stats both prefer a booster rate over the deployed-weighted APR, but
 * each reads the booster in its own way, so a change to that rule has to be made in both. The text
 * helpers build on each other: briselReturns calls money, and money calls withSeparators.
 */
#include "Vantri/VantriPortfolioFigures.hpp"

#include <algorithm>
#include <cmath>

#include "Encoding/JS.hpp"
#include "Encoding/TextCase.hpp"
#include "Wallet/WalletTexts.hpp"

namespace kovra::VantriPortfolio {

namespace {

constexpr std::string_view kWithdrawn[] = {"total_withdrawn_usdt"};
constexpr std::string_view kDeployedBase[] = {"total_deployed_live_usdt", "total_lp_current_value_usdt",
                                              "total_deployed_usdt"};
constexpr std::string_view kBuffered[] = {"total_buffered_usdt"};
constexpr std::string_view kPendingSettlement[] = {"pending_settlement_usdt"};
constexpr std::string_view kBoosterApr[] = {"booster_apr"};
constexpr std::string_view kBriselApr[] = {"brisel_apr"};
constexpr std::string_view kExecutionSavings[] = {"execution_gap_usdt", "execution_savings_usdt",
                                                  "total_bridge_cost_usdt"};
constexpr std::string_view kFeesEarned[] = {"displayed_fees_usdt", "total_fees_usdt"};
// Looked up directly in stats, not through coalescedNumber, because a displayed figure of 0 has to
// be told apart from an absent one.
constexpr std::string_view kDisplayedDeployed = "capital_deployed_display_usdt";

const std::string kEmDash = "\u2014";
const std::string kMinus = "\u2212";

// Falsy values such as 0, false and "" read as no text, so netInfo and dexInfo show a dash for
// them.
std::string orText(const Json* value) { return JS::truthy(value) ? JS::string(value) : std::string(); }

// An empty text passes too.
bool isDigits(std::string_view text)
{
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// The summary's booster APR when it is a positive finite number.
std::optional<double> boosterApr(const Json* summary)
{
    const double booster = JS::number(summary ? summary->find("booster_apr") : nullptr);
    // NaN and infinities fail the first test, zero and negative rates the second, which lets the
    // caller fall back with value_or.
    if (std::isfinite(booster) && booster > 0) return booster;
    return std::nullopt;
}

} // namespace

std::string withSeparators(double value, int decimals)
{
    // Rounding is finished here; the rest works on the text, so grouping cannot change a digit.
    std::string text = WalletTokens::fixed(value, decimals);
    const bool negative = !text.empty() && text.front() == '-';
    std::string_view digits(text);
    // With the sign left on, the digit check below would fail and a negative number would come
    // back ungrouped.
    if (negative) digits.remove_prefix(1);
    const std::size_t point = digits.find('.');
    std::string_view whole = digits.substr(0, point);
    if (!isDigits(whole)) return text; // "Infinity"
    std::string out = negative ? "-" : "";
    // The leading group takes what is left over from threes: "1234567" has 7 digits, so it starts
    // with "1" and goes on with "234" and "567". With 6 digits the remainder is 0 and the lead is
    // 3, which avoids a comma in front.
    std::size_t lead = whole.size() % 3 == 0 ? 3 : whole.size() % 3;
    out += whole.substr(0, lead);
    for (std::size_t at = lead; at < whole.size(); at += 3) {
        out += ',';
        out += whole.substr(at, 3);
    }
    // With no decimals there is no point, and nothing is appended.
    if (point != std::string_view::npos) out += digits.substr(point);
    return out;
}

std::string money(const Json* value, bool precise)
{
    const double amount = finitePart(JS::number(value));
    int decimals = 2;
    // The number of decimals is chosen from the amount before rounding, and by its size without
    // the sign: 0.009 gives "$0.009000", 0.5 gives "$0.5000", and 0.99999 is still below 1, so it
    // gives "$1.0000".
    if (precise) decimals = std::fabs(amount) < 0.01 ? 6 : std::fabs(amount) < 1 ? 4 : 2;
    return "$" + withSeparators(amount, decimals);
}

std::string briselReturns(const Json* value)
{
    const double x = JS::number(value);
    if (!std::isfinite(x)) return "+" + money(nullptr, true);
    // The sign is stripped so that money does not put its own after the dollar: -0.5 becomes
    // "−$0.5000", with the minus in front.
    const Json amount(std::fabs(x));
    return (x < 0 ? kMinus : std::string("+")) + money(&amount, true);
}

const std::map<std::string, StrategyMeta, std::less<>>& strategyMeta()
{
    static const std::map<std::string, StrategyMeta, std::less<>> table = {
        {"brisel-seeker", {"var(--orange)", "Brisel", "#F26B1F"}},
        {"balance-yield", {"#4F86FF", "Balance-Yield", "#4F86FF"}},
        {"capital-safe", {"var(--orange)", "Capital-Safe", "#F26B1F"}},
        {"ultra-safe", {"var(--green)", "Ultra-Safe", "#22C55E"}},
    };
    return table;
}

const MetaTable& networkMeta()
{
    // Keys must be lower case, because netInfo lowers its text before the lookup; a key with a
    // capital would not be found.
    static const MetaTable table = {
        {"arbitrum", {"#28A0F0", "Arbitrum"}}, {"base", {"#2B6CFF", "Base"}},
        {"bsc", {"#F3BA2F", "BSC"}},           {"eth", {"#627EEA", "Ethereum"}},
        {"ethereum", {"#627EEA", "Ethereum"}}, {"ulvar", {"#6E56CF", "Ulvar"}},
        {"optimism", {"#FF0420", "Optimism"}}, {"polygon", {"#8247E5", "Polygon"}},
    };
    return table;
}

const MetaTable& dexMeta()
{
    static const MetaTable table = {
        {"aerodrome", {"#0052FF", "Aerodrome"}},     {"balancer", {"#536DFE", "Balancer"}},
        {"curve", {"#FF4136", "Curve"}},             {"pancakeswap", {"#1FC7D4", "PancakeSwap"}},
        {"pyrin", {"#7C3AED", "Pyrin"}},             {"quickswap", {"#418BCA", "Quickswap"}},
        {"sushiswap", {"#FA52A0", "SushiSwap"}},     {"uniswap", {"#FF007A", "Uniswap"}},
        {"velodrome", {"#E12E28", "Velodrome"}},
    };
    return table;
}

Meta netInfo(const Json* value)
{
    const std::string key = TextCase::lower(orText(value));
    if (auto row = networkMeta().find(key); row != networkMeta().end()) return row->second;
    return {std::string(unknownColor), key.empty() ? kEmDash : TextCase::upper(key)};
}

Meta dexInfo(const Json* value)
{
    // The text is kept as written for the fallback label, and only the lookup uses the lowered
    // form.
    const std::string raw = orText(value);
    if (auto row = dexMeta().find(TextCase::lower(raw)); row != dexMeta().end()) return row->second;
    return {std::string(unknownColor), raw.empty() ? kEmDash : raw};
}

double headerApr(const Json* summary, const std::vector<Position>& positions, const BriselSummary& brisel,
                 bool briselPreview)
{
    const double total = holdings(summary);
    const double ultraRate = boosterApr(summary).value_or(deployedWeightedApr(positions));
    const double briselValue = briselPreview ? 0 : finitePart(brisel.currentValueUsd);
    const double briselRate = briselPreview ? 0 : finitePart(brisel.returnsPct);
    // The Ultra part is whatever the holdings total leaves after the Brisel value, so the total is
    // taken to include Brisel. In a preview the whole total counts as Ultra.
    const double ultraValue = total - briselValue;
    if (ultraValue > 0) {
        const double sum = briselValue + ultraValue;
        // With a total of 1000, of which 400 is Brisel at 10, and an Ultra rate of 5, this gives
        // (4000 + 3000) / 1000 = 7.
        return sum > 0 ? finitePart((briselValue * briselRate + ultraRate * ultraValue) / sum) : 0;
    }
    // Reached when Brisel makes up the whole total or more: the Ultra rate drops out and the
    // Brisel rate stands alone. The test on briselValue avoids dividing by 0.
    return briselValue > 0 ? finitePart(briselValue * briselRate / briselValue) : 0;
}

// Equality of Stats compares this form, so a new figure must be set here too, or a change in it
// would go unnoticed.
Json Stats::json() const
{
    Json items = Json::emptyArray();
    for (const FeeAprItem& item : feeAprItems) {
        Json entry = Json::emptyObject();
        entry.set("apr", item.apr);
        entry.set("name", item.name);
        items.push(std::move(entry));
    }
    Json out = Json::emptyObject();
    out.set("capitalBufferUsd", capitalBufferUsd);
    out.set("capitalDeployedUsd", capitalDeployedUsd);
    out.set("executionSavingsUsd", executionSavingsUsd);
    out.set("feeAprItems", std::move(items));
    out.set("feesEarnedUsd", feesEarnedUsd);
    out.set("netDepositsUsd", netDepositsUsd);
    out.set("repositionBufferUsd", repositionBufferUsd);
    return out;
}

Stats stats(const Json* summary, const std::vector<Position>& positions, double repositionBufferUsd)
{
    const double gross = grossDeposits(summary);
    const double withdrawn = coalescedNumber(summary, kWithdrawn);
    const double buffer = finitePart(repositionBufferUsd);
    // Capital is either at work or held back, never both: the buffered capital and the amount
    // queued for repositioning (still inside the portal's deployed figure until it moves) are the
    // buffer, and a reposition moves its amount from one tile to the other.
    const double buffered = coalescedNumber(summary, kBuffered);
    double deployed = 0;
    // A displayed figure that is present wins even when it is 0; absent or null falls back to the
    // deployed amount plus the pending settlement.
    if (const Json* shown = summary ? summary->find(kDisplayedDeployed) : nullptr; shown && !shown->isNull())
        deployed = finitePart(JS::number(shown));
    else
        deployed = finitePart(coalescedNumber(summary, kDeployedBase) + coalescedNumber(summary, kPendingSettlement));
    // A displayed 1000 with 200 queued gives 800 deployed, and the 200 shows up in the capital
    // buffer below. A buffer larger than the deployed figure stops at 0.
    deployed = std::max(0.0, deployed - buffer);

    double largest = 0;
    for (const Position& p : positions)
        if (p.apr > largest) largest = p.apr;
    const double booster = coalescedNumber(summary, kBoosterApr);
    const double brisel = coalescedNumber(summary, kBriselApr);
    const double weighted = deployedWeightedApr(positions);
    // The largest single rate is the last resort, used when neither the booster nor the weighted
    // rate is above 0. If that is 0 as well, the Ultra line is left out.
    const double ultra = booster > 0 ? booster : weighted > 0 ? weighted : largest;

    Stats out;
    if (ultra > 0) out.feeAprItems.push_back({ultra, "Ultra Capital Safe"});
    if (brisel > 0) out.feeAprItems.push_back({brisel, "Brisel"});
    out.capitalBufferUsd = finitePart(buffered + buffer);
    out.capitalDeployedUsd = deployed;
    out.executionSavingsUsd = coalescedNumber(summary, kExecutionSavings);
    out.feesEarnedUsd = coalescedNumber(summary, kFeesEarned);
    // Withdrawing more than was deposited, say 150 against 100, shows as 0 and not as -50.
    const double net = finitePart(gross - withdrawn);
    out.netDepositsUsd = net > 0 ? net : 0;
    out.repositionBufferUsd = buffer;
    return out;
}

} // namespace kovra::VantriPortfolio
