#include "Vantri/VantriPortfolioLoad.hpp"

#include <cmath>
#include <functional>
#include <tuple>

#include "Base/CancelToken.hpp"
#include "Encoding/JS.hpp"
#include "Network/TaskKit.hpp"
#include "Vantri/VantriClient.hpp"
#include "Vantri/VantriEnv.hpp"

namespace kovra::VantriPortfolio {

namespace {

using Method = HTTPClient::Method;
using Answer = std::optional<JsonObject>;

constexpr std::string_view kHoldingKeys[] = {"total_deposited_usd", "deposited_usd", "principal_usd", "current_value_usd",
                                             "total_value_usd",     "value_usd",     "returns_usd",   "return_usd",
                                             "pnl_usd",             "returns_pct",   "return_pct",    "pnl_pct"};
constexpr std::string_view kDeposited[] = {"total_deposited_usd", "deposited_usd", "principal_usd", "cost_basis_usd"};
constexpr std::string_view kCurrentValue[] = {"current_value_usd", "total_value_usd", "value_usd", "holdings_usd"};
constexpr std::string_view kReturnsUsd[] = {"returns_usd", "return_usd", "pnl_usd"};
constexpr std::string_view kReturnsPct[] = {"returns_pct", "return_pct", "pnl_pct"};
constexpr std::string_view kActualApr[] = {"actual_apr_pct"};
constexpr std::string_view kAgeDays[] = {"age_days"};
constexpr std::string_view kBoosterApr[] = {"booster_apr_pct"};
constexpr std::string_view kBoosterUsd[] = {"booster_usd"};

// The five requests of a snapshot, in the order their answers are judged. Only the first two are
// needed: without them there is no portfolio to show.
struct Request {
    std::string_view path;
    bool needed;
    bool withFeeSource;
    HTTPQuery query;
};

const std::vector<Request>& requests()
{
    static const std::vector<Request> table = {
        {"portfolio/summary", true, true, {}},
        {"positions", true, false, {{"status", "active"}, {"page", "1"}, {"per_page", "50"}}},
        {"withdraw/requests", false, false, {{"status", "pending"}}},
        {"reposition/requests", false, false, {}},
        {"brisel/holdings", false, false, {}},
    };
    return table;
}
enum Slot { kSummary, kPositions, kWithdrawals, kReposition, kHoldings };

const Json* member(const Json* value, std::string_view key) { return value ? value->find(key) : nullptr; }

bool isOk(const Json* answer)
{
    const Json* ok = member(answer, "ok");
    return ok && ok->isBool() && *ok->boolean();
}

JsonArray rowsOf(const Json* list)
{
    JsonArray out;
    if (!list || !list->isArray()) return out;
    for (const Json& element : *list->array())
        if (element.isObject()) out.push_back(element);
    return out;
}

// One GET of the portal, made for `wallet` on whichever thread runs it.
JsonObject get(VantriClient& client, const std::optional<std::string>& wallet, std::string_view path, const HTTPQuery& query)
{
    if (!wallet) return client.portalResponse(Method::get, path, query);
    return client.forWallet(*wallet)->portalResponse(Method::get, path, query);
}

Json summaryOf(const Json& answer)
{
    const Json* data = answer.find("data");
    if (JS::isNullish(data)) return answer;
    return data->isObject() ? *data : Json::emptyObject();
}

// A summary answer that carries a summary: its "data" object, or, from a portal that does not wrap
// it, members of its own beside "ok", "status" and a null "data". A success whose body could not be
// read (garbled, a list, empty, "data" of another type or none) is no portfolio of zeros.
bool carriesSummary(const Json& answer)
{
    const Json* data = answer.find("data");
    if (!JS::isNullish(data)) return data->isObject();
    const JsonObject* members = answer.object();
    if (!members) return false;
    for (const JsonMember& member : *members)
        if (member.key != "ok" && member.key != "status" && member.key != "data") return true;
    return false;
}

// A positions answer that carries a list: "data" as a list, or its "positions" or "items" list.
// Anything else (a failure, a garbled success) is no list of zero positions: the figures would be
// computed from the summary alone and shown as the portfolio.
bool carriesList(const Json* answer)
{
    if (!isOk(answer)) return false;
    const Json* data = answer->find("data");
    if (data && data->isArray()) return true;
    if (!data || !data->isObject()) return false;
    const Json* rows = JS::logicalOr({data->find("positions"), data->find("items")});
    return rows && rows->isArray();
}

// The answers below are none when their request threw.
JsonArray pendingRequestsOf(const Json* answer)
{
    const Json* data = member(answer, "data");
    if (!isOk(answer) || !data || !data->isObject()) return {};
    return rowsOf(data->find("requests"));
}

double bufferOf(const Json* answer)
{
    if (!answer) return 0;
    const Json* data = answer->find("data");
    const Json* body = JS::truthy(data) ? data : answer; // a "data" that is no row has no buffer
    return JS::finite(member(body, "buffer_usd"));
}

Details detailsOf(const Json* answer)
{
    Details details;
    const Json* data = member(answer, "data");
    const Json* items = isOk(answer) && data && data->isObject() ? data->find("items") : nullptr;
    if (!items || !items->isArray()) return details;
    for (const Json& item : *items->array()) {
        if (!item.isObject()) continue;
        const Json* id = item.find("id");
        if (!JS::isNullish(id)) details.insert_or_assign(JS::string(id), item);
    }
    return details;
}

std::string joined(const std::vector<std::string>& ids)
{
    std::string out;
    for (const std::string& id : ids) {
        if (!out.empty()) out += ',';
        out += id;
    }
    return out;
}

} // namespace

LoadError::LoadError(Kind kind)
    : Error(kind == summary     ? "Failed to load portfolio summary."
            : kind == positions ? "Failed to load portfolio positions."
                                : "Network error loading portfolio."),
      kind_(kind)
{
}

bool briselPreviewFallbackEnabled()
{
    return VantriEnv::previewsForMissingEndpoints();
}

const Json& previewHoldings()
{
    static const Json holding = Json::parse(
        R"({"current_value_usd":4478.62,"returns_pct":6.63,"returns_usd":278.62,"total_deposited_usd":4200})");
    return holding;
}

Snapshot load(VantriClient& client, bool live, double now)
{
    const std::string feeSource = live ? "recompute" : "cache";
    const std::optional<std::string> wallet = client.boundWallet();
    std::vector<std::function<Answer()>> tasks;
    for (const Request& request : requests()) {
        tasks.push_back([&client, &wallet, &request, &feeSource]() -> Answer {
            HTTPQuery query = request.query;
            if (request.withFeeSource) query["live_fee_source"] = feeSource;
            if (request.needed) return get(client, wallet, request.path, query);
            try {
                return get(client, wallet, request.path, query);
            } catch (const std::exception&) {
                return std::nullopt; // an extra the page can do without
            }
        });
    }
    std::vector<Answer> answered;
    try {
        answered = TaskKit::runParallel(tasks);
    } catch (const std::exception&) {
        CancelToken::current().throwIfCancelled();
        throw LoadError(LoadError::network);
    }
    CancelToken::current().throwIfCancelled();
    std::vector<std::optional<Json>> answers;
    for (Answer& answer : answered) answers.push_back(answer ? std::optional<Json>(std::move(*answer)) : std::nullopt);
    auto answer = [&](Slot slot) { return answers[slot] ? &*answers[slot] : nullptr; };

    if (!isOk(answer(kSummary)) || !carriesSummary(*answer(kSummary))) throw LoadError(LoadError::summary);
    if (!carriesList(answer(kPositions))) throw LoadError(LoadError::positions);
    Snapshot snapshot;
    snapshot.summary = summaryOf(*answer(kSummary));
    // A holdings request that got no answer at all (no network) says nothing about the endpoint:
    // never the demo holding as if it were the user's, and no empty holding either.
    if (answer(kHoldings)) std::tie(snapshot.briselSummary, snapshot.briselPreview) = resolveBriselHoldings(answer(kHoldings));
    snapshot.briselFailed = holdingsFailed(answer(kHoldings));

    const JsonArray records = list(answer(kPositions));
    std::optional<Json> detailAnswer;
    if (std::vector<std::string> ids = detailIds(records); !ids.empty()) {
        try {
            detailAnswer = Json(get(client, wallet, "positions/details", {{"ids", joined(ids)}, {"live_fee_source", feeSource}}));
        } catch (const std::exception&) {
            CancelToken::current().throwIfCancelled();
        }
    }
    snapshot.pendingRequests = pendingRequestsOf(answer(kWithdrawals));
    snapshot.repositionBufferUsd = bufferOf(answer(kReposition));
    snapshot.positions = positions(&snapshot.summary, records, detailsOf(detailAnswer ? &*detailAnswer : nullptr), now);
    return snapshot;
}

JsonArray list(const Json* answer)
{
    if (!answer || answer->size() == 0 || !isOk(answer)) return {};
    const Json* data = answer->find("data");
    if (data && data->isArray()) return rowsOf(data);
    if (data && data->isObject()) return rowsOf(JS::logicalOr({data->find("positions"), data->find("items")}));
    return {};
}

const Json* payload(const Json* value)
{
    if (JS::isNullish(value)) return nullptr;
    if (value->isObject()) {
        if (const Json* data = value->find("data")) return data;
    }
    return value;
}

bool hasHoldingsContract(const Json* value)
{
    const Json* data = payload(value);
    if (!data || !data->isObject()) return false;
    for (std::string_view key : kHoldingKeys)
        if (data->find(key)) return true;
    return false;
}

BriselSummary normalizeBriselHoldings(const Json* value)
{
    const Json* data = payload(value);
    if (data && !data->isObject()) data = nullptr;
    BriselSummary out;
    out.totalDepositedUsd = firstNumber(data, kDeposited, 0);
    out.currentValueUsd = firstNumber(data, kCurrentValue, out.totalDepositedUsd);
    out.returnsUsd = firstNumber(data, kReturnsUsd, out.currentValueUsd - out.totalDepositedUsd);
    out.returnsPct = firstNumber(data, kReturnsPct,
                                 out.totalDepositedUsd > 0 ? out.returnsUsd / out.totalDepositedUsd * 100 : 0);
    out.actualAprPct = firstNumber(data, kActualApr, 0);
    out.ageDays = firstNumber(data, kAgeDays, 0);
    out.boosterAprPct = firstNumber(data, kBoosterApr, 0);
    out.boosterUsd = firstNumber(data, kBoosterUsd, 0);
    return out;
}

bool contractMissing(const Json* value)
{
    // Only the portal's own word that it does not serve the endpoint: an answer that cannot be
    // read, or none at all, says nothing about it.
    if (!value || !value->isObject()) return false;
    const double status = JS::number(value->find("status"));
    return status == 404 || status == 405 || status == 501;
}

bool holdingsFailed(const Json* value)
{
    if (!value) return true;
    if (hasHoldingsContract(value) || contractMissing(value)) return false;
    const Json* data = value->find("data");
    return !isOk(value) || !data || !(data->isNull() || data->isObject());
}

std::pair<BriselSummary, bool> resolveBriselHoldings(const Json* value, bool previewAllowed)
{
    if (hasHoldingsContract(value)) return {normalizeBriselHoldings(value), false};
    if (previewAllowed && contractMissing(value)) return {normalizeBriselHoldings(&previewHoldings()), true};
    return {BriselSummary::empty, false};
}

} // namespace kovra::VantriPortfolio
