/*
 * Writes the portfolio records out as JSON objects and reads the headline figures from a portal
 * summary. Each json() copies its record's fields one for one into a fresh object, in which an
 * unset optional leaves no member. metrics() works the other way: it looks the figures up by lists
 * of key names, then derives net deposits and total holdings from what it read. Nothing here keeps
 * state between calls.
 */
#include "Vantri/VantriRecords.hpp"

#include "Vantri/VantriFields.hpp"

namespace kovra::VantriData {

namespace {

// "total_lp_current_value_usdt" also stands in kLpCurrentValue, so one member of a summary can
// feed both the deployed capital and the LP value.
constexpr std::string_view kDeployed[] = {"total_deployed_live_usdt", "total_lp_current_value_usdt", "total_deployed_usdt"};
constexpr std::string_view kAverageApr[] = {"avg_apr"};
constexpr std::string_view kBoosterApr[] = {"booster_apr"};
constexpr std::string_view kExecutionSavings[] = {"execution_gap_usdt", "execution_savings_usdt", "total_bridge_cost_usdt"};
constexpr std::string_view kFirstDepositAt[] = {"first_deposit_at"};
constexpr std::string_view kLpCurrentValue[] = {"total_lp_current_value_usdt", "total_current_value_usdt", "total_holdings"};
constexpr std::string_view kDeposits[] = {"total_deposit_input_usdt", "total_invested_usdt", "total_invested"};
constexpr std::string_view kWithdrawn[] = {"total_withdrawn_usdt"};
constexpr std::string_view kAgentName[] = {"agent_name"};

// Leaves the key out for an unset field instead of writing null; a field that is set but empty is
// still written, so the two stay distinguishable.
void setOptional(Json& object, const char* key, const std::optional<std::string>& value)
{
    if (value) object.set(key, *value);
}

} // namespace

Json Pool::json() const
{
    Json out = Json::emptyObject();
    out.set("apr", apr);
    out.set("currentValueUsd", currentValueUsd);
    out.set("deployedUsd", deployedUsd);
    out.set("dex", dex);
    setOptional(out, "durationLabel", durationLabel);
    setOptional(out, "entryAt", entryAt);
    out.set("feesCollectedUsd", feesCollectedUsd);
    out.set("network", network);
    out.set("pair", pair);
    setOptional(out, "poolAddress", poolAddress);
    out.set("positionCount", positionCount);
    setOptional(out, "source", source);
    setOptional(out, "strategyName", strategyName);
    return out;
}

// Only detailId and entryAt can be missing from the object. An id that was absent goes out as 0
// and an unknown createdAt as an empty string.
Json Position::json() const
{
    Json out = Json::emptyObject();
    out.set("apr", apr);
    out.set("createdAt", createdAt);
    out.set("currentValueUsd", currentValueUsd);
    out.set("depositAmountUsd", depositAmountUsd);
    setOptional(out, "detailId", detailId);
    out.set("dex", dex);
    setOptional(out, "entryAt", entryAt);
    out.set("feesUsd", feesUsd);
    out.set("id", id);
    out.set("network", network);
    out.set("pairLabel", pairLabel);
    out.set("pnlPercent", pnlPercent);
    out.set("pnlUsd", pnlUsd);
    out.set("status", status);
    out.set("strategyName", strategyName);
    return out;
}

Json Strategy::json() const
{
    Json out = Json::emptyObject();
    out.set("activePositions", activePositions);
    out.set("currentValueUsd", currentValueUsd);
    out.set("id", id);
    out.set("investedUsd", investedUsd);
    out.set("name", name);
    out.set("pnlPercent", pnlPercent);
    return out;
}

Json Metrics::json() const
{
    Json out = Json::emptyObject();
    out.set("averageApr", averageApr);
    out.set("boosterApr", boosterApr);
    out.set("capitalBufferUsd", capitalBufferUsd);
    out.set("capitalDeployedUsd", capitalDeployedUsd);
    out.set("executionSavingsUsd", executionSavingsUsd);
    out.set("feesEarnedUsd", feesEarnedUsd);
    out.set("firstDepositAt", firstDepositAt);
    out.set("lpCurrentValueUsd", lpCurrentValueUsd);
    out.set("netDepositsUsd", netDepositsUsd);
    out.set("topPoolApr", topPoolApr);
    out.set("totalHoldingsUsd", totalHoldingsUsd);
    return out;
}

// metrics() takes its deployed capital from here as well, so asking for this figure alone gives
// the same value as the full record.
double capitalDeployed(const Json* summary)
{
    return number(summary, kDeployed);
}

Metrics metrics(const Json* summary)
{
    Metrics m;
    m.averageApr = number(summary, kAverageApr);
    m.boosterApr = number(summary, kBoosterApr);
    m.capitalBufferUsd = number(summary, kSummaryBuffered);
    // Must be stored, like the buffer, savings and fees, before totalHoldingsUsd is worked out,
    // because that sum reads the fields of m.
    m.capitalDeployedUsd = capitalDeployed(summary);
    m.executionSavingsUsd = number(summary, kExecutionSavings);
    m.feesEarnedUsd = number(summary, kSummaryFees);
    m.firstDepositAt = text(summary, kFirstDepositAt, "");
    m.lpCurrentValueUsd = number(summary, kLpCurrentValue);
    // Two huge finite figures can still overflow; what is stored stays finite.
    double net = finiteOrZero(number(summary, kDeposits) - number(summary, kWithdrawn));
    // Withdrawals above the deposits count as nothing left: 100 in and 130 out gives -30, stored
    // as 0.
    m.netDepositsUsd = net > 0 ? net : 0;
    m.topPoolApr = 0;
    // The LP value is left out of the sum, which starts from deployed capital: 1000 deployed, 50
    // buffer, 2 savings and 8 fees give 1060. A sum that overflows becomes 0, not a partial total.
    m.totalHoldingsUsd =
        finiteOrZero(((m.capitalDeployedUsd + m.capitalBufferUsd) + m.executionSavingsUsd) + m.feesEarnedUsd);
    return m;
}

std::string agentName(const Json* profile)
{
    return text(profile, kAgentName, "");
}

} // namespace kovra::VantriData
