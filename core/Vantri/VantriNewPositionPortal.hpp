#pragma once
// The deposit engine's requests to the portal that several callers share: the three loads of the
// new-position page, the quotes and estimates of a deposit, and the record of a sent deposit with
// its retry while the portal does not yet see the transaction. Each sends one request per attempt
// through VantriClient::portalResponse (reconnection allowed). Blocking: call on a worker.
#include <exception>
#include <functional>
#include <optional>
#include <string>

#include "Encoding/Json.hpp"
#include "Vantri/VantriClient.hpp"
#include "Vantri/VantriDepositRequests.hpp"
#include "Vantri/VantriNewPositionRules.hpp"

namespace kovra::VantriNewPosition {

// An answer's "data" unless it is missing or null; else the whole answer.
Json payload(const Json& answer);
// One request as VantriDepositRequests describes it.
JsonObject portalAnswer(VantriClient& client, const PortalRequest& request,
                        VantriClient::OkRule okRule = VantriClient::OkRule::unlessFalse);
// payload() as an object; the empty object for any other payload.
JsonObject payloadObject(const JsonObject& answer);
// "ok" is the boolean true.
bool answerOk(const JsonObject& answer);
// The payload object of a successful answer (empty when it is no object); Failure with the
// portal's message or the fallback otherwise.
JsonObject requiredPayload(const JsonObject& answer, std::string_view fallback);

// Throws Failure with the portal's message ("Failed to load intake config." without one); the
// client's own errors pass.
JsonObject loadIntakeConfig(VantriClient& client);
// Never fails: any failure gives the empty map, so the page still renders.
Balances loadMultiChainBalances(VantriClient& client);
// Never fails: none for any failure or a payload that is no object.
std::optional<JsonObject> loadBriselUlvarBalance(VantriClient& client);

struct Page {
    std::optional<JsonObject> config;
    std::exception_ptr configError; // set when the configuration failed; the caller decides
    Balances balances;
    std::optional<JsonObject> briselUlvar;
};
// The three loads at the same time, each on its own thread for the calling wallet.
Page loadPage(VantriClient& client);

// Throw Failure with the portal's message or their fallback ("Quote failed.", "Swap quote
// failed.", "Estimate failed."); the client's own errors pass. A swap quote succeeds only when the
// answer itself says "ok" true: one that does not say so must not lead to a swap.
JsonObject quoteDeposit(VantriClient& client, const std::string& sourceChain, const std::string& token, double amount,
                        const std::string& mode);
JsonObject fetchSwapQuote(VantriClient& client, const std::string& sourceChain, const std::string& token, double amount,
                          const std::string& mode);
// "src_token" only when not empty, "src_decimals" only when given.
JsonObject fetchBridgeEstimate(VantriClient& client, const std::string& sourceChain, double amount,
                               const std::string& srcToken = {}, std::optional<double> srcDecimals = std::nullopt);
// The whole answer, for the caller to judge. "amount" when a token amount is given, else
// "amount_usd" (the text "undefined" without either, as the portal has always received it). A
// caller that takes only a boolean true "ok" as a quote asks with OkRule::onlyTrue.
JsonObject fetchCollateralQuote(VantriClient& client, std::optional<double> amount, std::optional<double> amountUsd,
                                const std::string& chain, const std::optional<std::string>& symbol = std::nullopt,
                                VantriClient::OkRule okRule = VantriClient::OkRule::unlessFalse);
// Never fails: none for any failure or a payload that is no object.
std::optional<JsonObject> fetchTopPoolApr(VantriClient& client);

// Waits the given seconds (the run's cancellable sleep).
using Sleep = std::function<void(double seconds)>;
inline constexpr int recordAttempts = 4;
inline constexpr double recordPauseSeconds = 3;
// Posts the record of a sent deposit. A 400 whose message holds "pending confirmation" (any
// case) is posted again after a pause, four posts in all; then, and on any other failure, throws
// Failure with the portal's message. "ok" true with a truthy "error" is a failure too.
Json recordDepositWithRetry(VantriClient& client, const Json& record, const Sleep& sleep);

} // namespace kovra::VantriNewPosition
