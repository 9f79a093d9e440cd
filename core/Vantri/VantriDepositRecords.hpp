#pragma once
// The records that tell the portal of a collateral, direct, bridged or router deposit: it learns of them
// from nothing else, so a record that is lost would leave the funds at custody or the treasury
// with nothing credited. A record whose request fails, or whose answer is not "ok", is kept in the
// deposit store for the wallet and posted again at the wallet's next run until the portal takes it.
// Blocking; called from the run's worker.
#include <optional>
#include <string>

#include "Encoding/Json.hpp"
#include "Vantri/VantriClient.hpp"
#include "Vantri/VantriDepositRequests.hpp"
#include "Vantri/VantriDepositRun.hpp"

namespace kovra::VantriNewPosition {

// "vantri_deposit_records:<lower-cased wallet>": {"records": [{"path", "body"}, …]}
std::string keptRecordsKey(const std::string& wallet);

// Posts the record; gives the answer, none when the request failed. Never throws but on
// cancellation: the deposit it records has happened either way.
std::optional<JsonObject> postRecord(VantriClient& client, Store& store, const std::string& wallet,
                                     const PortalRequest& record);
// Keeps the record before it is posted (its deposit's hash is known), and lets it go once the
// portal took it: a run interrupted in between leaves it for the next one. Never throw but on
// cancellation.
void keepRecord(Store& store, const std::string& wallet, const PortalRequest& record);
void dropRecord(Store& store, const std::string& wallet, const PortalRequest& record);
// Posts each kept record once; those the portal takes leave the store. A store entry that cannot
// be read is left as it is and nothing is posted from it. Never throws but on cancellation.
void postKeptRecords(VantriClient& client, Store& store, const std::string& wallet);

} // namespace kovra::VantriNewPosition
