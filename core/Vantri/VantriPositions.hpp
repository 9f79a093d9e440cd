#pragma once
// The user's positions as the position screens list them, the strategy cards summed from
// positions or pool rows, two rate summaries over pool rows, and the filters of the deposit list.
// Pure; safe from any thread.
#include <string>
#include <unordered_map>
#include <vector>

#include "Encoding/Json.hpp"
#include "Vantri/VantriRecords.hpp"

namespace kovra::VantriData {

// One object of the positions endpoint (snake_case and camelCase synonyms, numbers as text); a
// value that is not an object reads as an empty one.
Position position(const Json* value);

// One card per strategy, in order of first appearance, then by current value, highest first.
std::vector<Strategy> strategies(const std::vector<Position>& positions);
std::vector<Strategy> strategiesFromPools(const std::vector<Pool>& pools);

// Deployed-weighted mean APR; 0 without deployed capital.
double averageApr(const std::vector<Pool>& pools);
// The highest APR above 0, else 0.
double topPoolApr(const std::vector<Pool>& pools);

// Trimmed, lower-cased identifier ("tx_hash", "uuid", "id") → trimmed, lower-cased status; a
// later deposit wins.
using DepositStatuses = std::unordered_map<std::string, std::string>;
DepositStatuses depositStatusLookup(const JsonArray& deposits);
// False when the deposit's own statuses or its looked-up ones mention "failed" or "refund".
bool includeDeposit(const Json* deposit, const DepositStatuses& lookup);

} // namespace kovra::VantriData
