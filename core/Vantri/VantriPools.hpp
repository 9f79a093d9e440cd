#pragma once
// Pool rows: the pool objects a position lists under "pools" (pending deposits have the same
// shape) as Pool records, the row lists of one position or of many, and the merge of rows that
// stand for one pool on one network and exchange. Rows that cannot be read are skipped. Pure;
// safe from any thread.
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Encoding/Json.hpp"
#include "Vantri/VantriRecords.hpp"
#include "Vantri/VantriTexts.hpp"

namespace kovra::VantriData {

// The value's "pools" array; empty when the value is not an object or "pools" is not an array.
const JsonArray& pools(const Json* value);

// Readers of one pool object, each finite or zero.
double poolValue(const Json& row);
std::string entryAt(const Json& row);
double poolApr(const Json& row);
double poolFees(const Json& row);
// The row's strategy, else its parent's, as a canonical id.
std::string strategyName(const Json& row, const Json& parent);
// The first value that is neither absent, null nor "" and whose JS.number is finite.
std::optional<double> firstNumber(std::span<const Json* const> values);

// The row as a Pool, or none for a row without a pair or with the portal's idle-cash row.
std::optional<Pool> poolEntry(const Json* row, const Json& parent, Date now);
// The same with a stricter idle-cash test (exact pair, raw or cleaned) and no source.
std::optional<Pool> feesAprPoolEntry(const Json* row, const Json& parent, Date now);

// The rows of every position, in order, that hold more than 0.00001 of capital or fees.
std::vector<Pool> positionLines(const JsonArray& positions, Date now);
std::vector<Pool> feesEarnedAprPools(const JsonArray& positions, Date now);
// Every row of a position detail, merged.
std::vector<Pool> normalizePools(const Json* detail, Date now);

// Lower-cased "pair::network::dex", the network through canonicalNetwork() when asked: rows
// with one key stand for one pool.
std::string mergeKey(const Pool& row, bool canonicalNetworks);

// Rows of one pair, network and exchange (ignoring letter case) merged into the first: figures
// summed, APR weighted by deployed capital, the earliest entry date; then largest capital first.
std::vector<Pool> aggregate(const std::vector<Pool>& rows);

} // namespace kovra::VantriData
