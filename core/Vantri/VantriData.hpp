#pragma once
// VantriData: the pure layer between the portal's loose JSON and the portal screens. Records and
// the summary readers, display texts, positions and strategy cards, pool rows, and the
// reconciliation of pool rows with the portfolio summary.
#include "Vantri/VantriPools.hpp"
#include "Vantri/VantriPositions.hpp"
#include "Vantri/VantriReconciliation.hpp"
#include "Vantri/VantriRecords.hpp"
#include "Vantri/VantriTexts.hpp"
