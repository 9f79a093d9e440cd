#pragma once
// The figures and texts the portfolio page shows on every render: grouped fixed-decimal numbers,
// dollar texts, the signed Brisel returns, the strategy, network and exchange tables, the header
// APR and the stat grid's figures. Pure; the tables are built once; safe from any thread.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "Encoding/Json.hpp"
#include "Vantri/VantriPortfolioRecords.hpp"

namespace kovra::VantriPortfolio {

// WalletTokens::fixed with "," between groups of three integer digits: 1234567.891 with 2 gives
// "1,234,567.89". NaN reads as 0; an infinity stays a word, ungrouped.
std::string withSeparators(double value, int decimals);
// "$" and the grouped amount; anything that is not a finite number counts as 0. Precise: 6
// decimals below 0.01, 4 below 1, else 2; otherwise always 2. The sign follows the "$".
std::string money(const Json* value, bool precise);
// "+" or "−" (U+2212) and the precise money text of the absolute amount; "+$0.000000" for 0 or
// for a value that is not a finite number.
std::string briselReturns(const Json* value);

// The colour (a hex colour or a theme token such as "var(--orange)") and label of a network or
// exchange.
struct Meta {
    std::string color;
    std::string label;
    bool operator==(const Meta&) const = default;
};
struct StrategyMeta {
    std::string color; // the theme colour
    std::string label;
    std::string solid; // a plain hex colour of the same hue
};
using MetaTable = std::map<std::string, Meta, std::less<>>;
const std::map<std::string, StrategyMeta, std::less<>>& strategyMeta();
const MetaTable& networkMeta(); // lower-case ids, "eth" and "ethereum" both
const MetaTable& dexMeta();

// The grey of a network or exchange without a row.
inline constexpr std::string_view unknownColor = "#6B7385";
// The row of the lower-cased text; else grey with the text upper-cased, or "—" for no text.
Meta netInfo(const Json* value);
// The row of the lower-cased text; else grey with the text as written, or "—" for no text.
Meta dexInfo(const Json* value);

// The page header's APR: the Ultra part (booster APR, else the deployed-weighted APR) and the
// Brisel part weighted by their dollar values. A preview holding is not the user's: with
// `briselPreview` its value and rate count as 0.
double headerApr(const Json* summary, const std::vector<Position>& positions, const BriselSummary& brisel,
                 bool briselPreview);

struct FeeAprItem {
    double apr = 0;
    std::string name;
};

// The stat grid's figures.
struct Stats {
    double capitalBufferUsd = 0;   // buffered capital and the reposition buffer
    double capitalDeployedUsd = 0; // capital at work, the reposition buffer taken out
    double executionSavingsUsd = 0;
    std::vector<FeeAprItem> feeAprItems; // at most two, the Ultra line first
    double feesEarnedUsd = 0;
    double netDepositsUsd = 0; // never below 0
    double repositionBufferUsd = 0;

    Json json() const;
    // Equal exactly when the json() forms are.
    bool operator==(const Stats& other) const { return json() == other.json(); }
};

Stats stats(const Json* summary, const std::vector<Position>& positions, double repositionBufferUsd);

} // namespace kovra::VantriPortfolio
