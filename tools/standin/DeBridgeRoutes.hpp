#pragma once
// deBridge's DLN order API on its own "debridge" service, seeded from "debridge":
//   GET supported-chains-info            {"chains": [...]}
//   GET token-list?chainId=…             {"tokens": {address: token}}
//   GET chain/estimation, dln/order/create-tx   quotes at the seed's prices
//   GET chain/transaction                 a same-chain swap to execute: the forwarder's
//                                         strictlySwapAndCall, sent to the DLN stub; once the
//                                         stub took it, an order like the others (see fill)
//   GET dln/order/create-tx with the order authorities: the order to execute, a createSaltedOrder
//                                        call sent to the DLN stub
//   GET dln/tx/:hash/order-ids           {"orderIds": [...]}: the orders the stub logged in that
//                                        transaction on a local chain, else the seed's
//   GET dln/order/:id/status             an order of its own: "Created", then "Fulfilled" with the
//                                        delivery's "dstChainTxHash" once delivered (see fill);
//                                        another's that a stub has seen: "Fulfilled"; else the
//                                        seed's status object; 404 for an unknown order
#include <cstdint>
#include <string>
#include <string_view>

#include "Encoding/BigUInt.hpp"
#include "Router.hpp"

namespace kovra::standin {
class State;
}

namespace kovra::standin::DeBridgeRoutes {

// Where the DLN source stub (tests/fixtures/evm/DlnSourceStub.sol) sits on every local EVM chain:
// deBridge's DLN source address, so the answers look like deBridge's own.
inline constexpr std::string_view dlnStub = "0xeF4fB24aD0916217251F553c0596F8Edc630EB66";
// The stub's Taken(bytes32,address,address,uint256,uint256,uint256) log.
inline constexpr std::string_view takenEvent = "Taken(bytes32,address,address,uint256,uint256,uint256)";
// The gas-limit hint of a same-chain swap.
inline constexpr std::string_view gasLimitHint = "150000";

// deBridge's call shapes as the answers write them, for tests that answer with other calls.
// Addresses are "0x" and 40 hex digits; a token's zero address is the coin.
struct OrderCall {
    std::string giveToken;
    BigUInt giveAmount;
    std::string takeToken;
    BigUInt takeAmount;
    uint64_t takeChainId = 0;
    std::string receiver;       // receiverDst
    std::string patchAuthority; // givePatchAuthoritySrc
    std::string orderAuthority; // orderAuthorityAddressDst
};
// DlnSource.createSaltedOrder(order, salt, no affiliate fee, referral code 0, no permit, no metadata).
std::string createSaltedOrderData(const OrderCall& order, uint64_t salt);
// The forwarder's strictlySwapAndCall through the stub, handing `amountOut` of `tokenOut` to
// `receiver`: the coin paid to it, a token by the token's own transfer(receiver, amountOut).
std::string swapAndPayData(const std::string& tokenIn, const BigUInt& amountIn, const std::string& tokenOut,
                           const BigUInt& amountOut, const std::string& refundRecipient, const std::string& receiver);
// The id the stub gives a salted order of `maker`: keccak256(maker ‖ salt as 8 bytes).
std::string saltedOrderId(const std::string& maker, uint64_t salt);

// What became of an order: `known` when the stand-in made it (a same-chain swap it answered is
// known by the order id the stub logged for it). Once a local chain's stub has taken it, its
// delivery is sent once (the order's amount of its token to its receiver on its destination chain,
// for a same-chain swap the quoted amount of its token out; to the maker's deposit address, WUlvar
// on the Ulvar chain to the order's maker) and `fulfilled` once that is mined, with the delivery's
// hash; an order whose destination chain does not run here is fulfilled without one. Blocks on the
// chains.
struct OrderFill {
    bool known = false;
    bool fulfilled = false;
    std::string hash;
};
OrderFill fill(State& state, const std::string& orderId);
// Fills every order the stub logged in the mined transaction `hash` (the wallet's report of a
// completed swap names it).
void fillTransaction(State& state, const std::string& hash);

void add(RouteSet& routes);

} // namespace kovra::standin::DeBridgeRoutes
