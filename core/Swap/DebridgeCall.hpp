#pragma once
// What the call data of a deBridge answer does, read before it is signed: the order a DLN source
// call places (createOrder, createSaltedOrder with their OrderCreation struct) and the forwarder's
// swap (strictlySwapAndCall) with the call it hands the outcome to. The run signs only a call it
// can read and whose reading is the swap the user reviewed; a call of any other shape is "unread"
// and is signed only when the user accepted exactly that in the review.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Base/Bytes.hpp"
#include "Encoding/BigUInt.hpp"

namespace kovra::DebridgeCall {

// Addresses read from call data are "0x" and 40 lower-case hex digits; the zero address is the
// native coin.
struct Order {
    std::string giveToken;
    BigUInt giveAmount;
    Bytes takeToken; // as the order holds it: 20 bytes for an EVM chain
    BigUInt takeAmount;
    BigUInt takeChainId;
    Bytes receiver; // receiverDst
    std::string patchAuthority; // givePatchAuthoritySrc
    Bytes orderAuthority;       // orderAuthorityAddressDst
    Bytes allowedTaker;
    Bytes externalCall;
    Bytes cancelBeneficiary; // allowedCancelBeneficiarySrc
};

// The forwarder's strictlySwapAndCall: the input swapped by the router, then the outcome handed to
// the target call.
struct Swap {
    std::string tokenIn;
    BigUInt amountIn;
    std::string router;
    std::string tokenOut;
    BigUInt amountOut; // the outcome the target call receives, exactly
    std::string refundRecipient;
    std::string target;
    Bytes targetData;
};

// Where a call's outcome goes, as the call says it: to whom, on which chain, at least how much of
// which token. Empty when the call does not say (an unread one).
struct Delivery {
    std::string receiver;
    BigUInt chainId;
    std::string token; // the zero address for the coin
    BigUInt minimumOutput;
};

struct Reading {
    enum class Kind { unread, order, swap };
    Kind kind = Kind::unread;
    std::optional<Swap> swap;
    // The order the call places, directly or as the forwarder's target call.
    std::optional<Order> order;
    // The forwarder's target call pays the outcome to an address on this chain (a coin payment or
    // a token transfer); none when it places an order or is of a shape the wallet does not know.
    std::optional<Delivery> payment;
};

// Reads call data. A selector of another shape, or a forwarder swap whose target call is of
// another shape, is unread; a known shape whose arguments are malformed (short, offsets or lengths
// out of range, dirty address words) is SwapError malformedCall.
Reading read(BytesView data);

// What the reviewed swap allows a call to do.
struct Expected {
    std::string wallet;   // the signer: refunds, cancellations and the order's patching are its
    std::string receiver; // the wallet, or the listed deposit address a WUlvar swap delivers to
    int64_t sourceChainId = 0;
    int64_t destinationChainId = 0;
    std::string sourceToken;      // deBridge's address of the token sold (the zero address for the coin)
    std::string destinationToken; // and of the token bought
    BigUInt giveBound;            // the most of the token sold the call may move: the approval or the value
};

// Where the call delivers, once it is the expected swap; SwapError naming what differs otherwise
// ("…; nothing was signed. Review the swap again."). An unread reading is SwapError unreadCall.
Delivery check(const Reading& reading, const Expected& expected);

inline constexpr std::string_view malformedCall = "deBridge's transaction data is malformed; nothing was signed.";
inline constexpr std::string_view unreadCall =
    "Kovra could not read what deBridge's transaction would do, so it was not signed. Review the swap again: "
    "you can confirm such a transaction there if you still want it.";

} // namespace kovra::DebridgeCall
