#include "Vantri/VantriDepositRouter.hpp"

#include <map>
#include <set>

#include "Base/CancelToken.hpp"
#include "Encoding/JS.hpp"
#include "Encoding/TextCase.hpp"
#include "Vantri/VantriChainWaits.hpp"
#include "Vantri/VantriDeposit.hpp"
#include "Vantri/VantriDepositBounds.hpp"
#include "Vantri/VantriDepositFlows.hpp"
#include "Vantri/VantriDepositRecords.hpp"
#include "Vantri/VantriDepositRequests.hpp"
#include "Vantri/VantriDepositTargets.hpp"
#include "Vantri/VantriNewPositionEncoding.hpp"
#include "Vantri/VantriNewPositionPortal.hpp"
#include "Vantri/VantriSwapMarker.hpp"

namespace kovra::VantriNewPosition {

namespace {

constexpr double broadcastWait = 15;
constexpr double completeDelay = 1.4;

// What the allocations are deposited from, as the path choice leaves it.
struct Path {
    JsonArray allocations; // {"amount", "label", "mode"}
    std::set<std::string> completed;
    std::string inputToken;
    std::string tokenSymbol;
    int decimals = 6;
    bool skipApproval = false;
    // The allocations' amounts are whole tokens of the input token (a swap's delivery, a resume
    // the user confirmed as such), not dollars of the asset.
    bool inTokens = false;
};

// One allocation's checked quote and the transactions the review showed for it.
struct Planned {
    std::string label;
    std::string mode;
    JsonObject quote;
    std::string router;
    BigUInt amount; // "amount_raw"
    ConfirmedUnits paid; // what the user confirmed for the allocation
    TxParams deposit;
};

std::optional<std::string> intakeRouter(const JsonArray& intakeChains, int64_t chainId)
{
    for (const Json& chain : intakeChains)
        if (bigint(chain.find("chain_id")) == BigUInt(static_cast<uint64_t>(chainId)) && JS::truthy(chain.find("intake_router")))
            return JS::string(chain.find("intake_router"));
    return std::nullopt;
}

// The allocation's share of what the user confirmed, in units of the input token.
ConfirmedUnits confirmedShare(const Run& run, const Path& path, const Json& allocation)
{
    if (path.inTokens) return confirmedTokens(allocation.find("amount"), path.tokenSymbol, path.decimals);
    return confirmedUnits(run.input, JS::number(allocation.find("amount")));
}

// Each quote is held to its allocation's share of the confirmed amount: its "amount_raw", which
// the approval and the deposit take, and with the native coin the value sent.
Planned checkedQuote(const Run& run, const Path& path, const Json& allocation, JsonObject quote, int64_t chainId)
{
    const std::string label = JS::string(allocation.find("label"));
    const std::string mode = JS::string(allocation.find("mode"));
    const Json& request = objectMember(quote, "tx_request");
    checkSameChain(request.find("chain_id"), chainId);
    const std::string router =
        run.env.contracts.check(DepositContracts::Kind::router, chainId, request.find("to"), "router");
    if (auto intake = intakeRouter(run.input.intakeChains, chainId); intake && TextCase::lower(*intake) != TextCase::lower(router))
        throw Failure("The portal named a router other than the intake router of chain " + std::to_string(chainId) +
                      ", so nothing was signed.");
    const BigUInt amount =
        positiveUnits(quote.find("amount_raw"), "The deposit quote for " + label + " has no amount, so nothing was signed.");
    const BigUInt value = bigint(request.find("value"));
    if (path.skipApproval && value > amount)
        throw Failure("The deposit quote for " + label + " asks for more than its amount, so nothing was signed.");
    if (!path.skipApproval && !value.isZero())
        throw Failure("The deposit quote for " + label + " asks for a native value with a token deposit, so nothing was signed.");
    const ConfirmedUnits paid = confirmedShare(run, path, allocation);
    requireConfirmed(amount, paid, "The deposit quote for " + label);
    Planned planned{label, mode, std::move(quote), router, amount, paid, {}};
    planned.deposit = depositTx(run.owner, planned.quote);
    return planned;
}

Path swapFirst(Run& run, Path path)
{
    const Asset& asset = run.input.asset;
    run.set("quote", "Checking swap route…");
    JsonObject data;
    try {
        data = fetchSwapQuote(*run.env.client, asset.network.id, asset.address, run.input.total, run.plan.front().mode);
    } catch (const CancelledError&) {
        throw;
    } catch (const std::exception&) {
        throw Failure("Could not prepare the token swap right now. Please try again shortly.");
    }
    if (!JS::truthy(data.find("swap_required"))) return path;
    const Swapped swapped = swapToCanonical(
        run, data, {"the canonical token", true, "Swap did not deliver canonical tokens. Please retry."}, path.allocations);
    run.noteSwapped(swapped.symbol);
    path.allocations = swapped.allocations;
    path.completed.clear();
    path.inputToken = swapped.token;
    path.tokenSymbol = swapped.symbol;
    path.decimals = swapped.decimals;
    path.inTokens = true;
    return path;
}

Path choosePath(Run& run)
{
    const Asset& asset = run.input.asset;
    Path path;
    path.allocations = planAllocations(run.plan);
    path.inputToken = asset.address;
    path.tokenSymbol = asset.symbol;
    const Json decimals(asset.decimals);
    path.decimals = markerDecimals(&decimals);
    if (asset.isNative) {
        path.skipApproval = true;
        return path;
    }
    if (const auto& resume = run.resume) {
        path.allocations = resume->allocations;
        path.completed = resume->completed;
        path.inputToken = resume->token;
        path.tokenSymbol = resume->symbol;
        path.decimals = resume->decimals;
        path.inTokens = true;
        run.set(std::nullopt, resume->swapped ? "Resuming your deposit — funds already swapped to " + resume->symbol + "."
                                              : "Resuming your deposit with the allocations not yet deposited.");
        return path;
    }
    const Json address(asset.address), mode(run.plan.front().mode);
    if (isCanonicalDepositToken(asset.network.id, &address, &mode)) return path;
    return swapFirst(run, path);
}

// Every quote, checked, before anything is signed; one that fails ends the run with nothing sent.
std::vector<Planned> quotes(Run& run, const Path& path)
{
    run.set("quote", "Getting quotes for your allocations…");
    const int64_t chainId = run.wallet.currentChainId();
    std::vector<Planned> planned;
    for (const Json& allocation : path.allocations) {
        if (path.completed.contains(JS::string(allocation.find("label")))) continue;
        JsonObject quote = quoteDeposit(*run.env.client, run.input.asset.network.id, path.inputToken,
                                        JS::number(allocation.find("amount")), JS::string(allocation.find("mode")));
        planned.push_back(checkedQuote(run, path, allocation, std::move(quote), chainId));
    }
    return planned;
}

// The whole batch as it will be sent: per allocation the exact approvals its allowance needs then
// (each deposit takes its amount from the allowance) and the deposit.
void reviewBatch(Run& run, const Path& path, const std::vector<Planned>& planned)
{
    std::map<std::string, BigUInt> allowances;
    std::vector<ReviewStep> batch;
    for (const Planned& item : planned) {
        if (!path.skipApproval) {
            const std::string key = TextCase::lower(item.router);
            if (!allowances.contains(key))
                allowances[key] = readAllowance(run.wallet, run.owner, TokenCfg{path.inputToken, false}, item.router);
            BigUInt& left = allowances[key];
            std::vector<TxParams> approvals = approvalsFor(run, path.inputToken, item.router, left, item.amount);
            left = approvals.empty() ? left - item.amount : BigUInt();
            const std::vector<ReviewStep> steps = approvalSteps(approvals, "router", item.paid);
            batch.insert(batch.end(), steps.begin(), steps.end());
        }
        ReviewStep deposit;
        deposit.tx = item.deposit;
        deposit.action = "Deposit into " + item.label;
        deposit.target = "router";
        deposit.symbol = item.paid.symbol;
        deposit.decimals = item.paid.decimals;
        if (path.skipApproval) deposit.movesValue = true;
        else deposit.moves = item.amount;
        deposit.confirmed = item.paid.confirmed;
        batch.push_back(std::move(deposit));
    }
    run.review(batch);
}

// The direct path's marker begins with its first deposit; the swap's exists already.
void noteSent(Run& run, const Path& path, const std::string& label)
{
    run.noteDeposited(label);
    if (path.skipApproval) return;
    try {
        if (!loadMarker(*run.env.store, run.owner, run.input.asset.network.id)) {
            JsonObject marker = newMarker(run, path.allocations, path.inputToken, path.tokenSymbol, path.decimals);
            marker.set("direct", true);
            saveMarker(*run.env.store, run.owner, run.input.asset.network.id, marker);
        }
    } catch (const std::exception&) {
        return; // the deposit went out; a store that cannot be read loses only the resume
    }
    markDeposited(run, label);
}

// The record the portal credits the deposit from: Brisel's own for a Brisel route (none without a
// deposit id), else the deposit record.
std::optional<PortalRequest> recordOf(const Run& run, const Planned& item, const std::optional<std::string>& approval,
                                      const std::string& hash, bool brisel)
{
    const JsonObject& quote = item.quote;
    const Json* sourceChain = quote.find("source_chain");
    if (brisel) {
        if (!JS::truthy(quote.find("deposit_id"))) return std::nullopt;
        const Json* amount = quote.find("amount_raw");
        return VantriDepositRequests::briselDepositRecord(Json::objectOf(
            {{"amount_raw", amount ? *amount : Json()},
             {"deposit_id", *quote.find("deposit_id")},
             {"source_chain", JS::truthy(sourceChain) ? *sourceChain : Json(run.input.asset.network.id)},
             {"tx_hash", hash}}));
    }
    Json body = Json::objectOf({{"approval_tx_hash", approval ? Json(*approval) : Json()},
                                {"strategy_name", item.mode},
                                {"tx_hash", hash}});
    if (!JS::isNullish(sourceChain)) body.set("source_chain", *sourceChain);
    return VantriDepositRequests::createDeposit(std::move(body));
}

// A deposit whose receipt says it reverted was not made: its label leaves the marker (a resume
// sends it again) and its record goes (the portal would only refuse it), and the run fails naming
// the transaction. A receipt not there yet, or one that cannot be read, proves nothing.
void failIfReverted(Run& run, const Path& path, const std::string& label, const std::string& hash,
                    const std::optional<PortalRequest>& record)
{
    if (!revertedOnChain(run.wallet, hash)) return;
    run.forgetSent(hash);
    run.forgetDeposited(label);
    if (!path.skipApproval) unmarkDeposited(run, label);
    if (record) dropRecord(*run.env.store, run.owner, *record);
    throw Failure("The deposit transaction for " + label + " failed on chain (" + hash + "), so nothing was deposited for it.");
}

// Deposits one allocation; gives the deposit's hash when the portal did not take its record.
std::optional<std::string> depositOne(Run& run, const Path& path, const Planned& item, std::size_t position, std::size_t count)
{
    const std::string& label = item.label;
    run.set(std::nullopt, "Processing " + label + " (" + std::to_string(position) + "/" + std::to_string(count) + ")…");
    std::optional<std::string> approval;
    if (!path.skipApproval) {
        run.set("approve", "Approve " + path.tokenSymbol + " in Helvo for " + label + "…");
        const std::vector<TxParams> approvals = exactApprovals(run, path.inputToken, item.router, item.amount);
        if (!approvals.empty()) {
            run.set(std::nullopt, "Waiting for approval confirmation for " + label + "…");
            approval = sendApprovals(run, approvals, path.inputToken, item.router, item.amount);
        }
    }
    run.set("sign", "Sign " + label + " deposit in Helvo…");
    // The last allocation's deposit (every one without a marker to resume from) is the deposit
    // itself: once it is mined nothing of this run is left to finish.
    const Sends what = position == count || path.skipApproval ? Sends::deposit : Sends::step;
    const Json sent(run.send(withEstimatedGas(run.wallet, item.deposit), what));
    const std::optional<std::string> hash = unwrapTxHash(&sent);
    if (!hash) throw Failure("Deposit tx for " + label + " did not return a hash.");
    noteSent(run, path, label);
    const bool brisel = JS::truthy(objectMember(item.quote, "route_meta").find("brisel"));
    const std::optional<PortalRequest> record = recordOf(run, item, approval, *hash, brisel);
    // Kept from now on: a run that stops before the portal takes it leaves it for the next one.
    if (record) keepRecord(*run.env.store, run.owner, *record);

    run.set("broadcast", "Broadcasting " + label + "…", *hash);
    waitForBroadcast(run.wallet, *hash, run.waits, broadcastWait);
    failIfReverted(run, path, label, *hash, record);
    run.set("record", std::nullopt);
    run.set(std::nullopt, brisel ? label + " deposit buffered — settling shortly…" : "Recording " + label + " deposit…");
    if (!record) return std::nullopt;
    bool taken = false;
    try {
        if (brisel) {
            taken = answerOk(portalAnswer(*run.env.client, *record));
        } else {
            recordDepositWithRetry(*run.env.client, *record->body, run.waits.pause);
            taken = true;
        }
    } catch (const CancelledError&) {
        throw;
    } catch (const std::exception&) {
    }
    if (taken) {
        dropRecord(*run.env.store, run.owner, *record);
        return std::nullopt;
    }
    // The record's retries gave the chain time to mine it: the refusal may be a revert.
    failIfReverted(run, path, label, *hash, record);
    // Brisel settles the shares without its record, which stays kept for the next run.
    if (brisel) return std::nullopt;
    return hash;
}

std::string unrecordedMessage(const std::vector<std::string>& hashes)
{
    std::string listed;
    for (const auto& hash : hashes) listed += (listed.empty() ? "" : ", ") + hash;
    return "Deposit sent, but the portal has not recorded " + std::string(hashes.size() == 1 ? "transaction " : "transactions ") +
           listed + " yet. Kovra sends the record again when your portfolio next loads, and at your next deposit.";
}

} // namespace

Outcome router(Run& run)
{
    if (run.plan.empty()) throw Failure("Set a non-zero allocation for at least one active strategy.");
    const Path path = choosePath(run);
    const std::vector<Planned> planned = quotes(run, path);
    std::vector<std::string> unrecorded;
    if (!planned.empty()) {
        reviewBatch(run, path, planned);
        for (std::size_t i = 0; i < planned.size(); ++i)
            if (auto hash = depositOne(run, path, planned[i], i + 1, planned.size())) unrecorded.push_back(*hash);
    }
    removeMarker(run);
    run.set("", std::nullopt);
    if (unrecorded.empty()) return run.complete("Deposit complete — redirecting…", completeDelay);
    return run.complete(unrecordedMessage(unrecorded), completeDelay);
}

} // namespace kovra::VantriNewPosition
