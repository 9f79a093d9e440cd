/*
 * Gets a bearer token by posting a signed, time-stamped message, and keeps it for later calls. A
 * request looks in the cache first; on a miss it signs, posts, reads the token out of the answer
 * and stores it with an expiry. The cache is the state shared between threads, so it is read and
 * changed only under the lock.
 */
#include "Backend/UlvarBackendAuth.hpp"

#include "Backend/BackendHTTP.hpp"
#include "Encoding/TextCase.hpp"
#include "Signing/AccountSigner.hpp"

namespace kovra {

UlvarBackendAuth::UlvarBackendAuth(std::string origin, std::shared_ptr<URLSession> session, const Clock& clock)
    // The sign-in posts a signature and its answer is a bearer token: both stay on this origin.
    : http_(BackendHTTP::make(std::move(origin), std::move(session))), now_(clock)
{
}

std::optional<std::string> UlvarBackendAuth::tokenIn(const Json& answer)
{
    // An empty `data.token` still wins over a filled top-level one, and the caller then treats it
    // as no token.
    if (const Json* data = answer.find("data"); data && data->isObject())
        if (const Json* token = data->find("token"); token && token->string()) return *token->string();
    if (const Json* token = answer.find("token"); token && token->string()) return *token->string();
    return std::nullopt;
}

std::optional<SecretString> UlvarBackendAuth::token(std::string_view address, const AccountSigner& signer)
{
    const std::string key = TextCase::lower(address);
    {
        // This lock ends with the block, before the slow part, so two threads that both miss each
        // sign in and the later store replaces the earlier.
        std::lock_guard lock(lock_);
        auto found = cache_.find(key);
        if (found != cache_.end() && now_.now() < found->second.expiresAt) return found->second.token;
    }
    try {
        // The text signed must be the text sent, so it is built once: a second clock reading could
        // differ.
        const std::string message = std::string(messagePrefix) + std::to_string(now_.nowMilliseconds());
        Json body = Json::emptyObject();
        body.set("walletAddress", std::string(address));
        body.set("signatureHash", signer.signMessage(address, message));
        body.set("message", message);
        Json answer = http_.json(HTTPClient::Method::post, signInPath, {}, body);
        JsonWipe wipe(answer);
        auto token = tokenIn(answer);
        if (!token || token->empty()) return std::nullopt;
        SecretString secret(*token);
        std::fill(token->begin(), token->end(), '\0');
        std::lock_guard lock(lock_);
        // Expiry counts from after the answer: 82,800 seconds is 23 hours, so a token stored at
        // 09:00 is served until just before 08:00 the next day.
        cache_.insert_or_assign(key, Entry{secret, now_.now() + tokenLifetime});
        return secret;
    } catch (const std::exception&) {
        // Signing refused, transport, status or a body that is not JSON: no token, nothing cached.
        return std::nullopt;
    }
}

void UlvarBackendAuth::clear(std::string_view address)
{
    std::lock_guard lock(lock_);
    if (auto found = cache_.find(TextCase::lower(address)); found != cache_.end()) cache_.erase(found);
}

} // namespace kovra
