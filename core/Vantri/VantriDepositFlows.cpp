/*
 * Turns a confirmed deposit into wallet transactions: routeFlows maps each route to a function
 * that works on a shared Run. A flow settles the raw token amount, has the portal's addresses
 * checked, passes the planned transactions to run.review and only then sends them. The direct and
 * swap routes both finish in briselDirect; the swap route first goes through swapToCanonical,
 * which measures what arrived. A marker in the store carries a swap from one run to the next: it
 * is saved once the swap is sent, rewritten on delivery, and removed when the deposit transfer is
 * sent or the swap brings nothing. Telling the portal comes last, after the money has moved, so an
 * unanswered record does not fail the run.
 */
#include "Vantri/VantriDepositFlows.hpp"

#include <algorithm>
#include <cmath>

#include "Encoding/Decimal.hpp"
#include "Encoding/JS.hpp"
#include "Vantri/VantriChainWaits.hpp"
#include "Vantri/VantriDeposit.hpp"
#include "Vantri/VantriDepositRecords.hpp"
#include "Vantri/VantriDepositRequests.hpp"
#include "Vantri/VantriDepositTargets.hpp"
#include "Vantri/VantriNewPositionEncoding.hpp"
#include "Vantri/VantriNewPositionPortal.hpp"
#include "Vantri/VantriPortfolioFigures.hpp"
#include "Vantri/VantriSwapMarker.hpp"

namespace kovra::VantriNewPosition {

namespace {

using Kind = DepositContracts::Kind;

const std::string hubMessage = "Deposit received on Arbitrum — your Brisel shares mint on Ulvar shortly.";
const std::string transferLine = "Confirm the deposit transfer in your wallet…";
constexpr double doneDelay = 3.5;
constexpr double approvalWait = 90;
constexpr double broadcastWait = 15;
constexpr double swapWait = 120;
const std::string approvalGas = "0x15F90"; // 90,000

Json chainJson(int64_t chainId)
{
    return Json(chainId);
}

// A call to a token contract from the owner on the current chain, at its fixed price where it has one.
TxParams tokenCall(Run& run, const std::string& token, std::string data, std::optional<std::string> gas = std::nullopt)
{
    // The chain is read afresh for each call, so the gas price belongs to the chain the wallet is
    // on now. A flow that needs another chain has to call ensureChain before it builds the call,
    // as collateral does.
    const Json chain = chainJson(run.wallet.currentChainId());
    TxParams tx;
    tx.from = run.owner;
    tx.to = token;
    tx.data = std::move(data);
    tx.gas = std::move(gas);
    tx.gasPrice = chainTxGas(&chain);
    return tx;
}

// The deposit's own transaction (the transfer or the bridge order) with its estimated gas limit.
std::string sendDeposit(Run& run, const TxParams& tx)
{
    // The gas limit is estimated at send time, not when the step is planned: a bridge order spends
    // an allowance, so an estimate made before sendApprovals has finished would run without it.
    // Approvals and swaps go through run.send without the Sends::deposit mark.
    return run.send(withEstimatedGas(run.wallet, tx), Sends::deposit);
}

// Puts the hash on both the signing and the broadcast step. The flows call it after postRecord has
// returned, so the progress shows the hash only once the portal has been told or the record has
// been handed to the store for a retry.
void publishSent(Run& run, const std::string& line, const std::string& hash)
{
    run.set("sign", line, hash);
    run.set("broadcast", line, hash);
}

// The direct and bridged routes turn dollars into token units one for one: right only for a
// dollar stable coin.
void requireStableToken(const Asset& asset)
{
    // Checked before the total is scaled, because rawOfTotal applies no price: 25 of a token worth
    // $2,000 would otherwise be sent for a $25 deposit.
    if (!asset.isStable || asset.isNative)
        throw Failure("Only dollar stable coins can be deposited this way, so nothing was signed.");
}

// Gives back the text unchanged once it is known to be non-empty, without a minus sign and not
// zero. Callers dereference BigUInt::jsInteger of the result without looking, so they depend on
// this check having run.
std::string positiveRaw(const std::string& raw)
{
    const Json amount(raw);
    if (raw.empty() || raw.front() == '-' || bigint(&amount) == BigUInt())
        throw Failure("The deposit amount is too small for this token, so nothing was signed.");
    return raw;
}

// Scales the dollar total by the token's decimals: a total of 25 with 6 decimals gives "25000000".
// A total too small to reach one unit ends in positiveRaw's failure instead of a transfer of 0.
std::string rawOfTotal(const Run& run, double decimals)
{
    const Json total(run.input.total), places(decimals);
    return positiveRaw(toRawAmount(&total, &places));
}

bool allDigits(const std::string& text)
{
    // The empty text needs its own test, since all_of is true for an empty range.
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A transfer of a token as the review shows it.
ReviewStep transferStep(const TxParams& transfer, const std::string& recipient, const ConfirmedUnits& paid)
{
    ReviewStep step;
    step.tx = transfer;
    step.party = recipient;
    step.symbol = paid.symbol;
    step.decimals = paid.decimals;
    // A zero means that no amount was confirmed beforehand, as after a fresh swap in hubSwap. The
    // field then stays unset, so the review is not told that the user confirmed 0.
    if (!paid.confirmed.isZero()) step.confirmed = paid.confirmed;
    return step;
}

// A call the engine does not decode, taking `moves` of the paid token as its quote says.
ReviewStep callStep(const TxParams& call, const std::string& action, const std::string& target, const ConfirmedUnits& paid,
                    const BigUInt& moves)
{
    // The recipient is left empty because the call's own target is named through `target`; `moves`
    // tells the review what the undecoded data takes from the wallet.
    ReviewStep step = transferStep(call, {}, paid);
    step.action = action;
    step.target = target;
    step.moves = moves;
    return step;
}

// The collateral the user confirmed: the exact token amount the quote was asked for, or the
// dollars at the page's price (with the price tolerance).
ConfirmedUnits collateralBound(const DepositInput& in)
{
    // Needs collateralQuote to be set. The collateral flow gets here only after its digits check,
    // which a run without a quote fails because its raw text stays empty.
    if (!in.collateralQuote->byToken) return confirmedUnits(in, in.total);
    const int decimals = assetDecimals(in.asset);
    // Typed text that is missing, unreadable or negative counts as 0 units. Digits beyond the
    // token's decimals are cut, not rounded up, so "1.2345678" with 6 decimals gives 1234567 and
    // the bound never exceeds what was typed.
    const auto exact = Decimal::parse(in.exactTokens.value_or(""));
    const BigUInt units =
        exact && !exact->isNegative() ? exact->units(decimals, Decimal::Rounding::towardZero).value_or(BigUInt()) : BigUInt();
    return {units, units, in.asset.symbol, decimals};
}

Outcome collateral(Run& run)
{
    const DepositInput& in = run.input;
    const Asset& asset = in.asset;
    // Both start in the refusing state: with no quote, or a quote without "amount_raw", the text
    // stays empty and the check below turns the run down.
    std::string raw;
    bool matches = false;
    if (in.collateralQuote) {
        const CollateralQuote& quote = *in.collateralQuote;
        static const Json none("");
        raw = JS::string(JS::logicalOr({quote.data.find("amount_raw"), &none}));
        const Json exact = in.exactTokens ? Json(*in.exactTokens) : Json();
        const double tokens = JS::number(&exact);
        // A quote counts only for the input it was asked for. With a token quote, "1.5" typed must
        // equal a forTokens of 1.5, and text that is no finite number compares as 0; with a dollar
        // quote, forUsd must equal the current total. An amount edited after quoting therefore
        // fails here.
        matches = quote.byToken ? (std::isfinite(tokens) ? tokens : 0) == quote.forTokens : quote.forUsd == in.total;
    }
    const Json rawJson(raw);
    if (!allDigits(raw) || bigint(&rawJson) == BigUInt() || !matches)
        return Outcome::failed("Could not price " + (asset.symbol.empty() ? "the collateral" : asset.symbol) +
                               " right now. Try again in a moment.");
    const BigUInt units = bigint(&rawJson);
    const ConfirmedUnits paid = collateralBound(in);
    // The units transferred come from the quote, not from the user's input, so they are held both
    // to the confirmed amount and to the balance before the transfer is built.
    requireConfirmed(units, paid, "The collateral quote");
    requireHeld(units, paid, asset.balance, "The collateral quote");

    const std::string symbol = asset.symbol.empty() ? "wstETH" : asset.symbol;
    const std::string line = "Confirm the " + symbol + " transfer in your wallet…";
    run.set("sign", line);
    if (!asset.custodyAddress || asset.custodyAddress->empty())
        throw Failure("No custody address configured for collateral deposits.");
    if (!asset.chainId || *asset.chainId == 0)
        throw Failure("No chain_id configured for " + (asset.symbol.empty() ? "collateral" : asset.symbol) + " deposits.");
    // The wallet has to be on the asset's chain before tokenCall runs below, since that reads the
    // current chain for its gas price. The custody address is likewise looked up for the asset's
    // chain.
    const Json chain = chainJson(*asset.chainId);
    ensureChain(run.wallet, &chain);
    const Json given(*asset.custodyAddress);
    const std::string custody = run.env.contracts.check(Kind::custody, *asset.chainId, &given, "custody");

    const TxParams transfer = tokenCall(run, asset.address, encodeCall("transfer(address,uint256)", {Json(custody), units}));
    // Marked when the units are not the token amount the question named (the quote's own "amount").
    const Json* shown = JS::truthy(in.collateralQuote->data.find("amount")) ? in.collateralQuote->data.find("amount") : nullptr;
    // The review names the quote's own "amount" when there is one and falls back to the confirmed
    // units otherwise. It has to come before sendDeposit, which asks for the signature.
    run.review({transferStep(transfer, "custody",
                             shown ? confirmedTokens(shown, paid.symbol, paid.decimals) : paid)});
    const std::string hash = sendDeposit(run, transfer);
    waitForBroadcast(run.wallet, hash, run.waits, broadcastWait);
    const auto answer = postRecord(*run.env.client, *run.env.store, run.owner,
                                   VantriDepositRequests::collateralRecord(
                                       Json::objectOf({{"chain", asset.networkId}, {"tx_hash", hash}})));
    publishSent(run, line, hash);

    // The transfer is already out, so nothing in the answer can fail the run. No answer, a refusal
    // or another status leads to the general message at the end; only "recorded" reports an open
    // position, with a claim that is not a finite number shown as 0.
    const Json* data = answer && answerOk(*answer) ? answer->find("data") : nullptr;
    const Json* status = data && data->isObject() ? data->find("status") : nullptr;
    if (status && status->string() && *status->string() == "recorded") {
        const double usd = JS::number(data->find("claim_usd"));
        return run.complete("Received. Your position of $" + VantriPortfolio::withSeparators(std::isfinite(usd) ? usd : 0, 2) +
                                " is open.",
                            doneDelay);
    }
    return run.complete(symbol + " sent. Your position appears once the transfer confirms.", doneDelay);
}

// Serves both direct routes. `ulvar` picks the wording, the source chain named to the portal and
// the decimals used when the asset gives none: 18 there, 6 on the other route.
Outcome direct(Run& run, bool ulvar)
{
    const Asset& asset = run.input.asset;
    requireStableToken(asset);
    const std::string line = ulvar ? "Confirm the Tolk deposit in your wallet…" : transferLine;
    run.set("sign", line);
    const int decimals = asset.decimals > 0 ? assetDecimals(asset) : ulvar ? 18 : 6;
    const std::string raw = rawOfTotal(run, decimals);
    const BigUInt units = *BigUInt::jsInteger(raw);
    // The same units serve as the confirmed amount and as the amount sent, because a dollar of the
    // total is one token here and no price tolerance is needed.
    const std::string hash =
        briselDirect(run, raw, ulvar ? "ulvar" : asset.network.id, asset.address, {units, units, asset.symbol, decimals});
    publishSent(run, line, hash);
    return run.complete(ulvar ? "Deposit received on Ulvar — your Brisel shares mint shortly." : hubMessage, doneDelay);
}

// Asks the portal for a bridge order for the exact raw amount, checks the order, and then reviews
// the approvals and the bridge call as one batch. The allowance has to be on the chain before the
// bridge call is sent, as that call takes the tokens through it.
Outcome bridged(Run& run)
{
    const Asset& asset = run.input.asset;
    requireStableToken(asset);
    // Guessing 18 would make a 6-decimal token's amount 10^12 times too large.
    if (!(asset.decimals > 0))
        throw Failure("The decimals of " + asset.symbol + " are unknown, so nothing was signed.");
    const int decimals = assetDecimals(asset);
    const std::string raw = rawOfTotal(run, decimals);
    const BigUInt amount = *BigUInt::jsInteger(raw);
    const ConfirmedUnits paid{amount, amount, asset.symbol, decimals};
    const std::string line = "Confirm the cross-chain deposit in your wallet…";
    run.set("sign", line);

    // This chain is the reference for the rest of the flow: a chain id given in the order must
    // match it, and the bridge address is checked for it.
    const int64_t chainId = run.wallet.currentChainId();
    const JsonObject order = requiredPayload(
        portalAnswer(*run.env.client, VantriDepositRequests::bridgeOrder(raw, asset.network.id, asset.address)),
        "Could not build the bridge order.");
    const Json* given = order.find("tx");
    // A missing or malformed "tx" becomes an empty object, so it ends in the same incomplete-order
    // failure as one without "to" or "data".
    const Json tx = given && given->isObject() ? *given : Json::emptyObject();
    if (!JS::truthy(tx.find("to")) || !JS::truthy(tx.find("data"))) throw Failure("deBridge returned an incomplete order.");
    if (const Json* chain = tx.find("chain_id"); JS::truthy(chain)) checkSameChain(chain, chainId);
    const std::string bridge = run.env.contracts.check(Kind::bridge, chainId, tx.find("to"), "bridge contract");
    if (bigint(tx.find("value")) != BigUInt())
        throw Failure("The bridge order asks for a native value with a token deposit, so nothing was signed.");

    // Planning only reads the allowance and signs nothing, which lets the review list the
    // approvals together with the bridge call.
    const std::vector<TxParams> approvals = exactApprovals(run, asset.address, bridge, amount);
    TxParams send;
    send.from = run.owner;
    send.to = bridge;
    send.data = JS::string(tx.find("data"));
    // Fixed at zero, not copied from the order: any other native value was refused above.
    send.value = Json("0x0");
    const Json chain = chainJson(chainId);
    send.gasPrice = chainTxGas(&chain);
    std::vector<ReviewStep> batch = approvalSteps(approvals, "bridge", paid);
    batch.push_back(callStep(send, "Bridge to Arbitrum", "bridge", paid, amount));
    run.review(batch);
    sendApprovals(run, approvals, asset.address, bridge, amount);
    const std::string hash = sendDeposit(run, send);
    waitForBroadcast(run.wallet, hash, run.waits, broadcastWait);

    const Json* orderId = order.find("order_id");
    // The result is not needed: when the portal does not take the record, postRecord keeps it in
    // the store for postKeptRecords to send later.
    postRecord(*run.env.client, *run.env.store, run.owner,
               VantriDepositRequests::bridgeOrderRecord(Json::objectOf({{"amount_raw", raw},
                                                                         {"order_id", orderId ? *orderId : Json()},
                                                                         {"order_tx_hash", hash},
                                                                         {"source_chain", asset.network.id},
                                                                         {"src_token", asset.address}})));
    publishSent(run, line, hash);
    return run.complete("Bridging to Arbitrum — your Brisel shares mint on Ulvar once the bridge confirms (usually a "
                        "few minutes).",
                        doneDelay);
}

// Runs in two stages with a review each, the swap and then the transfer of what it delivered. A
// run that resumes has its token, units and decimals from the earlier swap and goes straight to
// the transfer.
Outcome hubSwap(Run& run)
{
    const Asset& asset = run.input.asset;
    std::string token, symbol;
    BigUInt units;
    int decimals = 6;
    std::optional<BigUInt> confirmed;
    if (run.resume) {
        // An earlier run's swap already delivered: deposit what it left, never swap again.
        symbol = run.resume->symbol;
        run.set("quote", "Resuming your deposit — funds already swapped to " + symbol + ".");
        token = run.resume->token;
        units = run.resume->needed;
        decimals = run.resume->decimals;
        confirmed = units; // the resume question named it
    } else {
        run.set("quote", "Preparing your deposit…");
        const JsonObject quote =
            fetchSwapQuote(*run.env.client, asset.network.id, asset.address, run.input.total, "brisel_seeker");
        if (!JS::truthy(quote.find("swap_required"))) throw Failure("No swap route available for this token.");
        // By the time this returns, the marker already holds the delivery. If the transfer below
        // is declined or fails before it is sent, the marker stays and a later run can resume
        // without swapping again.
        const Swapped swapped =
            swapToCanonical(run, quote, {"USDC", false, "Swap did not deliver USDC. Please retry."}, planAllocations(run.plan));
        token = swapped.token;
        symbol = swapped.symbol;
        units = swapped.received;
        decimals = swapped.decimals;
    }
    run.noteSwapped(symbol);
    run.set("sign", transferLine);
    // What a swap delivered is measured on chain: no amount of it was confirmed beforehand.
    const std::string hash = briselDirect(run, units.description(), asset.network.id, token,
                                          {confirmed.value_or(BigUInt()), units, symbol, decimals}, [&] { removeMarker(run); });
    // The marker is gone by now: the callback given to briselDirect removed it as soon as the
    // transfer was sent.
    publishSent(run, transferLine, hash);
    return run.complete(hubMessage, doneDelay);
}

} // namespace

// Gives a reference into `object` or to one shared empty object, so the result must not outlive
// the object it was read from. Lookups can be chained on it without testing for a missing member.
const Json& objectMember(const JsonObject& object, std::string_view key)
{
    static const Json empty = Json::emptyObject();
    const Json* found = object.find(key);
    return found && found->isObject() ? *found : empty;
}

BigUInt positiveUnits(const Json* raw, const std::string& missing)
{
    // Text such as "1e6", "-5" or "1.5" fails with the caller's sentence, as does a missing value.
    // "0" passes the digits check and is then refused by positiveRaw, so the dereference below
    // sees only positive integer text.
    const std::string text = raw ? JS::string(raw) : std::string();
    if (!allDigits(text)) throw Failure(missing);
    return *BigUInt::jsInteger(positiveRaw(text));
}

std::vector<TxParams> exactApprovals(Run& run, const std::string& token, const std::string& spender, const BigUInt& amount)
{
    return approvalsFor(run, token, spender, readAllowance(run.wallet, run.owner, TokenCfg{token, false}, spender), amount);
}

std::vector<TxParams> approvalsFor(Run& run, const std::string& token, const std::string& spender, const BigUInt& allowance,
                                   const BigUInt& amount)
{
    // For an amount of 10: an allowance of 10 or 12 needs no call, 0 needs one approval of 10, and
    // 5 needs two, first to 0 and then to 10. The order matters, because sendApprovals and
    // approvalSteps treat the last entry as the real approval and the ones before it as resets.
    if (allowance >= amount) return {};
    std::vector<TxParams> approvals;
    if (allowance != BigUInt())
        approvals.push_back(tokenCall(run, token, encodeCall("approve(address,uint256)", {Json(spender), BigUInt()}), approvalGas));
    approvals.push_back(tokenCall(run, token, encodeCall("approve(address,uint256)", {Json(spender), amount}), approvalGas));
    return approvals;
}

std::vector<ReviewStep> approvalSteps(const std::vector<TxParams>& approvals, const std::string& spender,
                                      const ConfirmedUnits& paid)
{
    std::vector<ReviewStep> steps;
    for (std::size_t i = 0; i < approvals.size(); ++i) {
        ReviewStep step = transferStep(approvals[i], spender, paid);
        if (i + 1 < approvals.size()) step.confirmed.reset(); // the reset to 0
        steps.push_back(std::move(step));
    }
    return steps;
}

// Token, spender and amount must be those the approvals were planned with, since the last wait
// reads that very allowance. An empty list sends nothing and gives no hash.
std::optional<std::string> sendApprovals(Run& run, const std::vector<TxParams>& approvals, const std::string& token,
                                         const std::string& spender, const BigUInt& amount, const std::string& waiting)
{
    std::optional<std::string> last;
    for (std::size_t i = 0; i < approvals.size(); ++i) {
        const std::string hash = run.send(approvals[i]);
        if (!waiting.empty()) run.set(std::nullopt, waiting);
        // A reset is waited for by its own transaction, because the allowance cannot have reached
        // `amount` yet. The last approval is waited for until the allowance covers it, so the call
        // that spends it can follow at once.
        if (i + 1 < approvals.size()) waitForApproval(run.wallet, hash, run.waits, approvalWait);
        else waitForAllowance(run.wallet, run.owner, TokenCfg{token, false}, spender, amount.description(), hash, run.waits,
                              approvalWait);
        last = hash;
    }
    return last;
}

Swapped swapToCanonical(Run& run, const JsonObject& quote, const SwapTexts& texts, const JsonArray& allocations)
{
    const Asset& asset = run.input.asset;
    const Json& swapTx = objectMember(quote, "swap_tx");
    // Read before ensureChain, so the quote is compared with the chain the wallet was on when the
    // swap began. The swap contract and the spender are both checked for this chain.
    const int64_t chainId = run.wallet.currentChainId();
    const Json* chain = swapTx.find("chain_id");
    static const Json absent;
    ensureChain(run.wallet, chain ? chain : &absent);
    checkSameChain(chain, chainId);
    const std::string to = run.env.contracts.check(Kind::swap, chainId, swapTx.find("to"), "swap contract");
    const std::string spender =
        run.env.contracts.check(Kind::swap, chainId, objectMember(quote, "approve").find("spender"), "swap spender");
    const Json& canonical = objectMember(quote, "canonical_token");
    const Json* canonicalAddress = canonical.find("address");
    // This address decides whose balance is measured and which token is deposited afterwards, so
    // it has to be usable before the swap is signed.
    if (!canonicalAddress || !canonicalAddress->string() || !isPayableAddress(*canonicalAddress->string()))
        throw Failure("The portal named an invalid canonical token address, so nothing was signed.");
    const std::string token = *canonicalAddress->string();
    const int decimals = markerDecimals(canonical.find("decimals"));
    const Json* named = canonical.find("symbol");
    const std::string symbol = JS::truthy(named) ? JS::string(named) : texts.fallbackSymbol;
    const BigUInt amount = positiveUnits(quote.find("amount_raw"), "The swap quote has no amount, so nothing was signed.");
    const ConfirmedUnits paid = confirmedUnits(run.input, run.input.total);
    // The approval and the review below both use the quote's amount, so holding it to the
    // confirmed total bounds them as well.
    requireConfirmed(amount, paid, "The swap quote");
    static const Json zero("0x0");
    // A missing or empty value becomes "0x0" here, so the check below and the transaction use the
    // same figure.
    const Json value = *JS::logicalOr({swapTx.find("value"), &zero});
    // The asset is a token: a native value would be paid on top of what the user confirmed.
    if (!valueUnits(value).isZero())
        throw Failure("The swap quote asks for a native value with a token swap, so nothing was signed.");

    run.set("approve", "Approve " + asset.symbol + " for the swap…");
    const std::vector<TxParams> approvals = exactApprovals(run, asset.address, spender, amount);
    TxParams swap;
    swap.from = run.owner;
    swap.to = to;
    if (const Json* data = swapTx.find("data"); data && data->string()) swap.data = *data->string();
    swap.value = value;
    const std::string pair = asset.symbol + " → " + symbol;
    std::vector<ReviewStep> batch = approvalSteps(approvals, "swap contract", paid);
    batch.push_back(callStep(swap, "Swap " + pair, "swap contract", paid, amount));
    run.review(batch);
    sendApprovals(run, approvals, asset.address, spender, amount, "Waiting for swap approval confirmation…");

    run.set("sign", "Swap " + pair + " in your wallet…");
    // Read after the approvals and right before the swap is sent, so that canonical tokens the
    // owner already held are not taken for delivery.
    const BigUInt before = readTokenBalance(run.wallet, run.owner, token);
    const std::string hash = run.send(swap);
    // From here a retry must not swap again: the marker names the swap until its delivery is known.
    JsonObject pending = newMarker(run, allocations, token, symbol, decimals);
    // The earlier balance and the hash let a later run work out what a swap still under way has
    // delivered. The marker written after delivery is built anew without setting them, as the
    // amount is known by then.
    pending.set("swapBefore", before.description());
    pending.set("swapTx", hash);
    saveMarker(*run.env.store, run.owner, asset.network.id, pending);
    run.set("broadcast", texts.namedConfirm ? "Confirming " + pair + " swap…" : "Confirming swap…");
    BigUInt after;
    try {
        waitForSwap(run.wallet, hash, run.waits, swapWait);
        after = readTokenBalance(run.wallet, run.owner, token);
    } catch (const StillPending&) {
        // The marker stays in place: the swap may still confirm, and without the marker a retry
        // would pay for a second one.
        throw;
    } catch (const Failure&) {
        removeMarker(run); // reverted: nothing arrived
        throw;
    }
    // Also guards the subtraction below, since the amounts are unsigned and a balance that stayed
    // level or fell has no valid difference.
    if (!(before < after)) {
        removeMarker(run);
        throw Failure(texts.undelivered);
    }
    // With 40 units before and 140 after, 100 count as received; the quote's expected output plays
    // no part.
    const BigUInt received = after - before;
    const JsonArray split = splitReceived(allocations, received, decimals);
    // Replaces the pending marker before returning, so the split of what really arrived is stored
    // before the caller asks for another signature.
    saveMarker(*run.env.store, run.owner, asset.network.id, newMarker(run, split, token, symbol, decimals));
    return {decimals, received, token, symbol, split};
}

std::string briselDirect(Run& run, const std::string& amountRaw, const std::string& sourceChain, const std::string& token,
                         const ConfirmedUnits& paid, const std::function<void()>& sent)
{
    // No chain is switched here: the wallet must already be on the chain where the token lies. A
    // chain id the portal gives has to agree with it, and the treasury is checked for it.
    const int64_t chainId = run.wallet.currentChainId();
    const JsonObject target = requiredPayload(
        portalAnswer(*run.env.client, VantriDepositRequests::directTarget(sourceChain)), "Could not resolve the deposit target.");
    if (!JS::truthy(target.find("treasury"))) throw Failure("No treasury target for a same-chain deposit.");
    const Json* chain = target.find("chain_id");
    if (JS::truthy(chain)) checkSameChain(chain, chainId);
    const std::string treasury = run.env.contracts.check(Kind::treasury, chainId, target.find("treasury"), "treasury");
    const Json raw(amountRaw);
    const TxParams transfer = tokenCall(run, token, encodeCall("transfer(address,uint256)", {Json(treasury), bigint(&raw)}));
    run.review({transferStep(transfer, "treasury", paid)});
    const std::string hash = sendDeposit(run, transfer);
    // Runs before the record is posted, because postRecord can throw on cancellation. In hubSwap
    // this removes the marker; if that came later, a cancelled run could leave it behind and the
    // next one would deposit the same funds again.
    if (sent) sent();
    postRecord(*run.env.client, *run.env.store, run.owner,
               VantriDepositRequests::directRecord(Json::objectOf(
                   {{"amount_raw", amountRaw}, {"source_chain", sourceChain}, {"src_token", token}, {"tx_hash", hash}})));
    return hash;
}

// The lambdas fix the `ulvar` flag, as a Flow takes only the run.
std::map<Route, Flow> routeFlows()
{
    return {
        {Route::collateral, collateral},
        {Route::briselHubDirect, [](Run& run) { return direct(run, false); }},
        {Route::briselUlvarDirect, [](Run& run) { return direct(run, true); }},
        {Route::briselBridge, bridged},
        {Route::briselHubSwap, hubSwap},
    };
}

} // namespace kovra::VantriNewPosition
