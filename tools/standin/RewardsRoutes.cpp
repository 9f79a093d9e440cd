#include "RewardsRoutes.hpp"

#include "Backend/RewardsClient.hpp"
#include "Encoding/TextCase.hpp"
#include "Envelopes.hpp"
#include "Keys/Accounts.hpp"
#include "PortalRoutes.hpp"
#include "State.hpp"

namespace kovra::standin::RewardsRoutes {
namespace {

std::string text(const std::optional<Json>& body, std::string_view key)
{
    const Json* value = body ? body->find(key) : nullptr;
    return value && value->string() ? *value->string() : std::string();
}

void xpRewards(Exchange& exchange)
{
    const std::string wallet = exchange.query("walletAddress");
    if (!Accounts::isEVMAddress(wallet)) return Envelopes::makerError(exchange, 400, "walletAddress is required");
    Json data = exchange.state.seed().rewards.xp;
    data.set("walletAddress", TextCase::lower(wallet));
    for (const Json& claim : exchange.state.records("rewards.xp"))
        if (*claim.find("walletAddress")->string() == TextCase::lower(wallet)) data.set("verified", true);
    Envelopes::maker(exchange, data);
}

void claimXp(Exchange& exchange)
{
    const auto body = exchange.json();
    const std::string wallet = text(body, "walletAddress");
    const std::string user = text(body, "userUuid");
    if (!Accounts::isEVMAddress(wallet) || user.empty())
        return Envelopes::makerError(exchange, 400, "userUuid and walletAddress are required");
    const Json* seeded = exchange.state.seed().rewards.xp.find("userUuid");
    if (!seeded || !seeded->string() || *seeded->string() != user)
        return Envelopes::makerError(exchange, 404, "Unknown user");
    exchange.state.record("rewards.xp", Json::objectOf({{"walletAddress", TextCase::lower(wallet)}, {"userUuid", user}}));
    Envelopes::maker(exchange, Json::objectOf({{"verified", true}}));
}

bool isPlayer(const State& state, const std::string& address)
{
    for (const std::string& player : state.seed().rewards.dadiPlayers)
        if (player == TextCase::lower(address)) return true;
    return false;
}

void dadiEligibility(Exchange& exchange)
{
    const std::string address = exchange.query("address");
    if (!Accounts::isEVMAddress(address)) return Envelopes::makerError(exchange, 400, "address is required");
    Envelopes::maker(exchange, Json(isPlayer(exchange.state, address)));
}

void verifyDadiWallet(Exchange& exchange)
{
    const auto body = exchange.json();
    const std::string address = text(body, "address");
    if (!Accounts::isEVMAddress(address)) return Envelopes::makerError(exchange, 400, "address is required");
    auto signer = PortalRoutes::signer(std::string(RewardsClient::dadiVerifyMessage), text(body, "signature"));
    if (!signer || *signer != TextCase::lower(address))
        return Envelopes::makerError(exchange, 401, "Signature does not match the address");
    if (!isPlayer(exchange.state, address)) return Envelopes::makerError(exchange, 403, "Play three games first");
    Envelopes::maker(exchange, Json::objectOf({{"verified", true}}));
}

} // namespace

void add(RouteSet& routes)
{
    Router& maker = routes.service("maker");
    maker.get("/api/v2/generals/ulvar_fetchXUserXpRewards", xpRewards);
    maker.post("/api/v2/generals/ulvar_markXpAsVerified", claimXp);
    Router& play = routes.service("play");
    play.get("/api/v1/dadi/ulvar_isDadiUserWithThreeUniqueGames", dadiEligibility);
    play.post("/api/v1/dadi/ulvar_verifyDadiWallet", verifyDadiWallet);
}

} // namespace kovra::standin::RewardsRoutes
