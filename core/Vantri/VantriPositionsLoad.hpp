#pragma once
// The user's portal positions of one status, as every position screen loads them: the loose rows
// of the portal's positions pages (through the data service's 30-second cache) and one record per
// row, index for index. Pages after the first are followed as the answer's "meta" counts them, up
// to maximumPages, so a position past the first page is still found.
//
// Blocks; call it off the main thread. A failed request throws (the screens tell a failure from an
// empty list); no service gives two empty lists without a request.
#include <string>
#include <vector>

#include "Encoding/Json.hpp"
#include "Vantri/VantriRecords.hpp"

namespace kovra {

class VantriService;

struct VantriPositionsList {
    JsonArray raw;                         // the rows as the portal gave them
    std::vector<VantriData::Position> mapped; // mapped[i] is built from raw[i]
};

namespace VantriPositionsLoad {

// The bound on the pages read for one status (the portal's default page holds 20 rows).
inline constexpr int64_t maximumPages = 25;

VantriPositionsList vantriPositions(VantriService* service, const std::string& wallet, const std::string& status);

} // namespace VantriPositionsLoad

} // namespace kovra
