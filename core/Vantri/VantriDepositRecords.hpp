#pragma once
// The records that tell the portal of a collateral, direct, bridged or router deposit: it learns of them
// from nothing else, so a record that is lost would leave the funds at custody or the treasury
// with nothing credited. A record whose request fails, or whose answer is not "ok", is kept in the
// deposit store for the wallet and posted again until the portal takes it: at the wallet's next
// run, and by the portfolio page after its loads, backing off after each refusal.
//
// How an answer is read: "ok" true takes the record, and so does 409 "… already recorded" (the
// portal holds it). A request that failed, 400 "pending confirmation", 401, 403, 408, any other
// 409, 425, 429 and 5xx are refusals for now; any other 4xx refuses the record itself, for good
// (the portal read it and will not credit it as it stands): the portfolio page stops sending it,
// but it stays kept and goes again at the wallet's next deposit. Each refusal is noted beside the
// record, so the wait survives a restart.
// Blocking; called from the run's worker.
#include <cstdint>
#include <optional>
#include <string>

#include "Encoding/Json.hpp"
#include "Vantri/VantriClient.hpp"
#include "Vantri/VantriDepositRequests.hpp"
#include "Vantri/VantriDepositRun.hpp"

namespace kovra::VantriNewPosition {

// "vantri_deposit_records:<lower-cased wallet>": {"records": [{"path", "body"}, …]}; after a
// refusal an entry also holds "refusals", "retryAt" (ms since 1970) and "refusedForGood", which
// readers that know only "path" and "body" pass over.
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
// Which kept records a round posts: every one (the wallet's deposit run, which the user started),
// or only those due (the portfolio page's rounds): none refused for good, none before its wait ends.
enum class KeptRound { all, due };
// Posts the round's kept records once each; those the portal takes leave the store, a refusal is
// noted beside the record. A store entry that cannot be read is left as it is and nothing is posted
// from it. Never throws but on cancellation.
void postKeptRecords(VantriClient& client, Store& store, const std::string& wallet, int64_t nowMs, KeptRound round);
// The wait after a record's n-th refusal in a row: the page's 60 s load interval, doubled for each
// refusal after the first, at most 6 hours.
int64_t retryDelayMs(int refusals);

} // namespace kovra::VantriNewPosition
