/*
 * Lists the positions capital can be taken from, words the withdrawal page, and runs one
 * withdrawal from request to final status. load fetches the positions, which must succeed, then
 * the optional availability and pending records, and the State it returns works out the amount on
 * offer. submit sends the request through createIntent and then polls that one intent, handing
 * each new record to the update callback. When a request ends without a clear answer, the portal's
 * active intent is consulted, so that a matching withdrawal under way is followed instead of
 * requested again.
 */
#include "Vantri/VantriWithdrawCapital.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Base/CancelToken.hpp"
#include "Encoding/Graphemes.hpp"
#include "Encoding/JS.hpp"
#include "Encoding/TextCase.hpp"
#include "Network/HTTPClient.hpp"
#include "Vantri/VantriClient.hpp"
#include "Vantri/VantriError.hpp"
#include "Vantri/VantriPortfolioFigures.hpp"
#include "Vantri/VantriPortfolioLoad.hpp"
#include "Vantri/VantriWithdraw.hpp"
#include "Wallet/WalletTexts.hpp"

namespace kovra::VantriWithdrawCapital {
namespace {

using Method = HTTPClient::Method;

const Json* member(const Json* object, std::string_view key)
{
    return object ? object->find(key) : nullptr;
}

double finiteOr0(double value)
{
    return std::isfinite(value) ? value : 0;
}

bool isNonWithdrawable(const std::string& source)
{
    return source == "capital_safe" || source == "brisel_vault_user_shares" || source == "collateral_positions";
}

bool isOk(const JsonObject& response)
{
    const Json* found = response.find("ok");
    return found && found->boolean() && *found->boolean();
}

const JsonObject* dataObject(const JsonObject& response)
{
    const Json* found = response.find("data");
    return found ? found->object() : nullptr;
}

std::string tokenOf(const Json* intent)
{
    const Json* given = member(intent, "destination_token");
    return JS::truthy(given) ? JS::string(given) : std::string("USDT");
}

// Any status that is final without a delivery: its own sentence, never "processing".
std::optional<std::string> unsettledEnd(const Json* intent)
{
    // The delivered and partial phases end in the default as well, so progressMessage and
    // finalMessage test for them before they ask here.
    switch (VantriWithdraw::phase(intent)) {
    case VantriWithdraw::Phase::failed: return std::string(failedMessage);
    case VantriWithdraw::Phase::review: return std::string(reviewMessage);
    default: return std::nullopt;
    }
}

// A refusal the portal said in so many words (a 4xx answer, a portal error): nothing was created.
struct Refused : Error {
    using Error::Error;
};

Json withdrawalBody(double amount)
{
    return Json::objectOf({{"destination_chain", "bsc"}, {"destination_token", "USDT"}, {"target_amount_usdt", amount}});
}

// A 4xx answer: the portal refused the request and made nothing.
bool isRefusal(const JsonObject& response)
{
    const double code = JS::number(response.find("status"));
    return code >= 400 && code < 500;
}

// The intent a request whose answer went missing may have made. The portal's active intent is
// also the last one when none is under way, so only one still under way for the amount asked can
// be it; an ended one is an earlier withdrawal, never this request's outcome.
std::optional<JsonObject> intentUnderWay(VantriClient& client, const Json& body)
{
    std::optional<JsonObject> active;
    try {
        active = activeIntent(client);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (!active || VantriWithdraw::isTerminal(active->find("status"))) return std::nullopt;
    const Json* amount = active->find("target_amount_usdt");
    // Both sides go through JS::number, so an amount sent back as the text "250" still equals 250.
    // A record that carries no amount field is accepted.
    if (amount && JS::number(amount) != JS::number(body.find("target_amount_usdt"))) return std::nullopt;
    return active;
}

JsonObject createIntent(VantriClient& client, const Json& body)
{
    JsonObject creation = client.portalResponse(Method::post, "withdrawals/fast", {}, body);
    const JsonObject* fastData = dataObject(creation);
    // Read into a bool now because fastData points into `creation`, which the second request
    // overwrites.
    const bool handsOver = fastData && JS::string(fastData->find("fallback")) == "best_outcome";
    if (!isOk(creation) && !isRefusal(creation)) {
        // The fast route failed on the portal's side, perhaps after making the intent: one
        // withdrawal under way is followed, never joined by a second.
        if (auto active = intentUnderWay(client, body)) return *active;
    }
    // The second route is taken after a refusal, after a failure with no matching intent under
    // way, and when a successful fast answer hands over. An exception from the first request skips
    // this and goes straight to submit.
    if (!isOk(creation) || handsOver) creation = client.portalResponse(Method::post, "withdrawals/best-outcome", {}, body);
    if (!isOk(creation)) {
        const Json* e = creation.find("error");
        // The error may be an object with a "message" or the message itself; an empty one gives
        // way to the fallback text.
        const Json* said = JS::logicalOr({e && e->object() ? e->find("message") : e, nullptr});
        const Json fallback("Best Outcome intent failed");
        const std::string message = JS::truthy(said) ? JS::string(said) : JS::string(&fallback);
        // The type decides what submit does next: Refused ends the withdrawal at once, while
        // Failure makes it look for an intent that may exist after all.
        if (isRefusal(creation)) throw Refused(message);
        throw VantriDeposit::Failure(message);
    }
    const JsonObject* data = dataObject(creation);
    JsonObject intent = data ? *data : JsonObject();
    if (!JS::truthy(intent.find("intent_id"))) throw VantriDeposit::Failure("Best Outcome intent did not return an id.");
    return intent;
}

// Rethrows the stored exception to learn its type and picks the sentence that submit puts after
// "Withdrawal error: ".
std::string failureText(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const Refused& refused) {
        return refused.what();
    } catch (const VantriDeposit::Failure& own) {
        return own.message();
    } catch (const VantriError& portal) {
        return portal.message();
    } catch (...) {
        return "Unknown";
    }
}

// Tells submit whether to look for an intent after a failure. A refusal or a portal error means
// that nothing was made; anything else, such as an answer without an id, leaves it open and gives
// true.
bool mayHaveCreated(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const Refused&) {
        return false;
    } catch (const VantriError&) {
        return false;
    } catch (...) {
        return true;
    }
}

} // namespace

Json Position::json() const
{
    return Json::objectOf({{"deployed", deployed}, {"id", id}, {"network", network}, {"source", source}});
}

double State::available() const
{
    // The qualified name is needed: inside State, a plain `available` finds this member, which
    // takes no arguments.
    return VantriWithdrawCapital::available(positions, availability);
}

bool State::hasPending() const
{
    return pending && JS::truthy(pending->find("has_pending"));
}

Position normalize(const Json& row)
{
    const Json empty("");
    Position out;
    // Current values come before the amounts once paid in, and coalesce stops at the first field
    // that is not null, even at 0. A row with current_value 0 and invested 500 is therefore worth
    // 0 and is dropped by withdrawable.
    out.deployed = finiteOr0(JS::number(JS::coalesce({row.find("current_value"), row.find("current_value_usdt"),
                                                      row.find("current_value_usd"), row.find("deployed"), row.find("value"),
                                                      row.find("exposure_usd"), row.find("invested"),
                                                      row.find("deposit_amount_usd"), row.find("deposit_amount_usdt")})));
    out.id = JS::string(JS::coalesce({row.find("id"), row.find("position_id"), &empty}));
    // Here an empty text also counts as missing, so a row with network "" takes its chain.
    // Lower-casing the source below is what lets isNonWithdrawable compare exactly.
    out.network = TextCase::lower(JS::string(JS::logicalOr({row.find("network"), row.find("chain"), &empty})));
    out.source = TextCase::lower(JS::string(JS::logicalOr({row.find("source"), &empty})));
    return out;
}

std::vector<Position> withdrawable(const JsonArray& rows)
{
    std::vector<Position> out;
    for (const Json& row : rows) {
        Position position = normalize(row);
        if (position.deployed > 0.00001 && !isNonWithdrawable(position.source)) out.push_back(std::move(position));
    }
    return out;
}

double available(const std::vector<Position>& positions, const std::optional<JsonObject>& availability)
{
    double sum = 0;
    for (const Position& position : positions) sum += finiteOr0(position.deployed);
    const Json record = availability ? Json(*availability) : Json();
    const Json* data = availability ? &record : nullptr;
    std::string_view key = "withdrawable_total_usdt";
    // With merging enabled and positions worth 100, an unpaid 20 gives 120. Without positions, the
    // same 20 selects the portal's total that includes the booster. With merging off or no finite
    // unpaid figure, the result is the 100, or the plain total when there are no positions.
    const double unpaid = JS::number(member(data, "booster_unpaid_usdt"));
    if (JS::truthy(member(data, "booster_merge_enabled")) && std::isfinite(unpaid)) {
        if (sum > 0) return finiteOr0(sum + unpaid);
        if (unpaid > 0) key = "withdrawable_total_with_booster_usdt";
    } else if (sum > 0) {
        return finiteOr0(sum);
    }
    return finiteOr0(JS::number(member(data, key)));
}

std::optional<Position> largest(const std::vector<Position>& positions)
{
    if (positions.empty()) return std::nullopt;
    const Position* best = &positions.front();
    // The strict comparison keeps the earlier position when two are equally large.
    for (const Position& position : positions)
        if (position.deployed > best->deployed) best = &position;
    return *best;
}

std::string presetAmount(double available, Preset preset)
{
    const double value = preset.kind == Preset::Kind::max ? available : available * preset.percent / 100;
    // Rounds down to whole cents so that a preset does not ask for more than there is: 25 percent
    // of 123.45 is 30.8625 and gives 30.86. The small addend makes up for binary fractions: 0.29 *
    // 100 comes out just under 29 and would otherwise be floored to 28.
    const double cents = std::floor(finiteOr0(value) * 100 + 0.000000001) / 100;
    return WalletTokens::fixed(finiteOr0(cents), 2);
}

std::string coolOffLabel(double amount)
{
    // The limit itself belongs to the longer period: 999.99 gives "48-hour" and 1000 gives
    // "7-day".
    return amount >= 1000 ? "7-day" : "48-hour";
}

std::string confirmMessage(double amount)
{
    return "Withdraw $" + VantriPortfolio::withSeparators(finiteOr0(amount), 2) +
           " USDT to your BSC wallet?\n\nSourced from your top positions across all chains. "
           "Funds are released to your BSC wallet after a " +
           coolOffLabel(amount) + " cool-off period.";
}

std::string status(const Json* intent)
{
    return intent ? VantriWithdraw::statusText(intent->find("status")) : std::string();
}

std::string progressMessage(const Json* intent)
{
    const std::string now = status(intent);
    if (now == "settled") {
        const double amount = finiteOr0(JS::number(JS::logicalOr({member(intent, "final_payout_usdt"), member(intent, "actual_payout_usdt")})));
        const Json* hash = member(intent, "final_payout_tx_hash");
        const std::string trimmed(Graphemes::trimWhitespace(JS::truthy(hash) ? JS::string(hash) : std::string()));
        // While the withdrawal is being followed, delivery is announced only with both an amount
        // and a payout hash; a settled record lacking either still reads as processing.
        // finalMessage needs no hash.
        if (amount > 0 && !trimmed.empty())
            return "Delivered $" + VantriPortfolio::withSeparators(amount, 2) + " " + tokenOf(intent) + ".";
        return std::string(processingMessage);
    }
    if (now == "partial_settled") return std::string(partialMessage);
    return unsettledEnd(intent).value_or(std::string(processingMessage));
}

std::string finalMessage(const Json* intent)
{
    const std::string now = status(intent);
    if (now == "settled") {
        // A payout of 0 is falsy, so it gives way to the expected amount, and if that is missing
        // too the sentence names no figure.
        const Json* value = JS::logicalOr({member(intent, "actual_payout_usdt"), member(intent, "expected_payout_usdt")});
        if (!JS::truthy(value)) return "Withdrawal complete.";
        return "Withdrawal complete — delivered $" + VantriPortfolio::withSeparators(finiteOr0(JS::number(value)), 2) + " " +
               tokenOf(intent) + ".";
    }
    if (now == "partial_settled") return std::string(partialMessage);
    return unsettledEnd(intent).value_or(std::string(processingMessage));
}

std::optional<std::string> explorerTxLink(const Json* chain, const Json* hash)
{
    if (!JS::truthy(hash)) return std::nullopt;
    const std::string key = JS::truthy(chain) ? TextCase::lower(JS::string(chain)) : std::string();
    if (key == "polygon") return std::nullopt; // the five chains of this page's table
    auto base = VantriWithdraw::explorerBase(key);
    if (!base) return std::nullopt;
    std::string text = JS::string(hash);
    // isTxHash accepts a hash with or without the prefix, so it is added first to give every link
    // the same form. The chain must match a configured base exactly; there is no fallback to bsc
    // as in VantriWithdraw::explorerURL.
    if (text.substr(0, 2) != "0x") text = "0x" + text;
    if (!VantriWithdraw::isTxHash(text)) return std::nullopt;
    std::string link = *base + "/tx/" + text;
    if (!WalletTokens::isWebLink(link)) return std::nullopt;
    return link;
}

std::string fmtCooldown(double seconds)
{
    // NaN and negative values become 0, and the cap below keeps the cast to int64_t in range even
    // for infinity. 59.9 gives "59s", 125 gives "2m 5s" and 3725 gives "1h 2m", the seconds being
    // dropped from an hour on.
    if (!(seconds > 0)) seconds = 0;
    const double whole = std::floor(std::min(seconds, 9.0e18));
    const auto s = static_cast<int64_t>(whole);
    if (s < 60) return std::to_string(s) + "s";
    if (s < 3600) return std::to_string(s / 60) + "m " + std::to_string(s % 60) + "s";
    return std::to_string(s / 3600) + "h " + std::to_string((s % 3600) / 60) + "m";
}

// Drops grouping commas, signs and letters, so "$1,234.50" becomes "1234.50" and "-5" becomes "5".
// Several dots are kept, so the result need not be a valid number.
std::string sanitize(std::string_view text)
{
    std::string out;
    for (char c : text)
        if ((c >= '0' && c <= '9') || c == '.') out.push_back(c);
    return out;
}

std::string ctaLabel(double amount, bool overBalance, bool submitting, bool paused)
{
    // The order sets the priority: a pause hides every other state, and the amount is looked at
    // last.
    if (paused) return "Withdrawals paused";
    if (submitting) return "Submitting…";
    if (overBalance) return "Amount exceeds balance";
    if (!(amount > 0)) return "Enter an amount";
    return "Request Withdrawal · $" + VantriPortfolio::withSeparators(finiteOr0(amount), 2);
}

State load(VantriClient& client)
{
    JsonObject positions;
    try {
        positions = client.portalResponse(Method::get, "positions", {{"status", "active"}, {"page", "1"}, {"per_page", "50"}});
    } catch (const CancelledError&) {
        // Must stand before the std::exception handler, so that a cancelled load ends as cancelled
        // and is not reported as a network error.
        throw;
    } catch (const std::exception&) {
        throw LoadError(std::string(networkErrorText));
    }
    if (!isOk(positions)) throw LoadError(std::string(positionsFailedText));
    State state;
    const Json answer(positions);
    state.positions = withdrawable(VantriPortfolio::list(&answer));

    auto objectData = [&](std::string_view path, const HTTPQuery& query) -> std::optional<JsonObject> {
        try {
            JsonObject response = client.portalResponse(Method::get, path, query);
            if (const JsonObject* data = isOk(response) ? dataObject(response) : nullptr) return *data;
        } catch (const CancelledError&) {
            throw;
        } catch (const std::exception&) {
            // The page does without it.
        }
        return std::nullopt;
    };
    state.availability = objectData("withdrawals/availability", {});
    // Asked for only now because the request needs the id of the largest position; with no
    // position or an empty id, pending stays unset and hasPending gives false.
    if (auto top = largest(state.positions); top && !top->id.empty())
        state.pending = objectData("withdrawals/pending", {{"position_id", top->id}});
    return state;
}

std::optional<JsonObject> activeIntent(VantriClient& client)
{
    JsonObject response = client.portalResponse(Method::get, "withdrawals/best-outcome/active");
    const JsonObject* data = isOk(response) ? dataObject(response) : nullptr;
    if (!data) return std::nullopt;
    const Json* intent = data->find("intent");
    if (!intent || !intent->object()) return std::nullopt;
    return *intent->object();
}

// The returned function keeps a reference to `clock`, so the clock must outlive it. A cancelled
// sleep simply returns early, and submit then checks the token itself.
Sleep sleepOn(const Clock& clock)
{
    return [&clock](std::chrono::seconds seconds) {
        try {
            clock.sleepFor(seconds);
        } catch (const CancelledError&) {
            // The caller looks at the token.
        }
    };
}

JsonObject submit(VantriClient& client, double amount, const Sleep& sleep, const Update& update)
{
    JsonObject current;
    const Json body = withdrawalBody(amount);
    try {
        current = createIntent(client, body);
    } catch (const CancelledError&) {
        throw VantriDeposit::Failure("Withdrawal error: Unknown");
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        std::optional<JsonObject> found;
        // The portal may have made the intent although its answer never came: follow that one.
        if (mayHaveCreated(failure)) found = intentUnderWay(client, body);
        if (!found) throw VantriDeposit::Failure("Withdrawal error: " + failureText(failure));
        current = std::move(*found);
    }
    // The caller sees the intent before the first wait, whether it was just created or found under
    // way.
    update(current);
    const std::string id = VantriClient::segment(JS::string(current.find("intent_id")));
    for (int attempt = 1; attempt <= pollLimit; ++attempt) {
        // Each attempt waits first, then checks for cancellation, then asks. Once the intent
        // exists, cancelling is no error: the last known record is returned.
        sleep(std::chrono::seconds(VantriWithdraw::pollIntervalSeconds));
        if (CancelToken::current().isCancelled()) return current;
        try {
            JsonObject response = client.portalResponse(Method::get, "withdrawals/best-outcome/" + id);
            const JsonObject* data = isOk(response) ? dataObject(response) : nullptr;
            // An answer without usable data uses up an attempt but leaves the last good record in
            // place.
            if (!data) continue;
            current = *data;
            update(current);
            if (VantriWithdraw::isTerminal(current.find("status"))) return current;
        } catch (const CancelledError&) {
            return current;
        } catch (const std::exception&) {
            // The attempt counts; the next one may answer.
        }
    }
    // Reached when pollLimit attempts have passed without a final status. The record may still be
    // under way, so the caller has to read its status; finalMessage gives the processing text for
    // it.
    return current;
}

} // namespace kovra::VantriWithdrawCapital
