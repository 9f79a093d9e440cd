/*
 * Sends the reward calls through two HTTP clients, one rooted at the maker origin and one at the
 * play origin, both built on the same session. What an answer means is left to the caller. Lookups
 * are gets with a query; the claim and the wallet verification are posts with a JSON body. Apart
 * from isDadiEligible, the calls let request errors through.
 */
#include "Backend/RewardsClient.hpp"

#include "Backend/BackendHTTP.hpp"
#include "Settings/BundleSettings.hpp"

namespace kovra {
namespace {

// A missing setting becomes an empty origin; nothing is raised here.
std::string setting(std::string_view key) { return BundleSettings::string(key).value_or(""); }

} // namespace

RewardsClient::RewardsClient(std::shared_ptr<URLSession> session)
    : RewardsClient(setting(makerOriginSetting), setting(playOriginSetting), std::move(session))
{
}

// A signature travels to the play API: both clients keep their requests on their origins.
RewardsClient::RewardsClient(std::string makerOrigin, std::string playOrigin, std::shared_ptr<URLSession> session)
    : generals_(BackendHTTP::make(makerOrigin + "/api/v2/generals", session)),
      dadi_(BackendHTTP::make(playOrigin + "/api/v1/dadi", session))
{
}

Json RewardsClient::xpRewards(std::string_view wallet)
{
    return generals_.json(HTTPClient::Method::get, "ulvar_fetchXUserXpRewards", {{"walletAddress", std::string(wallet)}});
}

Json RewardsClient::claimXp(std::string_view userUuid, std::string_view wallet)
{
    Json body = Json::objectOf({{"userUuid", Json(userUuid)}, {"walletAddress", Json(wallet)}});
    return generals_.json(HTTPClient::Method::post, "ulvar_markXpAsVerified", {}, body);
}

Json RewardsClient::dadiEligibility(std::string_view address)
{
    Json answer = dadi_.json(HTTPClient::Method::get, "ulvar_isDadiUserWithThreeUniqueGames",
                             {{"address", std::string(address)}});
    // An empty body, a list or a bare value becomes {}, so a caller can look up keys without
    // checking the kind first.
    return answer.isObject() ? answer : Json::emptyObject();
}

bool RewardsClient::isDadiEligible(std::string_view address)
{
    try {
        const Json* data = dadiEligibility(address).find("data");
        return data && data->boolean() == true;
    } catch (const std::exception&) {
        // A failed request ends here as false, whereas dadiEligibility lets its error through.
        return false;
    }
}

Json RewardsClient::verifyDadiWallet(std::string_view address, std::string_view signature)
{
    Json body = Json::objectOf({{"address", Json(address)}, {"signature", Json(signature)}});
    return dadi_.json(HTTPClient::Method::post, "ulvar_verifyDadiWallet", {}, body);
}

} // namespace kovra
