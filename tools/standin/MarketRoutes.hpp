#pragma once
// The peer-to-peer market on the "market" service, seeded from "market", every answer in the
// market's envelope {"status", "data", "message"} (a failure: "status" "failure" and data.code):
//   POST api/v2/tesmo-p2p/ulvar_p2pAuthChallenge {address}   EIP-712 sign-in typed data and its nonce
//   POST …/ulvar_p2pAuthVerify {address, nonce, signature}    the signature must be the address's
//   GET  …/ulvar_p2pConfig, …/ulvar_p2pOrderBook?sort&limit, …/ulvar_p2pTrades?limit
// and, with "Authorization: Bearer <token>" of a live session (else 401 P2P_AUTH_REQUIRED):
//   GET  …/ulvar_p2pPosition, …/ulvar_p2pMyActivity?limit, …/ulvar_p2pPayment/<uuid>,
//        …/ulvar_p2pClaimHistory?limit
//   POST …/ulvar_p2pNonce {purpose}, …/ulvar_p2pClaimNonce {}   single-use nonces, "0x" + 64 hex
//   POST …/ulvar_p2pCreateOrder, …/ulvar_p2pCancelOrder, …/ulvar_p2pCreatePayment,
//        …/ulvar_p2pClaimPoolCredits                           EIP-712 signed by the session's wallet
//   POST …/ulvar_p2pSubmitPayment {paymentUuid, txHash}        the Tolk transfer must be mined on
//        the local Ulvar chain, from the buyer to the collection wallet, of the payment's gross
// The seeded account history (sales, buys, claims) comes after what was done here; a claim of pool
// credits takes them all (below the seeded minimum: 400 BELOW_MIN_CLAIM) and stays in progress
// (409 CLAIM_IN_PROGRESS); an open order waiting whole in the queue is not on the book.
// A payment's gross is the market's own sum of its legs (at the seeded commission, payer and
// rate) with a tag, never more than the buyer's signed maxGrossWei.
#include <string>

#include "Encoding/Json.hpp"
#include "Router.hpp"

namespace kovra::standin::MarketRoutes {

inline constexpr const char* service = "market";

void add(RouteSet& routes);

// The sign-in domain and every action's: the market's name, version "1", the Ulvar chain id.
JsonObject domain(uint64_t ulvarChainId);

} // namespace kovra::standin::MarketRoutes
