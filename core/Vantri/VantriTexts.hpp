#pragma once
// The texts the portal screens share: dollar amounts, percentages, short addresses, ages and
// durations, strategy and network names, pair texts, and activity grouped by day. Dollar and date
// texts are US English whatever the user's locale, as the portal writes them. Pure; safe from any
// thread.
#include <array>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Encoding/Json.hpp"

namespace kovra::VantriData {

using Date = std::chrono::system_clock::time_point;

// Pairs whose APR is shown as a dynamic rate.
inline constexpr std::array<std::string_view, 2> dynamicAprPairs{"ULVAR/WETH", "WULVAR/TOLK"};

// Canonical strategy id → label.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 4> strategyLabels{{
    {"ultra-safe", "Ultra-Safe"},
    {"capital-safe", "Capital-Safe"},
    {"balance-yield", "Balance-Yield"},
    {"brisel-seeker", "Brisel-Seeker"},
}};

// en_US dollars with exactly `digits` fraction digits, halves away from zero: "$1,234.57",
// "-$3.00". "$" and the number's ECMAScript text when ICU cannot format it (digits < 0).
std::string currency(double amount, int digits);
// How decimal() settles a tie at the last digit kept.
enum class Rounding { halfUp, halfEven };
// en_US decimal text with "," grouping and at most `maximumFraction` fraction digits (none shown
// for a whole value): "1,234.57". The value's ECMAScript text when ICU cannot format it.
std::string decimal(double value, int maximumFraction, Rounding rounding);
// The portal's counts: decimal(value, 3, halfEven), so 1234567.8912 gives "1,234,567.891".
std::string groupedInteger(double value);
// "$NaN" for NaN, else currency(amount, 2).
std::string usd(double amount);
// "$NaN" for NaN; two digits below 10, none from 10 on: "$9.99", "$10".
std::string compactUsd(double amount);
// "+" for 0 and above (-0 included), WalletTokens::fixed(value, 2), "%": "+1.50%", "-1.23%";
// NaN gives "0.00%".
std::string percent(double value);

// The wallet's one short address form: WalletTokens::shortAddress.
std::string address(std::string_view text);

// "5m ago", "3h ago", "2d ago"; "0m ago" for a date in the future; "" for a date that does not
// read as a positive time.
std::string timeAgo(std::string_view date, Date now);
// "45m", "26h 5m" (no days); "0m" for a future date; "—" for a date that does not read.
std::string durationSince(std::string_view date, Date now);

// "_" and "-" become spaces and each ASCII word's first letter is upper-cased: "capital_SAFE" →
// "Capital SAFE", "2x-boost" → "2x Boost".
std::string titleCase(std::string_view text);
// The canonical id of a loose strategy name: lower-cased, runs of "_" and white space as one "-",
// then "ultra…", "capital…", "balance…" and "brisel…" become the four known ids; "" (or no
// value) is "ultra-safe"; anything else stays.
std::string normalizeStrategy(const Json* value);
std::string normalizeStrategy(std::string_view text);
// The label of a known id, else titleCase of the id: "growth-max" → "Growth Max".
std::string strategyLabel(std::string_view id);

// A pool row's pair: its "pair" text, or "token0_symbol/token1_symbol" with "?" for a missing
// symbol; a trailing parenthesised note ("WBTC/USDC (0.05%)") and surrounding white space removed.
std::string sanitizePair(const Json& row);
// Lower-cased "pair|network|dex", the pair without its trailing note.
std::string poolGroupKey(std::string_view pair, std::string_view network, std::string_view dex);
// Trimmed, lower-cased network name with the aliases ethereum/mainnet → eth, matic → polygon,
// arb → arbitrum, op → optimism.
std::string canonicalNetwork(const Json* value);
std::string canonicalNetwork(std::string_view text);
// "EVM" for an EVM address, "Solana" for 32 to 44 Base58 characters, else none (after trimming).
std::optional<std::string> ilAddressType(std::string_view address);
// Whether a pair (in any letter case) is one of dynamicAprPairs and the rate is finite and below 5.
bool isDynamicApr(const std::string* pair, double apr);

// Items grouped by key in one pass: groups in the order their keys first appear, items in input
// order within each group.
template <typename T, typename KeyOf>
std::vector<std::pair<std::string, std::vector<T>>> groups(const std::vector<T>& items, KeyOf keyOf)
{
    std::vector<std::pair<std::string, std::vector<T>>> out;
    std::unordered_map<std::string, std::size_t> index;
    for (const T& item : items) {
        std::string key = keyOf(item);
        auto [at, added] = index.try_emplace(key, out.size());
        if (added) out.emplace_back(std::move(key), std::vector<T>{});
        out[at->second].second.push_back(item);
    }
    return out;
}

using DayGroup = std::pair<std::string, JsonArray>;
// Activity grouped by the day of each item's "timestamp" ("Jan 5, 2025" in the zone of
// JS::timeZone(); "Unknown Date" when it does not read), newest first within each day.
std::vector<DayGroup> groupByDay(const JsonArray& items);

} // namespace kovra::VantriData
