#pragma once
// deBridge's DLN order API on its own "debridge" service, seeded from "debridge":
//   GET supported-chains-info            {"chains": [...]}
//   GET token-list?chainId=…             {"tokens": {address: token}}
//   GET chain/estimation, dln/order/create-tx   quotes at the seed's prices
//   GET chain/transaction                 a same-chain swap to execute, sent to the DLN stub
//   GET dln/order/create-tx with the order authorities: the order to execute, sent to the DLN stub
//   GET dln/tx/:hash/order-ids           {"orderIds": [...]}: the orders the stub logged in that
//                                        transaction on a local chain, else the seed's
//   GET dln/order/:id/status             "Fulfilled" once a local chain's stub has seen the order,
//                                        else the seed's status object; 404 for an unknown order
#include <string_view>

#include "Router.hpp"

namespace kovra::standin::DeBridgeRoutes {

// Where the DLN source stub (tests/fixtures/evm/DlnSourceStub.sol) sits on every local EVM chain:
// deBridge's DLN source address, so the answers look like deBridge's own.
inline constexpr std::string_view dlnStub = "0xeF4fB24aD0916217251F553c0596F8Edc630EB66";
// The stub's Taken(bytes32,address,address,uint256,uint256,uint256) log, and its call.
inline constexpr std::string_view takenEvent = "Taken(bytes32,address,address,uint256,uint256,uint256)";
inline constexpr std::string_view takeCall = "take(bytes32,address,uint256,uint256)";
// The gas-limit hint of a same-chain swap.
inline constexpr std::string_view gasLimitHint = "150000";

void add(RouteSet& routes);

} // namespace kovra::standin::DeBridgeRoutes
