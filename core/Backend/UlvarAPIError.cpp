/*
 * Turns a backend reply into its data or a thrown error. check works in a fixed order: the 401,
 * whether the body parses as JSON, the "failure" envelope, and last the HTTP status. Of its throws
 * only the 401 sets isAuthError, so the other failures do not send the user to sign in.
 * stakeMayBeReceived builds the error for an unanswered stake and is the one place that fills
 * stake_.
 */
#include "Backend/UlvarAPIError.hpp"

#include "Encoding/JS.hpp"

namespace kovra {

// The base is initialised before the members, so it reads message before message_ moves from it.
UlvarAPIError::UlvarAPIError(std::string message, std::optional<std::string> code, std::vector<std::string> fieldErrors,
                             bool isAuthError)
    : Error(message), message_(std::move(message)), code_(std::move(code)), fieldErrors_(std::move(fieldErrors)),
      isAuthError_(isAuthError)
{
}

UlvarAPIError UlvarAPIError::stakeMayBeReceived(StakeMaybeReceived stake)
{
    UlvarAPIError error(std::string(stakeMayBeReceivedText), std::nullopt, {}, false);
    error.stake_ = std::move(stake);
    return error;
}

Json UlvarAPIError::check(int status, BytesView body)
{
    const std::string statusText = std::to_string(status);
    // Tested before the body: a 401 is an expired session whatever it says.
    if (status == 401) throw auth(expiredText);

    Json value;
    try {
        JsonParseOptions options;
        options.allowFragments = true;
        value = Json::parse(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()), options);
    } catch (const JsonError&) {
        throw UlvarAPIError("Unexpected response (" + statusText + ").", std::nullopt, {}, false);
    }

    const Json* envelopeStatus = value.find("status");
    // Tested before the HTTP status, so a 200 carrying "failure" still throws.
    if (envelopeStatus && envelopeStatus->string() && *envelopeStatus->string() == "failure") {
        const Json* data = value.find("data");
        const Json* inner = data && data->isObject() ? data : nullptr;
        const Json* message = JS::coalesce({inner ? inner->find("message") : nullptr, value.find("message")});
        std::optional<std::string> code;
        if (const Json* found = inner ? inner->find("code") : nullptr; found && found->string()) code = *found->string();
        // ["Name missing", "Amount too low"] gives the message "Name missing Amount too low" and
        // two field errors.
        if (message && message->isArray()) {
            std::vector<std::string> fields;
            std::string joined;
            for (const Json& item : *message->array()) {
                if (!fields.empty()) joined += ' ';
                fields.push_back(JS::string(item));
                joined += fields.back();
            }
            throw UlvarAPIError(std::move(joined), std::move(code), std::move(fields), false);
        }
        std::string text = message && !message->isNull() ? JS::string(message) : "Request failed.";
        throw UlvarAPIError(std::move(text), std::move(code), {}, false);
    }

    // A 2xx answer needs no "success" mark to pass; without data the result is null.
    if (status >= 200 && status <= 299) {
        const Json* data = value.find("data");
        return data ? *data : Json();
    }
    const Json* message = value.find("message");
    // With status 503, a message that is absent or "" gives "Request failed (503).".
    std::string text = JS::truthy(message) ? JS::string(message) : "Request failed (" + statusText + ").";
    throw UlvarAPIError(std::move(text), std::nullopt, {}, false);
}

} // namespace kovra
