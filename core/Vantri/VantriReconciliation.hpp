#pragma once
// The pool rows of the positions brought in line with the portfolio summary: live rows scaled so
// that their capital and fees match the summary's totals (ledger and buffer rows keep theirs), and
// rows for deposits that are not yet deployed merged in. A summary that is not an object reads as
// an empty one. Pure; safe from any thread.
#include <vector>

#include "Encoding/Json.hpp"
#include "Vantri/VantriRecords.hpp"
#include "Vantri/VantriTexts.hpp"

namespace kovra::VantriData {

// Live rows scaled to the summary's deployed capital and fees less the ledger rows' ("capital_safe"
// and "ledger_…" sources), followed by the ledger rows unchanged.
std::vector<Pool> reconcile(const std::vector<Pool>& pools, const Json* summary);
std::vector<Pool> reconciledLines(const JsonArray& positions, const Json* summary, Date now);
// reconciledLines merged; largest capital first, then highest APR.
std::vector<Pool> reconciledBreakdown(const JsonArray& positions, const Json* summary, Date now);
// Every pool row merged and scaled to the summary's capital and current value (fees as they are);
// highest APR first, then largest capital.
std::vector<Pool> portalPoolBreakdown(const JsonArray& positions, const Json* summary, Date now);

// The summary's "pending_positions" rows that hold capital.
std::vector<Pool> pendingRows(const Json* summary, Date now);
// Pending rows merged with the existing ones (dropped while the summary holds under 0.01 deployed)
// by pair, network and exchange, APR weighted by capital, fees shared out by capital over the
// summary's capital plus buffer (walletFoldedFees) or over the rows' own; largest capital first.
std::vector<Pool> mergePending(const std::vector<Pool>& pools, const std::vector<Pool>& pending, const Json* summary,
                               bool canonical, bool walletFoldedFees);
// The same without merging: every row stays a row.
std::vector<Pool> injectPending(const std::vector<Pool>& pools, const std::vector<Pool>& pending, const Json* summary);

} // namespace kovra::VantriData
