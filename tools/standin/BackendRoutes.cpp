#include "BackendRoutes.hpp"

#include "Encoding/TextCase.hpp"
#include "Envelopes.hpp"
#include "Keys/Accounts.hpp"
#include "PortalRoutes.hpp"
#include "State.hpp"

namespace kovra::standin::BackendRoutes {
namespace {

constexpr std::string_view messagePrefix = "Ulvar Wallet Auth: ";

std::string text(const std::optional<Json>& body, std::string_view key)
{
    const Json* value = body ? body->find(key) : nullptr;
    return value && value->string() ? *value->string() : std::string();
}

// The backend's failure envelope, which its clients read whatever the status.
void failure(Exchange& exchange, int status, const std::string& message)
{
    Json body = Json::emptyObject();
    body.set("status", "failure");
    body.set("data", Json());
    body.set("message", message);
    exchange.reply(status, body);
}

bool digitsOnly(std::string_view text)
{
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

void signIn(Exchange& exchange)
{
    const auto body = exchange.json();
    const std::string wallet = text(body, "walletAddress");
    const std::string signature = text(body, "signatureHash");
    const std::string message = text(body, "message");
    if (wallet.empty() || signature.empty() || message.empty())
        return failure(exchange, 400, "walletAddress, signatureHash and message are required");
    if (!Accounts::isEVMAddress(wallet)) return failure(exchange, 400, "Invalid wallet address");
    if (!message.starts_with(messagePrefix) || !digitsOnly(std::string_view(message).substr(messagePrefix.size())))
        return failure(exchange, 400, "Invalid sign-in message");
    auto recovered = PortalRoutes::signer(message, signature);
    if (!recovered) return failure(exchange, 401, "Invalid signature");
    if (*recovered != TextCase::lower(wallet)) return failure(exchange, 401, "Signature does not match wallet");
    Json data = Json::emptyObject();
    data.set("token", exchange.state.openSession(wallet));
    data.set("walletAddress", TextCase::lower(wallet));
    Envelopes::maker(exchange, data);
}

} // namespace

void add(RouteSet& routes)
{
    Router& maker = routes.service("maker");
    maker.post("/api/v1/profile/ulvar_authProfileDetails", signIn);
}

} // namespace kovra::standin::BackendRoutes
