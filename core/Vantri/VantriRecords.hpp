#pragma once
// The four records the portfolio, strategy, position and explorer screens show, made from the
// portal's loose JSON by the VantriData readers. Amounts are US dollars; rates and P&L are percent
// points (12.5 means 12.5 %). Equality is field by field with IEEE doubles: a NaN field makes two
// records unequal, and 0 equals -0. Pure; safe from any thread.
#include <optional>
#include <string>

#include "Encoding/Json.hpp"

namespace kovra::VantriData {

// One row of a pool breakdown: one pool position, or the merge of the rows of one pair, network
// and exchange.
struct Pool {
    double apr = 0; // for merged rows the deployed-weighted mean
    double currentValueUsd = 0;
    double deployedUsd = 0;
    std::string dex;
    std::optional<std::string> durationLabel; // durationSince() of the entry date
    std::optional<std::string> entryAt;
    double feesCollectedUsd = 0;
    std::string network;
    std::string pair; // sanitizePair()
    std::optional<std::string> poolAddress;
    double positionCount = 0; // 1 for one row, the sum for merged rows
    // Lower-cased origin; "capital_safe" and "ledger_…" rows are never rescaled by reconcile().
    std::optional<std::string> source;
    std::optional<std::string> strategyName; // canonical id (normalizeStrategy)

    // One member per field, named as the field; optional fields only when set.
    Json json() const;
    bool operator==(const Pool&) const = default;
};

// One position of the user, from the positions endpoint.
struct Position {
    double apr = 0;
    std::string createdAt;
    double currentValueUsd = 0;
    double depositAmountUsd = 0;
    std::optional<std::string> detailId; // what the position's detail is requested with
    std::string dex;
    std::optional<std::string> entryAt;
    double feesUsd = 0;
    double id = 0; // 0 when absent or not numeric
    std::string network;
    std::string pairLabel;
    double pnlPercent = 0;
    double pnlUsd = 0;
    std::string status; // "active" or "exited"
    std::string strategyName;

    Json json() const;
    bool operator==(const Position&) const = default;
};

// One strategy card: the sum over the positions or pool rows of one strategy.
struct Strategy {
    double activePositions = 0;
    double currentValueUsd = 0; // fees included
    std::string id;
    double investedUsd = 0;
    std::string name;
    double pnlPercent = 0;

    Json json() const;
    bool operator==(const Strategy&) const = default;
};

// The headline figures of the portfolio.
struct Metrics {
    double averageApr = 0;
    double boosterApr = 0;
    double capitalBufferUsd = 0;
    double capitalDeployedUsd = 0;
    double executionSavingsUsd = 0;
    double feesEarnedUsd = 0;
    std::string firstDepositAt;
    double lpCurrentValueUsd = 0;
    double netDepositsUsd = 0; // never below 0
    double topPoolApr = 0;     // 0 when read from the summary
    double totalHoldingsUsd = 0;

    Json json() const;
    bool operator==(const Metrics&) const = default;
};

// The portfolio summary's figures; a value that is not an object reads as an empty one.
Metrics metrics(const Json* summary);

// The deployed capital a summary reports, finite or zero.
double capitalDeployed(const Json* summary);

// String() of a profile's "agent_name", or "" when the value is not an object or the name is
// absent or null.
std::string agentName(const Json* profile);

} // namespace kovra::VantriData
