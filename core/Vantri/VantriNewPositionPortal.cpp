/*
 * Sends the deposit requests to the portal and reduces its loose answers to a payload object, an
 * empty value or a Failure. Each request goes through portalAnswer; answerOk then judges the
 * answer and payload unwraps it. requiredPayload throws where the caller cannot go on without the
 * data, while optionalObject turns the same failures into none for extras the page can lack.
 * loadPage runs three loads at once, and each writes its own field of one Page.
 * recordDepositWithRetry belongs after the transaction is sent: it repeats the record, not the
 * transfer.
 */
#include "Vantri/VantriNewPositionPortal.hpp"

#include "Base/CancelToken.hpp"
#include "Encoding/JS.hpp"
#include "Encoding/TextCase.hpp"
#include "Network/TaskKit.hpp"
#include "Vantri/VantriDeposit.hpp"
#include "Vantri/VantriDepositRequests.hpp"
#include "Vantri/VantriNewPositionRoute.hpp"

namespace kovra::VantriNewPosition {

namespace {

// The payload object of a successful answer; none for a failure, a thrown error or another payload.
std::optional<JsonObject> optionalObject(VantriClient& client, const PortalRequest& request)
{
    // Failed answers, thrown errors and payloads of another kind all end as none, so a caller
    // cannot tell them apart.
    try {
        JsonObject answer = portalAnswer(client, request);
        if (!answerOk(answer)) return std::nullopt;
        Json data = payload(Json(answer));
        if (!data.isObject()) return std::nullopt;
        return *data.object();
    } catch (const CancelledError&) {
        // Cancellation has its own handler ahead of the general one, so a stopped run ends here
        // instead of going on as if the portal had no data.
        throw;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Runs on another thread, with a client of the calling one's wallet.
template <typename F>
std::function<int()> onWorker(VantriClient& client, const std::optional<std::string>& wallet, F work)
{
    // The wallet and the work are copied into the task but the client is held by reference, so the
    // client, and whatever the work itself refers to, must outlive the task.
    return [&client, wallet, work]() {
        // With no wallet bound there is nothing to make a separate client for, and the task uses
        // the caller's client itself.
        if (!wallet) {
            work(client);
            return 0;
        }
        // The new client may be gone once this statement ends, so the work must not keep a
        // reference to it.
        work(*client.forWallet(*wallet));
        return 0;
    };
}

} // namespace

JsonObject portalAnswer(VantriClient& client, const PortalRequest& request, VantriClient::OkRule okRule)
{
    return client.portalResponse(request.method, request.path, request.query, request.body, true, okRule);
}

bool answerOk(const JsonObject& answer)
{
    // Strict on purpose of type: a missing "ok", the text "true" and the number 1 all count as
    // failure.
    const Json* ok = answer.find("ok");
    return ok && ok->isBool() && *ok->boolean();
}

JsonObject payloadObject(const JsonObject& answer)
{
    // {"ok":true,"data":[1]} gives the empty object, while {"ok":true,"rate":2} has no "data" and
    // comes back whole, "ok" included.
    Json data = payload(Json(answer));
    return data.isObject() ? *data.object() : JsonObject();
}

// The payload object of a successful answer; Failure with the portal's message otherwise.
JsonObject requiredPayload(const JsonObject& answer, std::string_view fallback)
{
    // The check comes before unwrapping, because payload would hand back a failed answer without
    // "data" as if it were the result.
    if (!answerOk(answer)) {
        const Json whole(answer);
        throw Failure(portalErrorMessage(&whole, fallback));
    }
    return payloadObject(answer);
}

Json payload(const Json& answer)
{
    const Json* data = answer.find("data");
    // Only a missing or null "data" falls back to the whole answer; false, 0 or an empty object is
    // returned as the payload.
    return JS::isNullish(data) ? answer : *data;
}

JsonObject loadIntakeConfig(VantriClient& client)
{
    return requiredPayload(portalAnswer(client, VantriDepositRequests::intakeConfig()), "Failed to load intake config.");
}

Balances loadMultiChainBalances(VantriClient& client)
{
    try {
        JsonObject answer = portalAnswer(client, VantriDepositRequests::multiChainBalances());
        if (!answerOk(answer)) return {};
        Json data = payload(Json(answer));
        return balancesByChain(&data);
    } catch (const CancelledError&) {
        throw;
    } catch (const std::exception&) {
        return {};
    }
}

std::optional<JsonObject> loadBriselUlvarBalance(VantriClient& client)
{
    return optionalObject(client, VantriDepositRequests::briselUlvarBalance());
}

Page loadPage(VantriClient& client)
{
    Page page;
    // Read once, before the workers start, so all three loads ask for the same wallet.
    const std::optional<std::string> wallet = client.boundWallet();
    // The tasks write to different fields of page and so need no lock; page is read again only
    // after runParallel returns.
    TaskKit::runParallel(std::vector<std::function<int()>>{
        onWorker(client, wallet,
                  [&](VantriClient& mine) {
                      try {
                          page.config = loadIntakeConfig(mine);
                      } catch (const CancelledError&) {
                          throw;
                      } catch (const std::exception&) {
                          // The configuration's error is stored rather than thrown, so the
                          // balances loaded beside it are kept. The exception pointer preserves
                          // the error's type for a later rethrow on the calling thread.
                          page.configError = std::current_exception();
                      }
                  }),
        onWorker(client, wallet, [&](VantriClient& mine) { page.balances = loadMultiChainBalances(mine); }),
        onWorker(client, wallet, [&](VantriClient& mine) { page.briselUlvar = loadBriselUlvarBalance(mine); }),
    });
    return page;
}

JsonObject quoteDeposit(VantriClient& client, const std::string& sourceChain, const std::string& token, double amount,
                        const std::string& mode)
{
    // The request builder takes the amount first, unlike this function. Chain, token and mode are
    // all strings, so a swapped pair would still compile.
    return requiredPayload(portalAnswer(client, VantriDepositRequests::depositRouteQuote(amount, sourceChain, token, mode)),
                    "Quote failed.");
}

JsonObject fetchSwapQuote(VantriClient& client, const std::string& sourceChain, const std::string& token, double amount,
                          const std::string& mode)
{
    return requiredPayload(portalAnswer(client, VantriDepositRequests::depositSwapQuote(amount, sourceChain, token, mode),
                                        VantriClient::OkRule::onlyTrue),
                           "Swap quote failed.");
}

JsonObject fetchBridgeEstimate(VantriClient& client, const std::string& sourceChain, double amount,
                               const std::string& srcToken, std::optional<double> srcDecimals)
{
    return requiredPayload(portalAnswer(client, VantriDepositRequests::bridgeEstimate(amount, sourceChain, srcToken, srcDecimals)),
                    "Estimate failed.");
}

JsonObject fetchCollateralQuote(VantriClient& client, std::optional<double> amount, std::optional<double> amountUsd,
                                const std::string& chain, const std::optional<std::string>& symbol,
                                VantriClient::OkRule okRule)
{
    return portalAnswer(client, VantriDepositRequests::collateralQuote(amount, amountUsd, chain, symbol), okRule);
}

std::optional<JsonObject> fetchTopPoolApr(VantriClient& client)
{
    return optionalObject(client, VantriDepositRequests::strategyTopApr("ultra_safe"));
}

Json recordDepositWithRetry(VantriClient& client, const Json& record, const Sleep& sleep)
{
    // The loop has no condition of its own: it ends by returning the payload or by throwing.
    // Counting from 1 makes attempt the number of posts made so far.
    for (int attempt = 1;; ++attempt) {
        JsonObject answer = portalAnswer(client, VantriDepositRequests::createDeposit(record));
        const Json* error = answer.find("error");
        if (answerOk(answer) && !JS::truthy(error)) return payload(Json(answer));
        // The error may be an object with a "message" or a plain text: {"error":"busy"} is
        // reported as "busy" here, whereas requiredPayload would use its fallback.
        const Json* said = error && error->isObject() ? error->find("message") : error;
        const std::string message = JS::truthy(said) ? JS::string(said) : "Deposit was sent but could not be recorded.";
        const Json* status = answer.find("status");
        // Both signs are needed: the same words with status 500, or a 400 with other words, throw
        // at once without another post.
        const bool pending = status && status->number() == 400.0 &&
                             TextCase::lower(message).find("pending confirmation") != std::string::npos;
        if (!pending) throw Failure(message);
        sleep(recordPauseSeconds);
        if (attempt == recordAttempts) throw Failure(message);
    }
}

} // namespace kovra::VantriNewPosition
