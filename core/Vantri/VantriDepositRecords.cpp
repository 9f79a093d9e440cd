#include "Vantri/VantriDepositRecords.hpp"

#include <algorithm>
#include <array>
#include <mutex>

#include "Base/CancelToken.hpp"
#include "Encoding/TextCase.hpp"
#include "Vantri/VantriNewPositionPortal.hpp"

namespace kovra::VantriNewPosition {

namespace {

// The only requests kept: nothing else is ever posted from the store.
bool isRecordPath(const std::string& path)
{
    static const std::array<std::string, 5> paths = {VantriDepositRequests::collateralRecord(Json()).path,
                                                     VantriDepositRequests::directRecord(Json()).path,
                                                     VantriDepositRequests::bridgeOrderRecord(Json()).path,
                                                     VantriDepositRequests::briselDepositRecord(Json()).path,
                                                     VantriDepositRequests::createDeposit(Json()).path};
    return std::find(paths.begin(), paths.end(), path) != paths.end();
}

// The kept records; none when the entry cannot be read (it is then never overwritten).
std::optional<JsonArray> kept(const Store& store, const std::string& wallet)
{
    auto text = store.string(keptRecordsKey(wallet));
    if (!text) return JsonArray{};
    try {
        const Json entry = Json::parse(*text);
        const Json* records = entry.find("records");
        if (!records || !records->isArray()) return std::nullopt;
        for (const Json& record : *records->array()) {
            const Json* path = record.find("path");
            if (!path || !path->string() || !isRecordPath(*path->string()) || !record.find("body")) return std::nullopt;
        }
        return *records->array();
    } catch (const JsonError&) {
        return std::nullopt;
    }
}

void keep(Store& store, const std::string& wallet, const JsonArray& records)
{
    if (records.empty()) return store.remove(keptRecordsKey(wallet));
    store.setString(keptRecordsKey(wallet), Json::objectOf({{"records", Json(records)}}).dump());
}

Json entryOf(const PortalRequest& record)
{
    return Json::objectOf({{"path", record.path}, {"body", record.body.value_or(Json())}});
}

// A run and the portfolio page may post and keep records at the same time: each change reads and
// writes the entry under this lock, so neither writes back a copy that misses the other's change.
std::mutex keptLock;

// Changes the kept records; a store that cannot be read or written loses only the retry.
template <typename Change>
void changeKept(Store& store, const std::string& wallet, Change change)
{
    std::lock_guard lock(keptLock);
    try {
        if (auto records = kept(store, wallet)) {
            change(*records);
            keep(store, wallet, *records);
        }
    } catch (const CancelledError&) {
        throw;
    } catch (const std::exception&) {
    }
}

// Sends the record; true when the portal took it. `answer` is what it said, none when the request failed.
bool taken(VantriClient& client, const PortalRequest& record, std::optional<JsonObject>& answer)
{
    try {
        answer = portalAnswer(client, record);
    } catch (const CancelledError&) {
        throw;
    } catch (const std::exception&) {
        return false;
    }
    return answerOk(*answer);
}

} // namespace

std::string keptRecordsKey(const std::string& wallet)
{
    return "vantri_deposit_records:" + TextCase::lower(wallet);
}

std::optional<JsonObject> postRecord(VantriClient& client, Store& store, const std::string& wallet,
                                     const PortalRequest& record)
{
    std::optional<JsonObject> answer;
    if (taken(client, record, answer)) return answer;
    keepRecord(store, wallet, record);
    return answer;
}

void keepRecord(Store& store, const std::string& wallet, const PortalRequest& record)
{
    changeKept(store, wallet, [&](JsonArray& records) { records.push_back(entryOf(record)); });
}

void dropRecord(Store& store, const std::string& wallet, const PortalRequest& record)
{
    changeKept(store, wallet, [&](JsonArray& records) {
        const Json entry = entryOf(record);
        auto found = std::find(records.begin(), records.end(), entry);
        if (found != records.end()) records.erase(found);
    });
}

void postKeptRecords(VantriClient& client, Store& store, const std::string& wallet)
{
    std::optional<JsonArray> records;
    try {
        std::lock_guard lock(keptLock);
        records = kept(store, wallet);
    } catch (const CancelledError&) {
        throw;
    } catch (const std::exception&) {
        return;
    }
    if (!records) return;
    // No lock while posting: each one taken leaves the entry as it stands by then.
    for (const Json& record : *records) {
        const PortalRequest request{HTTPClient::Method::post, *record.find("path")->string(), {}, *record.find("body")};
        std::optional<JsonObject> answer;
        if (taken(client, request, answer)) dropRecord(store, wallet, request);
    }
}

} // namespace kovra::VantriNewPosition
