#pragma once
// The maker's reward services, seeded from "rewards":
//   maker GET  api/v2/generals/ulvar_fetchXUserXpRewards?walletAddress=…   the wallet's XP: the seeded
//         {uuid, xp, rewardAmount, airdropLevel, verifyStatus}, verifyStatus 1 once claimed
//   maker POST api/v2/generals/ulvar_markXpAsVerified {userUuid, walletAddress}: the seeded uuid
//   play  GET  api/v1/dadi/ulvar_isDadiUserWithThreeUniqueGames?address=…  {status, data: Boolean,
//         verified: Boolean}
//   play  POST api/v1/dadi/ulvar_verifyDadiWallet {address, signature}: the signature must be the
//         address's EIP-191 signature of the fixed DAdi text
#include "Router.hpp"

namespace kovra::standin::RewardsRoutes {

void add(RouteSet& routes);

} // namespace kovra::standin::RewardsRoutes
