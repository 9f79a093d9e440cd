#pragma once
// The portfolio page's texts, colours, counts and sizes, derived from the page model's fields:
// the last-updated line, the hero's holdings, the pending withdrawal lines, the tab counts, the
// stat grid's figures and sub-lines, the pools table's share bars, pool letters, APR texts and
// colours, the strategy cards' route and link, and the agent-maturity card's figures and look.
// Pure; tested without a window.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <QColor>
#include <QString>
#include <QVariantMap>

#include "Base/Clock.hpp"
#include "Encoding/Json.hpp"
#include "Vantri/VantriPortfolioFigures.hpp"
#include "Vantri/VantriPortfolioRecords.hpp"

namespace kovra::PortfolioTexts {

// "Last Updated: HH:mm:ss UTC" (DateTexts::clock); none before the first load.
std::optional<QString> lastUpdatedLine(const std::optional<Clock::WallTime>& time);
// "Refresh failed at 08:03:40 UTC: Network error loading portfolio. Figures as of 08:01:40 UTC."
QString refreshFailedLine(Clock::WallTime failedAt, const QString& reason, Clock::WallTime figuresAt);

// The money text of an amount in dollars: "$1,234.50"; precise, more digits for small amounts.
QString moneyText(double amount, bool precise = false);

// Pending withdrawal requests.
inline constexpr int pendingLinesShown = 5;
// "1 pending withdrawal request", "2 pending withdrawal requests".
QString pendingHeader(std::size_t count);
// A loose value's text: "" for absent or null, else its ECMAScript String().
QString valueText(const Json* value);
struct PendingLine {
    QString main;   // "•  <chain> · $<amount> "
    QString status; // "(<status>)"
    bool operator==(const PendingLine&) const = default;
};
PendingLine pendingLine(const Json& request);
// The banner: the header over every request, the lines of the first ones and the note of what the
// figures leave out while the requests are open; empty without requests.
struct PendingTexts {
    QString header;
    std::vector<PendingLine> lines;
    QString note;
    bool operator==(const PendingTexts&) const = default;
};
PendingTexts pendingTexts(const JsonArray& requests);

// The tab counts over the Ultra-Safe positions: positions, and distinct strategies.
struct TabCounts {
    std::size_t positions = 0;
    std::size_t strategies = 0;
    bool operator==(const TabCounts&) const = default;
};
TabCounts tabCounts(const std::vector<VantriPortfolio::Position>& positions);

// The capital buffer's sub-line amount ("incl. <amount> repositioning"), only for a buffer above 0.
std::optional<QString> repositionSubline(double repositionBufferUsd);
// A fee APR line's figure, and the hero's APR: "12.35%".
QString percentText(double apr);
// The stat grid: net deposits, capital deployed, capital buffer, execution savings and fees earned
// (the fees in the precise form), the buffer's sub-line amount, and the named fee APRs in order.
inline constexpr int statTiles = 5;
struct FeeLine {
    QString name;
    QString percent;
    bool operator==(const FeeLine&) const = default;
};
struct StatTexts {
    std::array<QString, statTiles> values;
    std::optional<QString> bufferAmount;
    std::vector<FeeLine> fees;
    bool operator==(const StatTexts&) const = default;
};
StatTexts statTexts(const VantriPortfolio::Stats& stats);

// The share bar: the fill's width on a track of `track` points; a stub for 0 or less, the whole
// track above 1.
inline constexpr double shareTrack = 80;
double shareBarWidth(double share, double track = shareTrack);
// Every share is a deployed amount over the total deployed, 1 when that is 0.
double shareTotal(const std::vector<VantriPortfolio::Position>& positions);

// The two letters of a pool's icon: "?" for an empty first token, "·" for a missing second one.
struct PoolLetters {
    QString first;
    QString second;
    bool operator==(const PoolLetters&) const = default;
};
PoolLetters poolLetters(const QString& pair);
// A pool's network and exchange as its source chip shows them: a colour and a label each.
struct SourceMeta {
    VantriPortfolio::Meta network;
    VantriPortfolio::Meta exchange;
    bool operator==(const SourceMeta&) const = default;
};
SourceMeta sourceMeta(const std::string& dex, const std::string& network);
// A source chip badge's letter: the label's first character, "?" for an empty label.
QString badgeLetter(const QString& label);

// The APR colour: orange 2 from 100, green from 15, text from 5, else (and for NaN) text 3.
QColor aprColor(double apr);
// "Dynamic" for a dynamic-APR pair, else the APR with 2 decimals and "%".
struct AprText {
    QString text;
    bool dynamic = false;
};
AprText aprText(double apr, const std::string& pair);
// "3 positions", "1 position"; the line counts "(3 lines)", "(1 line)".
QString positionCount(std::size_t count);
QString lineCount(std::size_t count);
// A strategy id's bar colour: its entry in the strategy colours, else the third text colour.
QColor strategyBarColor(const std::string& strategy);

// Strategy cards.
// "/vantri/strategy/" and the id percent-encoded as one path segment.
QString strategyRoute(const std::string& id);
// The route state the strategy page reads its title from.
QVariantMap strategyRouteState(const std::string& name);
// " pool" or " pools" after the count.
QString poolsWord(int64_t allocs);
// The share's text and the bar's fraction (0 to 1; 0 for a share that is not a number).
QString pctText(double pct);
double pctFraction(double pct);

// The agent-maturity card.
enum class MaturityFace { none, pill, pendingPill, card, pendingCard };
MaturityFace maturityFace(bool pending, int64_t positionCount, bool collapsed);
struct MaturityFigures {
    int percent = 0;     // P: 0 to 100
    int64_t ageDays = 0; // A
    bool dynamic = false;
    QString avgApr;  // "8.50"
    QString topApr;  // "7.00", or "Dynamic"
    QString ageShort; // "12d"
    QString ageLong;  // "12 days", "1 day"
};
MaturityFigures maturityFigures(double ageDays, double avgApr, double topApr);
// The glow (none while pending) and rim opacities of the card's shell.
struct ShellLook {
    std::optional<double> glow;
    double rim = 0;
    bool operator==(const ShellLook&) const = default;
};
ShellLook shellLook(bool pending, bool collapsed, bool hover);

} // namespace kovra::PortfolioTexts
