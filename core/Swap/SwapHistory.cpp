/*
 * Keeps the swap records among the wallet's stored transactions and presents them in the shape of
 * the backend's history items. A submitted swap is written once, as pending, confirmed or failed;
 * later rounds ask the source chain and the status services about the pending ones and store what
 * they learnt. Changes go through TransactionStore's revise, whose callback sees the records as
 * they are at that moment and answers with revisions by index. For the screen, the local records
 * are converted and handed with a backend reader to SwapHistoryPages, which merges the two.
 */
#include "Swap/SwapHistory.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "Accounts/AccountStore.hpp"
#include "Backend/SwapBackendClient.hpp"
#include "Base/CancelToken.hpp"
#include "Encoding/BigUInt.hpp"
#include "Encoding/ISO8601.hpp"
#include "Network/EVMClient.hpp"
#include "Swap/SwapHistoryRules.hpp"
#include "Swap/SwapJson.hpp"
#include "Swap/SwapContext.hpp"
#include "Swap/SwapError.hpp"
#include "Swap/SwapStatusPoller.hpp"
#include "Wallet/TransactionStore.hpp"

namespace kovra {

using SwapJson::textAt;

namespace {

bool isSwap(const Json& record)
{
    const std::string* type = record.isObject() ? SwapJson::textAt(record, "type") : nullptr;
    return type && *type == "swap";
}

std::string textOf(const Json& record, std::string_view key)
{
    const std::string* value = SwapJson::textAt(record, key);
    return value ? *value : std::string();
}

// The hash is required because settlePendingSwaps looks a record up by it and later finds the same
// record again by it.
bool pendingSwap(const Json& record)
{
    return isSwap(record) && textOf(record, "txStatus") == "pending" && !textOf(record, "hash").empty();
}

std::optional<std::string> nonEmpty(std::string text)
{
    return text.empty() ? std::nullopt : std::optional<std::string>(std::move(text));
}

// A missing, non-numeric or non-finite time reads as 0, so the sort in localHistory never compares
// a NaN, which would break the strict ordering std::stable_sort relies on.
double timestampOf(const Json& record)
{
    const Json* value = record.find("timestamp");
    auto number = value && value->isNumber() ? value->number() : std::nullopt;
    return number && std::isfinite(*number) ? *number : 0;
}

// The stored value, or null when the record has none.
Json orNull(const Json& record, std::string_view name)
{
    const Json* value = record.find(name);
    return value ? *value : Json();
}

int64_t chainOf(const Json& record, std::string_view name)
{
    const Json* value = record.find(name);
    auto number = value && value->isNumber() ? value->number() : std::nullopt;
    // The bound keeps the cast to int64_t defined; whatever cannot be read as a number becomes
    // chain 0.
    if (!number || !std::isfinite(*number) || std::fabs(*number) > 9e15) return 0;
    return static_cast<int64_t>(std::trunc(*number));
}

// The backend's item ids are shorter than millisecond times: the last twelve digits serve.
int64_t itemId(double timestamp)
{
    // Beyond this size the cast below could overflow, which is undefined for a floating-point
    // value.
    if (std::fabs(timestamp) > 9e18) return 0;
    std::string digits = std::to_string(static_cast<int64_t>(std::trunc(timestamp)));
    // A time of 1700000000123 has thirteen digits, loses its first and gives the id 700000000123.
    if (digits.size() > 12) digits.erase(0, digits.size() - 12);
    int64_t id = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
    return error == std::errc() && end == digits.data() + digits.size() ? id : 0;
}

} // namespace

// The context is held by reference and must outlive this object; the look-ups are owned.
SwapHistory::SwapHistory(SwapContext& context, Lookups lookups) : context_(context), lookups_(std::move(lookups)) {}

double SwapHistory::date(const Json* value)
{
    const std::string* text = value ? value->string() : nullptr;
    // NaN, not 0, marks an unreadable date, because SwapHistoryPages tests for it to place such
    // items after the dated ones.
    if (!text) return std::numeric_limits<double>::quiet_NaN();
    auto seconds = ISO8601::seconds(*text, true);
    if (!seconds) seconds = ISO8601::seconds(*text, false);
    return seconds.value_or(std::numeric_limits<double>::quiet_NaN());
}

bool SwapHistory::saveSwapTransaction(const SubmittedSwap& swap)
{
    if (!context_.storage()) return false;
    const int64_t ulvar = SwapConstants::ulvarChainId();
    const bool settlesLater =
        swap.pending || swap.swapType == SwapType::debridgeCrossChain || swap.swapType == SwapType::wulvarSwap;
    // The source chain is stored twice: "chainId" as text and "fromChainId" as a number. The
    // look-ups and the history items use the number, since chainOf reads a text as 0.
    Json record = Json::objectOf({
        {"id", Json("swap-" + swap.hash)},
        {"hash", Json(swap.hash)},
        {"timestamp", Json(context_.clock().nowMilliseconds())},
        {"source", Json("extension")},
        {"type", Json("swap")},
        {"swapType", Json(rawValue(swap.swapType))},
        {"networkType", Json(swap.fromChainId == ulvar ? "Ulvar" : "EVM")},
        {"from", Json(swap.wallet)},
        {"chainId", Json(std::to_string(swap.fromChainId))},
        {"rpc", Json("")},
        {"txStatus", Json(settlesLater ? "pending" : "confirmed")},
        {"fromSymbol", Json(swap.fromSymbol)},
        {"fromAmount", Json(swap.fromAmount)},
        {"fromChainId", Json(swap.fromChainId)},
        {"toSymbol", Json(swap.toSymbol)},
        {"toAmount", Json(swap.toAmount)},
        {"toChainId", Json(swap.toChainId)},
    });
    // These ids are what lookUpSwap later asks with, so they are stored only when known; an absent
    // one lets it try another way.
    if (swap.orderId) record.set("orderId", *swap.orderId);
    if (swap.quoteId && !swap.quoteId->empty()) record.set("quoteId", *swap.quoteId);
    if (!swap.coinSymbol.empty()) {
        record.set("feeSymbol", swap.coinSymbol);
        record.set("feeDecimals", int64_t{18});
    }
    // Mined and reverted: a failure that paid its gas.
    if (swap.revertedFee) {
        // Replaces the status chosen above, even a pending one, so the settling rounds leave this
        // record alone.
        record.set("txStatus", "failed");
        record.set("fee", *swap.revertedFee);
    }
    try {
        // The new record is the first swap: those beyond the newest swapRecordLimit go.
        TransactionStore(context_.storage())
            .revise(TransactionStore::Scope::swaps,
                    [](const JsonArray& swaps) {
                        // The indices refer to the swaps already stored, before the new one is
                        // added. With a limit of 40, removal starts at index 39: of 41 stored
                        // swaps the last two go, and 39 old ones plus the new one remain.
                        std::vector<TransactionStore::Revision> dropped;
                        for (std::size_t i = swapRecordLimit - 1; i < swaps.size(); ++i) dropped.push_back({.record = i, .remove = true});
                        return dropped;
                    },
                    &record);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Returns only the fields to add or change, and writes nothing itself. An empty object means the
// swap is still undecided, while an exception means the question was not answered;
// settlePendingSwaps counts the two differently.
Json SwapHistory::lookUpSwap(const Json& record)
{
    Json learned = Json::emptyObject();
    // A missing or unknown type becomes unsupported and takes the last branch below, where it is
    // treated as an order.
    const SwapType type = swapTypeFromRaw(textOf(record, "swapType")).value_or(SwapType::unsupported);
    const std::string hash = textOf(record, "hash");
    const int64_t chainId = chainOf(record, "fromChainId");
    const bool sameChain = type == SwapType::debridgeSameChain || type == SwapType::ulvarPyrinDex;
    // The source transaction: a reverted one decides every route, a mined one the same-chain ones.
    std::optional<EVMClient::Receipt> receipt;
    try {
        receipt = lookups_.sourceClient(chainId)->receipt(hash);
    } catch (const CancelledError&) {
        // Cancellation is passed on before the general handler, which would otherwise take it for
        // an unreachable chain and go on asking.
        throw;
    } catch (const std::exception&) {
        // Without the source chain a same-chain swap cannot be decided; the others ask their status.
        if (sameChain) throw;
    }
    if (receipt) {
        // The fee is gas used times the price paid, in wei: 21000 gas at 1000000000 wei gives
        // "21000000000000". BigUInt keeps the product from overflowing, and a fee already on the
        // record is left as it is.
        if (!record.find("fee") && receipt->effectiveGasPrice)
            learned.set("fee", (BigUInt(receipt->gasUsed) * BigUInt(*receipt->effectiveGasPrice)).description());
        if (!receipt->succeeded) {
            // A reverted transaction created no order and delivered nothing, so the status
            // services are not asked.
            learned.set("txStatus", "failed");
            return learned;
        }
    }
    std::optional<bool> delivered;
    if (sameChain) {
        // Without a receipt the result stays empty and the swap is asked about again in the next
        // round.
        if (receipt) delivered = true;
    } else if (type == SwapType::wulvarSwap) {
        const auto quoteId = nonEmpty(textOf(record, "quoteId"));
        const auto orderId = nonEmpty(textOf(record, "orderId"));
        // With neither id there is nothing to ask by, but a fee learnt above is still returned.
        if (!quoteId && !orderId) return learned;
        const auto answer = lookups_.wulvarStatus(quoteId, orderId);
        // Throwing makes the round count this record as unanswered and not merely as pending.
        if (!answer || !answer->isObject()) throw SwapError("The swap's status could not be read");
        delivered = SwapStatusPoller::wulvarOutcome(*answer);
        if (const std::string* payout = textAt(*answer, "payoutTxHash"); payout && !payout->empty())
            learned.set("payoutTxHash", *payout);
    } else {
        auto orderId = nonEmpty(textOf(record, "orderId"));
        // An order whose id was not known when it was sent is found by its transaction.
        if (!orderId && receipt) {
            // Waits for a receipt, since an order can only be found once its transaction is mined.
            // The id is returned even if the order is still open, so the next round can ask for
            // its status directly.
            orderId = lookups_.orderIdFromTx(hash);
            if (orderId) learned.set("orderId", *orderId);
        }
        if (!orderId) return learned;
        const auto answer = lookups_.orderStatus(*orderId);
        if (!answer || !answer->isObject()) throw SwapError("The swap's status could not be read");
        delivered = SwapStatusPoller::debridgeOutcome(*answer);
        if (const std::string* fulfilled = textAt(*answer, "dstChainTxHash"); fulfilled && !fulfilled->empty())
            learned.set("fulfilledTxHash", *fulfilled);
    }
    // As long as no outcome is known "txStatus" is left out, and that absence is what keeps the
    // record pending.
    if (delivered) learned.set("txStatus", *delivered ? "confirmed" : "failed");
    return learned;
}

// Works in two phases: first all look-ups, which may be slow, then a single revision of the store
// with what they learnt. A cancellation during the look-ups therefore leaves the store untouched
// for the whole round.
SwapHistory::SettleRound SwapHistory::settlePendingSwaps()
{
    SettleRound round;
    if (!context_.storage()) return round;
    TransactionStore store(context_.storage());
    std::vector<std::pair<std::string, Json>> learnt; // by hash
    for (const Json& record : store.pending()) {
        // The pending list is filtered again because only swaps that carry a hash can be looked up
        // here.
        if (!pendingSwap(record)) continue;
        try {
            learnt.emplace_back(textOf(record, "hash"), lookUpSwap(record));
        } catch (const CancelledError&) {
            throw;
        } catch (const std::exception&) {
            // A failed look-up counts in both numbers, as unanswered and as still pending, and
            // does not stop the other records.
            ++round.unanswered;
            ++round.pending;
        }
    }
    bool learntAny = false;
    for (const auto& [hash, fields] : learnt) {
        // Only a decided status counts as settled. A record that merely gained an order id or a
        // fee counts as pending, yet is still worth a write.
        ++(fields.find("txStatus") ? round.settled : round.pending);
        learntAny = learntAny || !fields.object()->empty();
    }
    if (!learntAny) return round;
    try {
        store.revise(TransactionStore::Scope::pending, [&](const JsonArray& pending) {
            std::vector<TransactionStore::Revision> revisions;
            for (std::size_t i = 0; i < pending.size(); ++i) {
                // Only records still pending: a screen may have settled one meanwhile.
                if (!pendingSwap(pending[i])) continue;
                TransactionStore::Revision revision{.record = i};
                // Records are matched by hash because their positions may have changed since they
                // were read above.
                for (const auto& [hash, fields] : learnt)
                    if (hash == textOf(pending[i], "hash"))
                        for (const auto& [key, value] : *fields.object()) revision.fields.set(key, value);
                if (revision.fields.size() > 0) revisions.push_back(std::move(revision));
            }
            return revisions;
        });
    } catch (const std::exception&) {
        // Nothing was stored, so the decided swaps count as pending again: 2 settled and 1 pending
        // become 0 settled and 3 pending, with one more unanswered.
        round.unanswered += 1;
        round.pending += round.settled;
        round.settled = 0;
    }
    return round;
}

bool SwapHistory::confirmSwapTransaction(std::string_view orderIdOrHash)
{
    return setSwapStatus(orderIdOrHash, "confirmed");
}

bool SwapHistory::failSwapTransaction(std::string_view orderIdOrHash)
{
    return setSwapStatus(orderIdOrHash, "failed");
}

bool SwapHistory::setSwapStatus(std::string_view orderIdOrHash, std::string_view status)
{
    // An empty key must not get through, as it would match a record whose order id or hash is an
    // empty text.
    if (!context_.storage() || orderIdOrHash.empty()) return false;
    bool changed = false;
    try {
        TransactionStore(context_.storage()).revise(TransactionStore::Scope::swaps, [&](const JsonArray& swaps) {
            auto matching = [&](std::string_view key) {
                return std::find_if(swaps.begin(), swaps.end(), [&](const Json& element) {
                    const std::string* value = SwapJson::textAt(element, key);
                    return value && *value == orderIdOrHash;
                });
            };
            // The order id is searched through all swaps before any hash is considered, so a match
            // by order id wins even if a record nearer the front matches by hash.
            auto found = matching("orderId");
            if (found == swaps.end()) found = matching("hash");
            changed = found != swaps.end();
            // A record that already has this status needs no revision, but it was found, so the
            // caller still gets true.
            if (!changed || textOf(*found, "txStatus") == status) return std::vector<TransactionStore::Revision>{};
            return std::vector<TransactionStore::Revision>{
                {.record = static_cast<std::size_t>(found - swaps.begin()), .fields = Json::objectOf({{"txStatus", Json(status)}})}};
        });
    } catch (const std::exception&) {
        // The callback may already have set the flag when the write fails, so the failure is
        // reported here and not through it.
        return false;
    }
    return changed;
}

JsonArray SwapHistory::localHistory(std::string_view address) const
{
    if (!context_.storage()) return {};
    // Only the owner's swap records are read, whatever the history's length.
    const JsonArray stored = TransactionStore(context_.storage()).swaps(address);
    // The pointers refer into the stored array, which must stay unchanged until the items are
    // built. Sorting them avoids moving whole records, and the stable sort leaves equal times in
    // the store's order.
    std::vector<const Json*> records;
    for (const Json& record : stored) records.push_back(&record);
    std::stable_sort(records.begin(), records.end(),
                     [](const Json* a, const Json* b) { return timestampOf(*a) > timestampOf(*b); });

    JsonArray items;
    items.reserve(records.size());
    for (const Json* pointer : records) {
        const Json& record = *pointer;
        const std::string* orderId = SwapJson::textAt(record, "orderId");
        const std::string* hash = SwapJson::textAt(record, "hash");
        const std::string* id = SwapJson::textAt(record, "id");
        const std::string* txStatus = SwapJson::textAt(record, "txStatus");
        // Confirmed is 1 and failed is 3; a pending, missing or unknown status is 0.
        const int status = !txStatus ? 0 : *txStatus == "confirmed" ? 1 : *txStatus == "failed" ? 3 : 0;
        const double timestamp = timestampOf(record);
        // "OrderId" falls back to the hash and then to the record's id; SwapHistoryPages compares
        // it and "TxHash" with the backend's items to recognise two copies of one swap.
        // "FulfilledTxHash" is filled only for a confirmed swap, from the delivery hash, else the
        // payout hash, else the source hash. The clamp on the time keeps its cast to an integer in
        // range.
        items.push_back(Json::objectOf({
            {"Id", Json(itemId(timestamp))},
            {"OrderId", Json(orderId ? *orderId : hash ? *hash : id ? *id : std::string())},
            {"TxHash", Json(hash ? *hash : std::string())},
            {"SrcChainId", orNull(record, "fromChainId")},
            {"DstChainId", orNull(record, "toChainId")},
            {"SrcNetworkSymbol", Json(lookups_.chainName(chainOf(record, "fromChainId")))},
            {"DstNetworkSymbol", Json(lookups_.chainName(chainOf(record, "toChainId")))},
            {"SrcTokenSymbol", orNull(record, "fromSymbol")},
            {"SrcTokenAddress", Json("")},
            {"SrcAmount", orNull(record, "fromAmount")},
            {"SrcAmountUsd", Json(0)},
            {"DstTokenSymbol", orNull(record, "toSymbol")},
            {"DstTokenAddress", Json("")},
            {"DstEstimatedAmount", orNull(record, "toAmount")},
            {"DstAmountUsd", Json(0)},
            {"SourceAddress", orNull(record, "from")},
            {"DestinationAddress", Json("")},
            {"Status", Json(status)},
            {"FulfilledTxHash", status != 1 ? Json()
                                : !textOf(record, "fulfilledTxHash").empty() ? Json(textOf(record, "fulfilledTxHash"))
                                : !textOf(record, "payoutTxHash").empty()    ? Json(textOf(record, "payoutTxHash"))
                                : hash                                      ? Json(*hash)
                                                                            : Json()},
            {"CreatedAt", Json(ISO8601::fractional(static_cast<int64_t>(std::trunc(std::clamp(timestamp, -8.64e15, 8.64e15)))))},
        }));
    }
    return items;
}

std::shared_ptr<SwapHistoryPages> SwapHistory::pages(std::string_view address, int64_t limit) const
{
    // The walk holds the client, not the engine: a screen may keep it a little longer.
    std::shared_ptr<SwapBackendClient> backend = context_.backend();
    // The address is copied into a string because the walk can outlive the caller's view of it.
    auto remote = [backend, owner = std::string(address), limit](int64_t page) {
        return backend->swapHistory(owner, page, limit);
    };
    return std::make_shared<SwapHistoryPages>(std::move(remote), localHistory(address), limit);
}

SwapHistory::HistoryPage SwapHistory::load(std::string_view address, int64_t page, int64_t limit) const
{
    const auto walk = pages(address, limit);
    HistoryPage result = walk->next();
    // Each step hands out its records once and depends on the steps before it, so page 3 is
    // reached by three calls with the first two results discarded. A page below 1 gives the first.
    for (int64_t step = 2; step <= page; ++step) result = walk->next();
    return result;
}

std::string SwapHistory::historyAddress() const
{
    return context_.storage() ? SwapHistoryRules::historyAddress(AccountStore(context_.storage()).wallets()) : std::string();
}

} // namespace kovra
