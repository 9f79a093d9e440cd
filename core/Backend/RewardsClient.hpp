#pragma once
// The reward services of the maker: experience points and airdrop eligibility on the maker API
// ("api/v2/generals"), DAdi gaming rewards on the maker's play API ("api/v1/dadi"). Answers come
// back whole for the pages to read; no envelope status is examined. Calls block.
#include <memory>
#include <string>
#include <string_view>

#include "Network/HTTPClient.hpp"

namespace kovra {

class RewardsClient {
public:
    // The text a wallet signs (EIP-191) to prove the address it claims DAdi rewards for.
    static constexpr std::string_view dadiVerifyMessage = "C ciyaqx kh qwyzfo efshibqfx lsy Dronj Gaog HKfi pgsqenn";
    // The bundle settings naming the two origins.
    static constexpr std::string_view makerOriginSetting = "makerApiOrigin";
    static constexpr std::string_view playOriginSetting = "makerPlayApiOrigin";

    // On the origins of the bundle settings.
    explicit RewardsClient(std::shared_ptr<URLSession> session);
    RewardsClient(std::string makerOrigin, std::string playOrigin, std::shared_ptr<URLSession> session);

    // Each gives the answer's JSON (null for an empty body) and throws the HTTPClient errors.
    Json xpRewards(std::string_view wallet);
    Json claimXp(std::string_view userUuid, std::string_view wallet);
    Json dadiEligibility(std::string_view address); // {} unless the answer is an object
    Json verifyDadiWallet(std::string_view address, std::string_view signature);
    // Whether the eligibility answer's `data` is the JSON value true; false for any failure.
    bool isDadiEligible(std::string_view address);

private:
    HTTPClient generals_;
    HTTPClient dadi_;
};

} // namespace kovra
