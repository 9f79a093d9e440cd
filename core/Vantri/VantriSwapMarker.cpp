/*
 * Decides whether an interrupted deposit can continue, and keeps the stored record that makes this
 * possible. The check loads the marker, settles a swap whose delivery was not yet measured,
 * subtracts the labels already deposited, and compares the rest with the wallet's balance. Its
 * outcome is a resume, nothing, or an exception that stops the run. Labels link the parts: the
 * planned allocations, the completed list and the deposit updates must use the same text, or a
 * deposit already made would be offered again.
 */
#include "Vantri/VantriSwapMarker.hpp"

#include <cmath>

#include "Base/CancelToken.hpp"
#include "Encoding/JS.hpp"
#include "Encoding/Units.hpp"
#include "Vantri/VantriChainWaits.hpp"
#include "Vantri/VantriDepositRun.hpp"
#include "Vantri/VantriNewPositionEncoding.hpp"
#include "Vantri/VantriNewPositionRoute.hpp"

namespace kovra::VantriNewPosition {

namespace {

constexpr double swapWait = 120;

const std::string& chainOf(const Run& run)
{
    return run.input.asset.network.id;
}

// An amount that does not convert to an integer counts as zero units.
BigUInt unitsOf(const Json* amount, int decimals)
{
    const Json places(decimals);
    return BigUInt::jsInteger(toRawAmount(amount, &places)).value_or(BigUInt());
}

// Labels go through the same text conversion as the allocation labels they are compared with. A
// missing or non-array list means that nothing is completed.
std::set<std::string> completedOf(const JsonObject& marker)
{
    std::set<std::string> labels;
    if (const Json* list = marker.find("completed"); list && list->isArray())
        for (const Json& label : *list->array()) labels.insert(JS::string(label));
    return labels;
}

// The marker of a swap whose delivery was not yet measured, once it has delivered: its allocations
// split over the rise of the balance. None when the swap reverted, was dropped or delivered nothing.
std::optional<JsonObject> settleSwap(Run& run, const JsonObject& marker)
{
    const Json* hash = marker.find("swapTx");
    const auto before = BigUInt::jsInteger(JS::string(marker.find("swapBefore")));
    // Both the hash and the earlier balance are needed to measure the delivery. Throwing here
    // leaves the marker in place and stops the run before another swap can start.
    if (!isTxHash(hash) || !before)
        throw Failure("The record of the last token swap could not be read, so nothing was sent.");
    const std::string swap = *hash->string();
    // Reports whether the network knows the swap. A failed call becomes StillPending instead of
    // false, because false from both queries would be read as a dropped swap and lead to the
    // marker's removal.
    auto ask = [&](std::string_view method) {
        try {
            const Json answer = run.wallet.send(method, {Json(swap)});
            return JS::truthy(&answer);
        } catch (const CancelledError&) {
            throw;
        } catch (const std::exception&) {
            throw StillPending("The network could not be asked about the last token swap.", swap);
        }
    };
    // A mined transaction has a receipt, while a waiting one can be found only by its hash, so
    // both must come back empty before the swap counts as dropped.
    if (!ask("eth_getTransactionReceipt") && !ask("eth_getTransactionByHash")) return std::nullopt; // dropped
    run.set("broadcast", "Waiting for your earlier token swap to confirm…", swap);
    try {
        waitForSwap(run.wallet, swap, run.waits, swapWait);
    } catch (const StillPending&) {
        throw;
    } catch (const Failure&) {
        return std::nullopt; // reverted: nothing arrived
    }
    const std::string token = JS::string(marker.find("canonicalToken"));
    const BigUInt after = readTokenBalance(run.wallet, run.owner, token);
    // Requiring a rise also keeps the unsigned subtraction below valid. With 100 units before and
    // 350 after, 250 are split over the allocations; with 100 after, there is nothing to resume.
    if (!(*before < after)) return std::nullopt;
    const int decimals = markerDecimals(marker.find("canonicalDecimals"));
    const Json* allocations = marker.find("allocations");
    // The fresh marker has no "swapTx", so the next check uses these amounts as they stand and
    // does not measure the delivery again.
    JsonObject settled = newMarker(run, splitReceived(*allocations->array(), after - *before, decimals), token,
                                   JS::string(marker.find("canonicalSymbol")), decimals);
    saveMarker(*run.env.store, run.owner, chainOf(run), settled);
    return settled;
}

} // namespace

int markerDecimals(const Json* decimals)
{
    static const Json six(6);
    const double places = std::floor(JS::number(JS::logicalOr({decimals, &six})));
    // The range is checked before the cast, since converting NaN or an oversized double to int is
    // undefined. So 18.7 gives 18, while 78 and NaN give 6.
    return std::isfinite(places) && places >= 0 && places <= 77 ? static_cast<int>(places) : 6;
}

std::optional<Resume> resumeCheck(Run& run)
{
    std::optional<JsonObject> marker = loadMarker(*run.env.store, run.owner, chainOf(run));
    // A marker that cannot be read is never taken for none: it may stand for funds already swapped.
    if (!marker && run.env.store->string(pendingSwapKey(run.owner, chainOf(run))))
        throw Failure("The record of an earlier deposit on this network could not be read, so nothing was sent.");
    if (!marker) return std::nullopt;
    if (marker->find("swapTx")) marker = settleSwap(run, *marker);
    // Every outcome that finds the marker unusable without throwing ends here, so that the next
    // run does not meet it again.
    auto drop = [&]() -> std::optional<Resume> {
        removeMarker(run);
        return std::nullopt;
    };
    if (!marker) return drop();

    Resume resume;
    resume.token = JS::string(marker->find("canonicalToken"));
    const Json* symbol = marker->find("canonicalSymbol");
    resume.symbol = JS::truthy(symbol) ? JS::string(symbol) : run.input.asset.symbol;
    resume.decimals = markerDecimals(marker->find("canonicalDecimals"));
    resume.swapped = !JS::truthy(marker->find("direct"));
    resume.completed = completedOf(*marker);
    for (const Json& allocation : *marker->find("allocations")->array()) {
        if (!allocation.isObject()) continue;
        resume.allocations.push_back(allocation);
        const std::string label = JS::string(allocation.find("label"));
        // A completed allocation stays in resume.allocations but adds nothing to what is left.
        // With A at 40 units completed and B at 60 open, remaining holds only B and needed is 60.
        if (resume.completed.contains(label)) continue;
        const BigUInt units = unitsOf(allocation.find("amount"), resume.decimals);
        resume.remaining.emplace_back(label, units);
        resume.needed = resume.needed + units;
    }
    BigUInt balance;
    try {
        balance = readTokenBalance(run.wallet, run.owner, resume.token);
    } catch (const CancelledError&) {
        throw;
    } catch (const std::exception&) {
        return drop();
    }
    // A balance equal to the need is enough: with 60 needed, 60 resumes and 59 drops the marker.
    // Zero needed means no units are left to deposit.
    if (resume.needed.isZero() || balance < resume.needed) return drop();
    return resume;
}

std::string resumeQuestion(const Run& run, const Resume& resume)
{
    std::string text = "Resume your earlier deposit on " + run.input.asset.network.name + "?\n";
    // Units are turned back into token amounts with the decimals that produced them, so the user
    // sees the sums the resume is based on.
    for (const auto& [label, units] : resume.remaining)
        text += "\n" + label + ": " + Units::format(units.description(), resume.decimals) + " " + resume.symbol;
    text += "\n\nThese amounts are left from that deposit and are already in your wallet as " + resume.symbol +
            "; the amount and plan you just chose are not used. Your desktop wallet will sign and send the remaining "
            "deposits.";
    return text;
}

JsonObject newMarker(const Run& run, const JsonArray& allocations, const std::string& token, const std::string& symbol,
                     int decimals)
{
    // The object is copied out of the temporary Json before that is destroyed. Members special to
    // a swap or a direct path are not set here.
    return *Json::objectOf({{"allocations", Json(allocations)},
                            {"canonicalDecimals", decimals},
                            {"canonicalSymbol", symbol},
                            {"canonicalToken", token},
                            {"chain", chainOf(run)},
                            {"completed", Json(JsonArray{})},
                            {"ts", run.env.clock->nowMilliseconds()},
                            {"v", 1}})
                .object();
}

namespace {

// Adds the label to "completed", or takes it out; a direct path's marker that is left naming
// nothing goes, since it stands only for deposits already made.
void changeCompleted(Run& run, const std::string& label, bool deposited)
{
    std::optional<JsonObject> marker;
    try {
        marker = loadMarker(*run.env.store, run.owner, chainOf(run));
    } catch (const std::exception&) {
    }
    if (!marker) return;
    // The list is rebuilt in its stored order without duplicates. From A, A, B, marking C gives A,
    // B, C, and unmarking A gives B. Marking a label twice therefore leaves it listed once.
    std::set<std::string> seen;
    JsonArray completed;
    if (const Json* list = marker->find("completed"); list && list->isArray())
        for (const Json& entry : *list->array()) {
            const std::string named = JS::string(entry);
            if ((deposited || named != label) && seen.insert(named).second) completed.push_back(Json(named));
        }
    if (deposited && !seen.contains(label)) completed.push_back(Json(label));
    // Other markers are kept with an empty list, since they still record swapped tokens waiting to
    // be deposited.
    if (completed.empty() && JS::truthy(marker->find("direct"))) return removeMarker(run);
    marker->set("completed", Json(completed));
    saveMarker(*run.env.store, run.owner, chainOf(run), *marker);
}

} // namespace

void markDeposited(Run& run, const std::string& label)
{
    changeCompleted(run, label, true);
}

// Once the label is out of the list, the next resume check counts its allocation as remaining
// again.
void unmarkDeposited(Run& run, const std::string& label)
{
    changeCompleted(run, label, false);
}

JsonArray planAllocations(const std::vector<PlanItem>& plan)
{
    JsonArray allocations;
    // Labels are copied unchanged because they are what later marks an item as deposited.
    for (const PlanItem& item : plan)
        allocations.push_back(Json::objectOf({{"amount", item.amount}, {"label", item.label}, {"mode", item.mode}}));
    return allocations;
}

// A failed removal is swallowed, so resumeCheck can still report no resume; the marker left behind
// is then examined afresh by the next check.
void removeMarker(Run& run)
{
    // A store that fails here keeps a marker whose "completed" already names what was sent.
    try {
        run.env.store->remove(pendingSwapKey(run.owner, chainOf(run)));
    } catch (const std::exception&) {
    }
}

} // namespace kovra::VantriNewPosition
