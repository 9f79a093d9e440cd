/*
 * Serves two reward schemes, XP on the maker service and a game check on the play service, each as
 * one route that reads and one that claims. The figures, the accepted user and the list of players
 * come from the seed, while claims are appended to the state under "rewards.xp" and
 * "rewards.dadi". The reading routes combine the two, so a claim shows up in the next read.
 * Addresses are stored in lowercase, and each lookup lowers its argument to match.
 */
#include "RewardsRoutes.hpp"

#include "Backend/RewardsClient.hpp"
#include "Encoding/TextCase.hpp"
#include "Envelopes.hpp"
#include "Keys/Accounts.hpp"
#include "PortalRoutes.hpp"
#include "State.hpp"

namespace kovra::standin::RewardsRoutes {
namespace {

// An absent body, a missing key and a value of another type all read as empty, so the callers need
// only one test for bad input.
std::string text(const std::optional<Json>& body, std::string_view key)
{
    const Json* value = body ? body->find(key) : nullptr;
    return value && value->string() ? *value->string() : std::string();
}

// Any well-formed address gets the same seeded figures; only the echoed address and the claimed
// status depend on the wallet.
void xpRewards(Exchange& exchange)
{
    const std::string wallet = exchange.query("walletAddress");
    if (!Accounts::isEVMAddress(wallet)) return Envelopes::makerError(exchange, 400, "walletAddress is required");
    Json data = exchange.state.seed().rewards.xp;
    data.set("walletAddress", TextCase::lower(wallet));
    // The address is read without a check because claimXp writes it into each record it adds. Code
    // that adds records under this key must do the same.
    for (const Json& claim : exchange.state.records("rewards.xp"))
        if (*claim.find("walletAddress")->string() == TextCase::lower(wallet)) data.set("verifyStatus", 1);
    Envelopes::maker(exchange, data);
}

// A claim may be repeated: xpRewards sets the same status of 1 however many records match.
void claimXp(Exchange& exchange)
{
    const auto body = exchange.json();
    const std::string wallet = text(body, "walletAddress");
    const std::string user = text(body, "userUuid");
    if (!Accounts::isEVMAddress(wallet) || user.empty())
        return Envelopes::makerError(exchange, 400, "userUuid and walletAddress are required");
    // If the seed holds no uuid string, every claim ends in this 404. The comparison is exact,
    // including case.
    const Json* seeded = exchange.state.seed().rewards.xp.find("uuid");
    if (!seeded || !seeded->string() || *seeded->string() != user)
        return Envelopes::makerError(exchange, 404, "Unknown user");
    exchange.state.record("rewards.xp", Json::objectOf({{"walletAddress", TextCase::lower(wallet)}, {"userUuid", user}}));
    Envelopes::maker(exchange, Json::objectOf({{"verified", true}}));
}

// Only the argument is lowered, so the seeded players must be written in lowercase to be found.
bool isPlayer(const State& state, const std::string& address)
{
    for (const std::string& player : state.seed().rewards.dadiPlayers)
        if (player == TextCase::lower(address)) return true;
    return false;
}

bool isVerified(const State& state, const std::string& address)
{
    for (const Json& verified : state.records("rewards.dadi"))
        if (*verified.find("address")->string() == TextCase::lower(address)) return true;
    return false;
}

// The two flags are independent: a player who has not signed yet gets data true and verified
// false. The reply is built here because its shape, with status and verified beside data, is the
// route's own.
void dadiEligibility(Exchange& exchange)
{
    const std::string address = exchange.query("address");
    if (!Accounts::isEVMAddress(address)) return Envelopes::makerError(exchange, 400, "address is required");
    Json body = Json::objectOf({{"status", "success"},
                                {"data", isPlayer(exchange.state, address)},
                                {"verified", isVerified(exchange.state, address)},
                                {"message", ""}});
    exchange.reply(200, body);
}

void verifyDadiWallet(Exchange& exchange)
{
    const auto body = exchange.json();
    const std::string address = text(body, "address");
    if (!Accounts::isEVMAddress(address)) return Envelopes::makerError(exchange, 400, "address is required");
    // The signer is derived from the signature over the fixed message and compared with the
    // lowered address. A signature that yields no signer gets the same 401 as one from another
    // wallet.
    auto signer = PortalRoutes::signer(std::string(RewardsClient::dadiVerifyMessage), text(body, "signature"));
    if (!signer || *signer != TextCase::lower(address))
        return Envelopes::makerError(exchange, 401, "Signature does not match the address");
    if (!isPlayer(exchange.state, address)) return Envelopes::makerError(exchange, 403, "Play three games first");
    // An address already on record is not added again, yet the answer is still a success, so a
    // client can repeat the call.
    if (!isVerified(exchange.state, address))
        exchange.state.record("rewards.dadi", Json::objectOf({{"address", TextCase::lower(address)}}));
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
