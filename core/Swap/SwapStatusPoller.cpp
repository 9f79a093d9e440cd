/*
 * Follows one submitted swap by asking for its status again and again and handing each new state
 * to the caller. The swap's type and ids choose the loop; both loops run through the same frame,
 * which asks, lets a small function read the answer into the state, publishes, and then stops or
 * sleeps. One state object lives through the whole loop, so details found early are still there
 * when a final status arrives. Everything runs on the calling thread, publishing included.
 */
#include "Swap/SwapStatusPoller.hpp"

#include <array>

#include "Base/CancelToken.hpp"
#include "Encoding/TextCase.hpp"
#include "Swap/SwapService.hpp"

namespace kovra::SwapStatusPoller {

namespace {

// These four must stay the same as the statuses wulvarOutcome decides on: this list ends the loop,
// that function tells success from failure.
constexpr std::array<std::string_view, 4> wulvarFinal{"SUCCESS", "WULVAR_DELIVERED", "FAILED", "WULVAR_DELIVERY_ERROR"};
constexpr std::array<std::string_view, 2> debridgeWaiting{"created", "none"};
// Entries are in lower case because the answer's status is lowered before the comparison:
// "SentUnlock" matches "sentunlock". An entry with a capital could never match.
constexpr std::array<std::string_view, 3> debridgeDelivered{"fulfilled", "sentunlock", "claimedunlock"};
constexpr std::array<std::string_view, 3> debridgeCancelled{"cancelled", "sentordercancel", "ordercancelled"};

template <std::size_t N>
bool among(const std::array<std::string_view, N>& list, std::string_view text)
{
    for (std::string_view entry : list)
        if (entry == text) return true;
    return false;
}

// Null when the key is missing, holds something other than text, or holds an empty text. The
// pointer refers into the answer and is good only while the answer lives.
const std::string* nonEmptyText(const Json& answer, std::string_view key)
{
    const Json* value = answer.find(key);
    const std::string* text = value ? value->string() : nullptr;
    return text && !text->empty() ? text : nullptr;
}

// An answer without the text leaves the field alone, so a payout hash learnt once is not wiped by
// a later answer that omits it.
void keepText(std::optional<std::string>& field, const Json& answer, std::string_view key)
{
    if (const std::string* text = nonEmptyText(answer, key)) field = *text;
}

// The shared frame of both loops: deadline, failures in a row, the pause between requests. Five
// failures in a row end the loop with nothing decided.
void poll(const Clock& clock, std::chrono::seconds interval, std::chrono::seconds limit,
          const std::function<std::optional<Json>()>& ask, const std::function<bool(const Json&, SwapPollState&)>& answered,
          SwapPollState& state,
          const std::function<void(const SwapPollState&)>& publish)
{
    const CancelToken token = CancelToken::current();
    // The deadline is tested only before a request, so one begun just in time may end after it.
    // With instant answers the WUlvar loop asks at 0, 8, ... 896 s, 113 times in all. Running out
    // of time publishes nothing further and leaves gaveUp false.
    const auto deadline = clock.monotonic() + limit;
    int failures = 0;
    try {
        while (!token.isCancelled() && clock.monotonic() < deadline) {
            const std::optional<Json> answer = ask();
            if (!answer || !answer->isObject()) {
                // Only the fifth failure in a row is published; the first four just wait out the
                // interval. With requests that fail at once, the deBridge loop gives up after
                // about 20 s (0, 5, 10, 15, 20).
                if (++failures >= failureLimit) {
                    state.gaveUp = true;
                    publish(state);
                    return;
                }
            } else {
                // Published before the stop is acted on, so that the final state also reaches the
                // caller.
                const bool stop = answered(*answer, state);
                publish(state);
                if (stop) return;
                // Any usable answer starts the count again: four failures, an answer and four more
                // failures do not end the loop.
                failures = 0;
            }
            clock.sleepFor(interval);
        }
    } catch (const CancelledError&) {
        // Cancelled while pausing: what was learnt stays as it is.
    }
}

} // namespace

Sources sources(SwapService& swap)
{
    // Both functions hold the service by reference, so it must outlive the returned sources and
    // any loop using them.
    return {[&swap](const std::optional<std::string>& quoteId, const std::optional<std::string>& orderId) {
                return swap.execution().wulvarStatus(quoteId, orderId);
            },
            [&swap](const std::string& orderId) { return swap.execution().orderStatus(orderId); }};
}

std::optional<std::string> present(const std::optional<std::string>& id)
{
    return id && !id->empty() ? id : std::nullopt;
}

// Compares case exactly, so "success" decides nothing; the deBridge counterpart ignores case.
std::optional<bool> wulvarOutcome(const Json& answer)
{
    const Json* value = answer.find("swapStatus");
    const std::string status = value && value->string() ? *value->string() : std::string();
    if (status == "SUCCESS" || status == "WULVAR_DELIVERED") return true;
    if (status == "FAILED" || status == "WULVAR_DELIVERY_ERROR") return false;
    return std::nullopt;
}

std::optional<bool> debridgeOutcome(const Json& answer)
{
    const Json* value = answer.find("status");
    const std::string status = TextCase::lower(value && value->string() ? *value->string() : std::string());
    if (among(debridgeDelivered, status)) return true;
    if (among(debridgeCancelled, status)) return false;
    return std::nullopt;
}

Loop loopFor(const SwapSubmitted& swap)
{
    // Either id is enough for a WUlvar swap. Every other type, unsupported included, depends on
    // the order id alone; a quote id does not help it.
    if (swap.swapType == SwapType::wulvarSwap) return present(swap.quoteId) || present(swap.orderId) ? Loop::wulvar : Loop::none;
    return present(swap.orderId) ? Loop::debridge : Loop::none;
}

void follow(const SwapSubmitted& swap, const Sources& sources, const Clock& clock,
            const std::function<void(const SwapPollState&)>& publish)
{
    SwapPollState learnt;
    switch (loopFor(swap)) {
    case Loop::none:
        return;
    case Loop::wulvar:
        poll(
            clock, wulvarInterval, wulvarLimit,
            [&] {
                // A thrown error becomes a missing answer, so it counts towards the failure limit
                // instead of ending the loop.
                try {
                    return sources.wulvarStatus(present(swap.quoteId), present(swap.orderId));
                } catch (const std::exception&) {
                    return std::optional<Json>();
                }
            },
            [](const Json& answer, SwapPollState& state) {
                const Json* status = answer.find("swapStatus");
                // Unlike the texts below, the status is replaced on each answer and becomes none
                // when the answer has no text there.
                state.wulvarStatus = status && status->string() ? std::optional<std::string>(*status->string()) : std::nullopt;
                keepText(state.swapProvider, answer, "swapProvider");
                keepText(state.payoutTxHash, answer, "payoutTxHash");
                keepText(state.reason, answer, "reason");
                // Compared exactly as the backend writes them.
                return among(wulvarFinal, state.wulvarStatus.value_or(""));
            },
            learnt, publish);
        return;
    case Loop::debridge:
        poll(
            clock, debridgeInterval, debridgeLimit,
            [&] {
                try {
                    // The order id is present here, because loopFor chooses this loop only for a
                    // non-empty one.
                    return sources.orderStatus(*swap.orderId);
                } catch (const std::exception&) {
                    return std::optional<Json>();
                }
            },
            [](const Json& answer, SwapPollState& state) {
                const Json* value = answer.find("status");
                const std::string status = TextCase::lower(value && value->string() ? *value->string() : std::string());
                // A status in none of the three lists leaves the step as it was and the loop goes
                // on.
                if (among(debridgeWaiting, status)) state.debridgeStep = "submitted";
                if (among(debridgeDelivered, status)) {
                    state.debridgeStep = "delivered";
                    keepText(state.fulfilledTxHash, answer, "dstChainTxHash");
                    return true;
                }
                if (among(debridgeCancelled, status)) {
                    state.debridgeStep = "cancelled";
                    state.debridgeError = std::string(cancelled);
                    return true;
                }
                return false;
            },
            learnt, publish);
        return;
    }
}

} // namespace kovra::SwapStatusPoller
