#pragma once
// Carrying out one reviewed swap: the checks before the engine is called, the engine's parameters
// from the reviewed quote, the engine call, and the record of the swap in the wallet's
// transactions, saved before the caller hears of it. Blocks: callers run it on a worker. No key
// is read here: the engine signs through the signer the run is given; the caller gets back the
// submitted swap.
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "Accounts/AccountInfo.hpp"
#include "Swap/SwapExecution.hpp"
#include "Swap/SwapHistory.hpp"
#include "Swap/SwapSubmitted.hpp"

namespace kovra {
class SwapService;
} // namespace kovra

namespace kovra::SwapRunner {

inline constexpr std::string_view missingQuote = "Missing swap quote. Please fetch a new quote and try again.";
inline constexpr std::string_view noAccount = "No wallet found for the selected source chain.";
inline constexpr std::string_view accountChanged = "The account changed since you reviewed this swap. Review it again.";

// What the run needs of the engine; SwapService gives them, tests give their own. `signer` signs
// for the swap's account (the session's signer in the application).
struct Engine {
    std::function<std::optional<AccountInfo>(int64_t chainId)> swapAccount;
    std::function<SwapExecution::Result(const SwapExecution::Params&)> execute;
    std::function<bool(const SwapHistory::SubmittedSwap&)> save;
    std::function<SwapReview(const SwapExecution::Params&)> review;
    std::shared_ptr<const AccountSigner> signer;
};
Engine engine(SwapService& swap, std::shared_ptr<const AccountSigner> signer);

// The engine's parameters: the reviewed amount and sides, the reviewed wallet by its address with
// the signer that signs for it, the figures the quote showed (estimates only when given: an empty
// or zero one is absent).
SwapExecution::Params params(const SwapHandoff& execution, std::shared_ptr<const AccountSigner> signer);
// What the engine will sign for the execution, asked without a signer: the same account checks as
// execute(), then the engine's review; its errors unchanged.
SwapReview review(const SwapHandoff& execution, const Engine& engine);
// The stored record of an accepted swap.
SwapHistory::SubmittedSwap record(const SwapHandoff& execution, const SwapExecution::Result& result);
SwapSubmitted submitted(const SwapHandoff& execution, const SwapExecution::Result& result);

// Throws SwapError missingQuote, noAccount, accountChanged or SwapReviewRules::notReviewed before
// the engine is called (the signing account must be the wallet the user reviewed, and the engine's
// review must have been shown), then the engine's errors unchanged.
SwapSubmitted execute(const SwapHandoff& execution, const Engine& engine);

} // namespace kovra::SwapRunner
