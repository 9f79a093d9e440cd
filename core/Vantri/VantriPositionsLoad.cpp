/*
 * Loads the positions of one status page by page through the data service and maps each row as it
 * arrives, ending at the page count taken from the first answer or at an empty page.
 */
#include "Vantri/VantriPositionsLoad.hpp"

#include <algorithm>

#include "Base/CancelToken.hpp"
#include "Vantri/VantriPositions.hpp"
#include "Vantri/VantriService.hpp"

namespace kovra::VantriPositionsLoad {

VantriPositionsList vantriPositions(VantriService* service, const std::string& wallet, const std::string& status)
{
    VantriPositionsList out;
    if (!service) return out;
    int64_t pages = 1;
    for (int64_t page = 1; page <= pages; ++page) {
        CancelToken::current().throwIfCancelled();
        VantriClient::PositionsPage answer = service->positions(wallet, status, page, std::nullopt, false);
        for (Json& row : answer.data) {
            // The record is built before the row is moved away, and both pushes happen together to
            // keep the indexes equal.
            out.mapped.push_back(VantriData::position(&row));
            out.raw.push_back(std::move(row));
        }
        if (page == 1) {
            // The page count the first page reports; a missing or odd one means this page is all.
            if (const Json* total = answer.meta.find("total_pages"))
                if (auto count = total->exactInt64()) pages = std::clamp<int64_t>(*count, 1, maximumPages);
        }
        if (answer.data.empty()) break;
    }
    return out;
}

} // namespace kovra::VantriPositionsLoad
