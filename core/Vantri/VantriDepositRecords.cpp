#include "Vantri/VantriDepositRecords.hpp"

#include <algorithm>
#include <array>
#include <mutex>

#include "Base/CancelToken.hpp"
#include "Encoding/JS.hpp"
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

// An entry holds the record whatever its refusals note beside it.
bool holds(const Json& entry, const PortalRequest& record)
{
    const Json* path = entry.find("path");
    const Json* body = entry.find("body");
    return path && path->string() && *path->string() == record.path && body && *body == record.body.value_or(Json());
}

PortalRequest requestOf(const Json& entry)
{
    return {HTTPClient::Method::post, *entry.find("path")->string(), {}, *entry.find("body")};
}

constexpr int64_t firstRetryMs = 60'000; // the portfolio page's load interval
constexpr int64_t longestRetryMs = 6 * 3600'000;

// What the portal's answer to a record means for it: none is a request that failed.
enum class Verdict { taken, later, forGood };

Verdict judge(const std::optional<JsonObject>& answer)
{
    if (!answer) return Verdict::later;
    if (answerOk(*answer)) return Verdict::taken;
    const Json* given = answer->find("status");
    const int status = given && given->isNumber() ? static_cast<int>(given->exactInt64().value_or(0)) : 0;
    const std::string said = TextCase::lower(VantriClient::errorMessage(*answer));
    // The portal holds this deposit's record already.
    if (status == 409 && said.find("already recorded") != std::string::npos) return Verdict::taken;
    if (status == 400 && said.find("pending confirmation") != std::string::npos) return Verdict::later;
    // Any other refusal of the request itself stands however often it is sent; sign-in, time-outs,
    // a conflict with the portal's state (a paused vault), rate limits and the portal's own
    // failures pass.
    static const std::array<int, 6> passing = {401, 403, 408, 409, 425, 429};
    if (status >= 400 && status < 500 && std::find(passing.begin(), passing.end(), status) == passing.end())
        return Verdict::forGood;
    return Verdict::later;
}

int refusalsOf(const Json& entry)
{
    const Json* count = entry.find("refusals");
    const int64_t refusals = count && count->isNumber() ? count->exactInt64().value_or(0) : 0;
    return static_cast<int>(std::clamp<int64_t>(refusals, 0, 1000));
}

// Whether a portfolio round sends it now: never after a refusal for good, else once its wait is over.
bool isDue(const Json& entry, int64_t nowMs)
{
    if (JS::truthy(entry.find("refusedForGood"))) return false;
    const Json* retryAt = entry.find("retryAt");
    return !retryAt || !retryAt->isNumber() || static_cast<double>(nowMs) >= *retryAt->number();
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

// Sends the record and judges the answer. `answer` is what it said, none when the request failed.
Verdict send(VantriClient& client, const PortalRequest& record, std::optional<JsonObject>& answer)
{
    try {
        answer = portalAnswer(client, record);
    } catch (const CancelledError&) {
        throw;
    } catch (const std::exception&) {
    }
    return judge(answer);
}

// Notes a refusal beside the kept record, so rounds after it wait (or stop, for good) across restarts.
void noteRefusal(Store& store, const std::string& wallet, const PortalRequest& record, Verdict verdict, int64_t nowMs)
{
    changeKept(store, wallet, [&](JsonArray& records) {
        for (Json& entry : records) {
            if (!holds(entry, record)) continue;
            const int refusals = refusalsOf(entry) + 1;
            entry.set("refusals", refusals);
            entry.set("retryAt", static_cast<long long>(nowMs + retryDelayMs(refusals)));
            entry.set("refusedForGood", verdict == Verdict::forGood);
            return;
        }
    });
}

} // namespace

std::string keptRecordsKey(const std::string& wallet)
{
    return "vantri_deposit_records:" + TextCase::lower(wallet);
}

int64_t retryDelayMs(int refusals)
{
    int64_t delay = firstRetryMs;
    for (int more = 1; more < refusals && delay < longestRetryMs; ++more) delay *= 2;
    return std::min(delay, longestRetryMs);
}

std::optional<JsonObject> postRecord(VantriClient& client, Store& store, const std::string& wallet,
                                     const PortalRequest& record)
{
    std::optional<JsonObject> answer;
    if (send(client, record, answer) == Verdict::taken) return answer;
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
        auto found = std::find_if(records.begin(), records.end(), [&](const Json& entry) { return holds(entry, record); });
        if (found != records.end()) records.erase(found);
    });
}

void postKeptRecords(VantriClient& client, Store& store, const std::string& wallet, int64_t nowMs, KeptRound round)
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
    // No lock while posting: each answer changes the entry as it stands by then.
    for (const Json& entry : *records) {
        if (round == KeptRound::due && !isDue(entry, nowMs)) continue;
        const PortalRequest request = requestOf(entry);
        std::optional<JsonObject> answer;
        const Verdict verdict = send(client, request, answer);
        if (verdict == Verdict::taken) dropRecord(store, wallet, request);
        else noteRefusal(store, wallet, request, verdict, nowMs);
    }
}

} // namespace kovra::VantriNewPosition
