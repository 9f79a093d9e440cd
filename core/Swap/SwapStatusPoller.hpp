#pragma once
// Following a submitted swap until it is delivered on the other side: a WUlvar swap through the
// maker backend's status (every 8 s, at most 900 s), any other swap with a deBridge order id
// through the order's status (every 5 s, at most 600 s). Five unanswered requests in a row end the
// loop without an outcome: the swap is still being checked, never failed for want of an answer. A loop blocks on the given clock: callers run it on a worker and cancel it through the
// thread's CancelToken, which also ends a sleep at once.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "Base/Clock.hpp"
#include "Encoding/Json.hpp"
#include "Swap/SwapSubmitted.hpp"

namespace kovra {

class SwapService;

// What following a swap has learnt so far.
struct SwapPollState {
    std::string debridgeStep = "submitted"; // "submitted", "delivered", "cancelled" or "error"
    std::optional<std::string> fulfilledTxHash;
    std::optional<std::string> debridgeError;
    std::optional<std::string> wulvarStatus; // the backend's
    std::optional<std::string> swapProvider;
    std::optional<std::string> payoutTxHash;
    std::optional<std::string> reason;
    // Five requests in a row went unanswered: nothing is known of the swap, which stays pending and
    // is looked up again later.
    bool gaveUp = false;

    bool debridgeFailed() const { return debridgeStep == "error" || debridgeStep == "cancelled"; }
    bool operator==(const SwapPollState&) const = default;
};

namespace SwapStatusPoller {

inline constexpr std::string_view stillChecking =
    "Still checking: the swap's status could not be read just now. It stays pending and is looked up again later; "
    "do not send it again.";
inline constexpr std::string_view cancelled = "Swap was cancelled";
inline constexpr int failureLimit = 5;
inline constexpr std::chrono::seconds wulvarInterval{8}, wulvarLimit{900};
inline constexpr std::chrono::seconds debridgeInterval{5}, debridgeLimit{600};

// The engine's status requests: an answer, or none when the request failed in any way.
struct Sources {
    std::function<std::optional<Json>(const std::optional<std::string>& quoteId,
                                      const std::optional<std::string>& orderId)> wulvarStatus;
    std::function<std::optional<Json>(const std::string& orderId)> orderStatus;
};
Sources sources(SwapService& swap);

enum class Loop { none, wulvar, debridge };
// WUlvar swaps with a quote or order id, other swaps with an order id; nothing without ids (an
// empty id is none).
Loop loopFor(const SwapSubmitted& swap);

// The id when it is a non-empty text.
std::optional<std::string> present(const std::optional<std::string>& id);

// What one status answer decides: delivered (true), failed or cancelled (false), or nothing yet.
std::optional<bool> wulvarOutcome(const Json& answer);
std::optional<bool> debridgeOutcome(const Json& answer);

// Runs the swap's loop until a final status, five failures in a row, its deadline or
// cancellation; `publish` gets the whole state after every change. Never throws.
void follow(const SwapSubmitted& swap, const Sources& sources, const Clock& clock,
            const std::function<void(const SwapPollState&)>& publish);

} // namespace SwapStatusPoller

} // namespace kovra
