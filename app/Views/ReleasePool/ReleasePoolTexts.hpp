#pragma once
// The release pool's figures and texts as plain functions of the programme's loose answers: the
// progress line, the phase card's badge, status and pills, the overview's totals and the fixed
// schedule. Views only show them.
#include <chrono>
#include <string>
#include <vector>

#include <QColor>
#include <QString>

#include "Encoding/Json.hpp"
#include "Tesmo/TesmoData.hpp"

namespace kovra::ReleasePoolTexts {

inline constexpr const char* title = "Ulvar Release Pool";
inline constexpr const char* accuracyNote =
    "⚠️ Please note that the release data may not be 100% accurate. The team is working toward making it fully accurate.";
inline constexpr const char* scheduleTitle = "Release Schedule";
// Fixed: nothing of it comes from the server.
inline constexpr const char* schedule =
    "PancakeSwap: 05-02-2025  |  Raydium: 09-02-2025  |  UniSwap: 19-02-2025  |  BitMart & LBank: 27-02-2025";
inline constexpr const char* slotHelp = "Slot increments happen on a 24-hour basis for a seamless staking experience.";
inline constexpr const char* phasesFailed = "Failed to load phases.";
inline constexpr const char* summaryFailed = "Failed to load summary.";

// The progress line: the staked amount (bold) and " / limit Category A User Staked".
struct Progress {
    QString staked;
    QString rest;
    double ratio = 0; // percent of the bar filled, 0 … 100
};
Progress progress(const Json* summary);

// Stands for a figure whose source has not been read: a failed read is never shown as zero.
inline constexpr const char* unread = "—";

// The three totals of the overview; each reads `unread` without a summary (none has arrived yet,
// or it failed), so a read that failed never looks like a programme that sold nothing.
struct Totals {
    QString staked; // "1,234.56 Ulvar"
    QString sold;
    QString usd;    // "$1,234.56 USD"
};
Totals totals(const Json* summary);

// One phase card.
struct Pill {
    QString text; // "Name 12%"
    bool active = false;
};
struct PhaseTexts {
    QString badge;  // "P2"
    QString name;   // "Phase 2"
    QString starts; // the start date ("—" without one)
    TesmoData::PhaseStatus status = TesmoData::PhaseStatus::scheduled;
    QString statusText;
    std::vector<Pill> pills;
};
// The card at position `index` (0 for the first): the first three have a fixed status, later ones
// go by their dates at `now`.
PhaseTexts phase(const TesmoData::Phase& phase, int index, TesmoData::Instant now);

// One slice of the pool pie: an exchange of the pie's order that sold more than 0.
struct PieSlice {
    std::string dex;
    double value = 0;
    QString label; // "1,234.56 Ulvar"
};
// From the summary's "resultByChain", in the pie's order; keys are matched exactly.
std::vector<PieSlice> pieSlices(const Json* summary);

// The badge colour of the card at that position: green, blue, gold, then green.
QColor badgeColour(int index);

} // namespace kovra::ReleasePoolTexts
