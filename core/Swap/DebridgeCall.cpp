/*
 * Decodes the call data of a swap transaction and holds it against what the user reviewed. read()
 * picks a layout by the four-byte selector and fills a Reading without judging it; check() then
 * compares that Reading with the Expected values, throws at the first difference, and returns
 * where the outcome goes. An order is decoded by the same code whether it is the call itself or
 * the target of a forwarder swap. Addresses are compared through tokenKey(), so spelling does not
 * matter.
 */
#include "Swap/DebridgeCall.hpp"

#include <array>

#include "Encoding/Hex.hpp"
#include "Encoding/TextCase.hpp"
#include "Network/ABI.hpp"
#include "Network/JSONRPCClient.hpp"
#include "Signing/Ethereum.hpp"
#include "Swap/SwapError.hpp"
#include "Swap/SwapRecords.hpp"

namespace kovra::DebridgeCall {

namespace {

using Selector = std::array<uint8_t, 4>;

// createOrder((address,uint256,bytes,uint256,uint256,bytes,address,bytes,bytes,bytes,bytes),bytes,uint32,bytes)
constexpr Selector createOrder{0xfb, 0xe1, 0x6c, 0xa7};
// createSaltedOrder((…the same struct…),uint64,bytes,uint32,bytes,bytes)
constexpr Selector createSaltedOrder{0xb9, 0x30, 0x37, 0x01};
// strictlySwapAndCall(address,uint256,bytes,address,bytes,address,uint256,address,address,bytes)
constexpr Selector strictlySwapAndCall{0x4d, 0x81, 0x60, 0xba};
// transfer(address,uint256)
constexpr Selector erc20Transfer{0xa9, 0x05, 0x9c, 0xbb};

// The selector and two words: 4 + 64 = 68 bytes. read() asks for exactly this size, so a transfer
// with bytes after its arguments is not taken for one.
constexpr std::size_t transferSize = 4 + 2 * 32;

// The size test comes first, so that data shorter than a selector is not read past its end.
bool hasSelector(BytesView data, const Selector& selector)
{
    return data.size() >= 4 && std::equal(selector.begin(), selector.end(), data.begin());
}

BigUInt number(const ABI::Reader& args, std::size_t index) { return BigUInt(args.uint(index)); }

// The indices are the positions in the call's struct, and the initialiser follows the order of
// Order's fields. Both must stay in step: exchanging two fields of the same type, such as 3 and 4,
// would still compile and would swap the amount with the chain id.
Order order(const ABI::Reader& fields)
{
    return Order{fields.address(0),  number(fields, 1), fields.bytes(2), number(fields, 3),
                 number(fields, 4),  fields.bytes(5),   fields.address(6), fields.bytes(7),
                 fields.bytes(8),    fields.bytes(9),   fields.bytes(10)};
}

// An order call's arguments: the struct first, then (createOrder) affiliate fee, referral code and
// permit, or (createSaltedOrder) salt, affiliate fee, referral code, permit and metadata. Every
// argument is read, so a call whose tail is malformed is refused whole.
std::optional<Order> orderCall(BytesView data)
{
    // The minimum keeps subspan in range for data under four bytes, which then matches neither
    // selector and gives none.
    const ABI::Reader args(data.subspan(std::min<std::size_t>(4, data.size())));
    if (hasSelector(data, createOrder)) {
        Order out = order(args.tuple(0));
        // The results of these reads are dropped; they are made because a malformed argument
        // throws RPCError, which read() turns into SwapError. The second argument of small() is
        // the width in bits, 32 for a uint32.
        args.bytes(1);
        args.small(2, 32);
        args.bytes(3);
        return out;
    }
    if (hasSelector(data, createSaltedOrder)) {
        Order out = order(args.tuple(0));
        args.small(1, 64);
        args.bytes(2);
        args.small(3, 32);
        args.bytes(4);
        args.bytes(5);
        return out;
    }
    return std::nullopt;
}

// Gives an address one spelling, so that equality of strings is equality of addresses: whatever
// isNative accepts becomes the one native constant, the rest is lower-cased. It serves for wallets
// and receivers as well as tokens.
std::string tokenKey(std::string_view address)
{
    return SwapConstants::isNative(address) ? std::string(SwapConstants::nativeTokenAddress) : TextCase::lower(address);
}

// The address an order's bytes field names on an EVM chain; none for any other length.
std::optional<std::string> evmAddress(const Bytes& field)
{
    if (field.size() != 20) return std::nullopt;
    return "0x" + hex(field);
}

// A field that is not 20 bytes long names no EVM address and so matches nothing.
bool names(const Bytes& field, std::string_view address)
{
    const auto read = evmAddress(field);
    return read && tokenKey(*read) == tokenKey(address);
}

// The text continues "would", so it has to start with a verb: "sell more than…". It does not
// return, and the lines after each test count on that.
[[noreturn]] void differs(const std::string& what)
{
    throw SwapError("deBridge's transaction would " + what + "; nothing was signed. Review the swap again.");
}

// For messages only: 20 bytes read as an address, an empty field as "nobody", and a field of 32
// bytes as its 64 hex digits.
std::string shown(const Bytes& field)
{
    const auto address = evmAddress(field);
    return address ? *address : field.empty() ? std::string("nobody") : "0x" + hex(field);
}

// The token sold and its bound are parameters because they depend on the route: a direct order
// sells the reviewed token, an order after a swap sells that swap's outcome.
Delivery checkOrder(const Order& order, const Expected& expected, const std::string& sourceToken, const BigUInt& giveBound)
{
    if (tokenKey(order.giveToken) != tokenKey(sourceToken)) differs("sell another token than the one you reviewed");
    if (order.giveAmount > giveBound) differs("sell more than the amount you reviewed");
    if (order.takeChainId != BigUInt(static_cast<uint64_t>(expected.destinationChainId)))
        differs("deliver on chain " + order.takeChainId.description() + ", not on chain " +
                std::to_string(expected.destinationChainId));
    if (!names(order.takeToken, expected.destinationToken)) differs("deliver another token than the one you chose");
    if (!names(order.receiver, expected.receiver))
        differs("deliver to " + shown(order.receiver) + ", not to " + TextCase::lower(expected.receiver));
    // The order authority is a destination-chain field, so it is held against the receiver, not
    // against the signing wallet.
    if (!names(order.orderAuthority, expected.receiver)) differs("give control of the order to " + shown(order.orderAuthority));
    // Either the wallet or the zero address, meaning nobody, may hold this right.
    if (tokenKey(order.patchAuthority) != tokenKey(expected.wallet) && !SwapConstants::isNative(order.patchAuthority))
        differs("let " + order.patchAuthority + " change the order");
    if (!order.externalCall.empty()) differs("run a call of its own with what it delivers");
    // An empty field is accepted; one that is filled in has to name the wallet.
    if (!order.cancelBeneficiary.empty() && !names(order.cancelBeneficiary, expected.wallet))
        differs("refund a cancelled order to " + shown(order.cancelBeneficiary));
    // The receiver test above has shown that the field holds 20 bytes, so evmAddress has a value
    // here. The amount is reported to the caller, not compared.
    return Delivery{*evmAddress(order.receiver), order.takeChainId, tokenKey(expected.destinationToken), order.takeAmount};
}

} // namespace

Reading read(BytesView data)
{
    try {
        Reading reading;
        if (auto placed = orderCall(data)) {
            reading.kind = Reading::Kind::order;
            reading.order = std::move(placed);
            return reading;
        }
        // Still the default Reading, whose kind is unread.
        if (!hasSelector(data, strictlySwapAndCall)) return reading;
        const ABI::Reader args(data.subspan(4));
        // Arguments 2 and 4 are byte strings that Swap does not keep; they are read just below so
        // that a malformed one is still refused.
        Swap swap{args.address(0), number(args, 1), args.address(3), args.address(5),
                  number(args, 6), args.address(7), args.address(8), args.bytes(9)};
        args.bytes(2);
        args.bytes(4);
        // A view into swap.targetData, so it must not be used once swap has been moved into the
        // reading.
        const BytesView target(swap.targetData);
        if (auto placed = orderCall(target)) {
            reading.order = std::move(placed);
        } else if (target.empty() && SwapConstants::isNative(swap.tokenOut)) {
            // The coin is paid to the target itself.
            reading.payment = Delivery{swap.target, {}, swap.tokenOut, swap.amountOut};
        } else if (hasSelector(target, erc20Transfer) && target.size() == transferSize &&
                   tokenKey(swap.target) == tokenKey(swap.tokenOut)) {
            // The outcome token's own transfer pays it on.
            const ABI::Reader transfer(target.subspan(4));
            // The call data names no chain for a payment; check() fills in the source chain.
            reading.payment = Delivery{transfer.address(0), {}, swap.tokenOut, swap.amountOut};
        } else {
            // A fresh Reading, so an unknown target call leaves nothing half filled.
            return Reading{};
        }
        // Set last: kind swap means that swap is present together with either an order or a
        // payment.
        reading.kind = Reading::Kind::swap;
        reading.swap = std::move(swap);
        return reading;
    } catch (const RPCError&) {
        // The ABI reader reports bad arguments as RPCError; callers of read() see the one
        // SwapError instead.
        throw SwapError(std::string(malformedCall));
    }
}

Delivery check(const Reading& reading, const Expected& expected)
{
    if (reading.kind == Reading::Kind::unread) throw SwapError(std::string(unreadCall));
    // The dereferences here and below rest on what read() guarantees: kind order has an order, and
    // kind swap has a swap with an order or a payment. A Reading built by hand must keep to that.
    if (reading.kind == Reading::Kind::order) return checkOrder(*reading.order, expected, expected.sourceToken, expected.giveBound);

    const Swap& swap = *reading.swap;
    if (tokenKey(swap.tokenIn) != tokenKey(expected.sourceToken)) differs("sell another token than the one you reviewed");
    // The bound itself is allowed: with a bound of 1000, 1000 passes and 1001 is refused.
    if (swap.amountIn > expected.giveBound) differs("sell more than the amount you reviewed");
    if (tokenKey(swap.refundRecipient) != tokenKey(expected.wallet)) differs("refund what is left over to " + swap.refundRecipient);
    // Before an order, the swap's outcome is what the order sells.
    if (reading.order) return checkOrder(*reading.order, expected, swap.tokenOut, swap.amountOut);

    // Without an order the outcome is paid on the chain where the call runs, so this route fits
    // only a swap within one chain: source 1 and destination 56 is refused.
    Delivery paid = *reading.payment;
    paid.chainId = BigUInt(static_cast<uint64_t>(expected.sourceChainId));
    if (expected.destinationChainId != expected.sourceChainId)
        differs("deliver on chain " + std::to_string(expected.sourceChainId) + ", not on chain " +
                std::to_string(expected.destinationChainId));
    if (tokenKey(paid.token) != tokenKey(expected.destinationToken)) differs("deliver another token than the one you chose");
    if (tokenKey(paid.receiver) != tokenKey(expected.receiver))
        differs("deliver to " + paid.receiver + ", not to " + TextCase::lower(expected.receiver));
    return paid;
}

} // namespace kovra::DebridgeCall
