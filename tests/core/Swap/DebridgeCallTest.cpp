// The reading of deBridge's call data before it is signed: ethers' encodings of the DLN source's
// order calls and the forwarder's swap are the oracle (tests/fixtures/evm/dln-stub.json), the
// stand-in writes the same bytes, and every call that does other than the swap — or is malformed —
// is refused with a sentence that says what differs.
#include <gtest/gtest.h>

#include "CallData.hpp"
#include "DeBridgeRoutes.hpp"
#include "Encoding/Hex.hpp"
#include "Encoding/TextCase.hpp"
#include "Fixtures.hpp"
#include "Swap/DebridgeCall.hpp"
#include "Swap/SwapError.hpp"

using namespace kovra;
using namespace kovra::test;

namespace {

// Addresses are kept in lower case because the reader returns them so, and the comparisons are of
// plain text.
const std::string kWallet = "0x9858effd232b4033e47d90003d41ec34ecaeda94";
const std::string kUsdc = "0xaf88d065e77c8cc2239327c5edb3a432268e5831";
const std::string kUsdt = "0x55d398326f99059ff775485246999027b3197955";
// As a token this address stands for the chain's own coin; as an order's patch authority it means
// that nobody may change the order.
const std::string kZero = "0x0000000000000000000000000000000000000000";
const std::string kStub = TextCase::lower(std::string(standin::DeBridgeRoutes::dlnStub));

// Expects a two-character "0x" and valid hex after it: the prefix is dropped unchecked and the
// parse result is dereferenced directly.
Bytes bytesOf(const std::string& text) { return *fromHex(std::string_view(text).substr(2)); }

std::string hexOf(const Bytes& bytes) { return "0x" + hex(bytes); }

// The fixture keeps amounts as text, since a 256-bit value does not fit a native integer.
BigUInt big(const nlohmann::json& text) { return *BigUInt::fromText(text.get<std::string>()); }

// The fixture's calls, by index.
const nlohmann::json& stub()
{
    // Parsed on first use and then shared, so references into it stay valid for the whole run.
    static const nlohmann::json file = fixture("evm/dln-stub.json");
    return file;
}
Bytes orderData(std::size_t i) { return bytesOf(stub()["orders"][i]["data"].get<std::string>()); }
Bytes swapData(std::size_t i) { return bytesOf(stub()["swaps"][i]["data"].get<std::string>()); }

// The cross-chain swap the fixture's plain order is: USDC sold for BNB on chain 56.
DebridgeCall::Expected orderSwap()
{
    DebridgeCall::Expected expected;
    expected.wallet = kWallet;
    expected.receiver = kWallet;
    expected.sourceChainId = 42161;
    expected.destinationChainId = 56;
    expected.sourceToken = kUsdc;
    expected.destinationToken = kZero;
    // An upper limit and not an exact amount: 75,000,000 units are 75 USDC at six decimals, and an
    // order that sells one unit more is refused.
    expected.giveBound = BigUInt(75'000'000);
    return expected;
}

// Turns the outcome of a check into text, either the refusal's sentence or "accepted", so that
// tables can compare both kinds alike. Exceptions other than SwapError pass through and fail the
// test.
std::string refusal(const DebridgeCall::Reading& reading, const DebridgeCall::Expected& expected)
{
    try {
        DebridgeCall::check(reading, expected);
    } catch (const SwapError& error) {
        return error.what();
    }
    return "accepted";
}

} // namespace

TEST(DebridgeCall, ReadsEveryFieldOfTheOrdersEthersEncodes)
{
    for (std::size_t i = 0; i < stub()["orders"].size(); ++i) {
        const auto& expected = stub()["orders"][i]["order"];
        const DebridgeCall::Reading reading = DebridgeCall::read(orderData(i));
        // Must hold before the order is dereferenced below, so a wrong kind ends the test here.
        ASSERT_EQ(reading.kind, DebridgeCall::Reading::Kind::order) << i;
        const DebridgeCall::Order& order = *reading.order;
        EXPECT_EQ(order.giveToken, TextCase::lower(expected["giveTokenAddress"].get<std::string>())) << i;
        EXPECT_EQ(order.giveAmount, big(expected["giveAmount"])) << i;
        // What concerns the destination chain is kept as raw bytes, because addresses there can
        // have another length than 20 bytes. The source chain's token and patch authority are
        // ordinary address text.
        EXPECT_EQ(hexOf(order.takeToken), TextCase::lower(expected["takeTokenAddress"].get<std::string>())) << i;
        EXPECT_EQ(order.takeAmount, big(expected["takeAmount"])) << i;
        EXPECT_EQ(order.takeChainId, big(expected["takeChainId"])) << i;
        EXPECT_EQ(hexOf(order.receiver), TextCase::lower(expected["receiverDst"].get<std::string>())) << i;
        EXPECT_EQ(order.patchAuthority, TextCase::lower(expected["givePatchAuthoritySrc"].get<std::string>())) << i;
        EXPECT_EQ(hexOf(order.orderAuthority), TextCase::lower(expected["orderAuthorityAddressDst"].get<std::string>())) << i;
        // A field left empty is no bytes at all and prints as a bare "0x", unlike a zero address,
        // which would print 40 digits.
        EXPECT_EQ(hexOf(order.allowedTaker), expected["allowedTakerDst"].get<std::string>()) << i;
        EXPECT_EQ(hexOf(order.externalCall), expected["externalCall"].get<std::string>()) << i;
        EXPECT_EQ(hexOf(order.cancelBeneficiary), TextCase::lower(expected["allowedCancelBeneficiarySrc"].get<std::string>())) << i;
    }
}

TEST(DebridgeCall, ReadsTheForwardersSwapAndWhereItsTargetCallPays)
{
    struct Case {
        std::size_t swap;
        std::optional<std::string> paidTo; // none: the target call places an order
    };
    // The first two swaps pay the wallet straight from the forwarder's target call. The third
    // hands the router's outcome to an order, so its reading carries the order beside the swap.
    for (const Case& c : {Case{0, kWallet}, Case{1, kWallet}, Case{2, std::nullopt}}) {
        const auto& expected = stub()["swaps"][c.swap]["swap"];
        const DebridgeCall::Reading reading = DebridgeCall::read(swapData(c.swap));
        ASSERT_EQ(reading.kind, DebridgeCall::Reading::Kind::swap) << c.swap;
        const DebridgeCall::Swap& swap = *reading.swap;
        EXPECT_EQ(swap.tokenIn, TextCase::lower(expected["srcTokenIn"].get<std::string>()));
        EXPECT_EQ(swap.amountIn, big(expected["srcAmountIn"]));
        EXPECT_EQ(swap.router, TextCase::lower(expected["srcSwapRouter"].get<std::string>()));
        EXPECT_EQ(swap.tokenOut, TextCase::lower(expected["srcTokenOut"].get<std::string>()));
        EXPECT_EQ(swap.amountOut, big(expected["srcTokenExpectedAmountOut"]));
        EXPECT_EQ(swap.refundRecipient, TextCase::lower(expected["srcTokenRefundRecipient"].get<std::string>()));
        EXPECT_EQ(swap.target, TextCase::lower(expected["target"].get<std::string>()));
        EXPECT_EQ(hexOf(swap.targetData), expected["targetData"].get<std::string>());
        if (c.paidTo) {
            ASSERT_TRUE(reading.payment) << c.swap;
            EXPECT_EQ(reading.payment->receiver, *c.paidTo);
            // In these fixtures the payment is for the whole amount expected from the router, so
            // the least the wallet receives is the swap's own outcome.
            EXPECT_EQ(reading.payment->minimumOutput, swap.amountOut);
            EXPECT_FALSE(reading.order);
        } else {
            ASSERT_TRUE(reading.order);
            EXPECT_EQ(reading.order->takeChainId, BigUInt(1));
        }
    }
}

TEST(DebridgeCall, TheStandinWritesDeBridgesShapesByteForByte)
{
    const auto& salted = stub()["orders"][2];
    const auto& order = salted["order"];
    // Built from the fixture's own fields, so the two encodings start from the same values and any
    // difference between them lies in the encoding.
    const standin::DeBridgeRoutes::OrderCall call{order["giveTokenAddress"].get<std::string>(),
                                                  big(order["giveAmount"]),
                                                  order["takeTokenAddress"].get<std::string>(),
                                                  big(order["takeAmount"]),
                                                  std::stoull(order["takeChainId"].get<std::string>()),
                                                  order["receiverDst"].get<std::string>(),
                                                  order["givePatchAuthoritySrc"].get<std::string>(),
                                                  order["orderAuthorityAddressDst"].get<std::string>()};
    const uint64_t salt = std::stoull(salted["salt"].get<std::string>());
    EXPECT_EQ(standin::DeBridgeRoutes::createSaltedOrderData(call, salt), salted["data"].get<std::string>());
    // The order's id has to follow from the maker and the salt alone; it is compared with the id
    // recorded in the fixture.
    EXPECT_EQ(standin::DeBridgeRoutes::saltedOrderId(stub()["salted"]["maker"].get<std::string>(), salt),
              stub()["salted"]["orderId"].get<std::string>());
    // The coin swapped for the coin and paid to the wallet.
    EXPECT_EQ(standin::DeBridgeRoutes::swapAndPayData(kZero, BigUInt::pow10(17), kZero, BigUInt(11'900'000), kWallet, kWallet),
              stub()["swaps"][1]["data"].get<std::string>());
}

TEST(DebridgeCall, TheReviewedSwapPassesAndEveryDifferenceIsNamed)
{
    // Reading and checking are separate steps: the reader only decodes, and the check then
    // compares the result with the swap the user reviewed. The untouched order has to pass first,
    // or the refusals below would prove nothing about the single change each one makes.
    const DebridgeCall::Reading plain = DebridgeCall::read(orderData(0));
    const DebridgeCall::Delivery delivery = DebridgeCall::check(plain, orderSwap());
    EXPECT_EQ(delivery.receiver, kWallet);
    EXPECT_EQ(delivery.chainId, BigUInt(56));
    // The least delivered is the order's take amount: 29 * 10^15 base units, or 0.029 BNB at 18
    // decimals.
    EXPECT_EQ(delivery.minimumOutput, BigUInt(29'000'000'000'000'000));

    const std::string tail = "; nothing was signed. Review the swap again.";
    struct Case {
        const char* name;
        // Edits the decoded order, not its bytes, so each rule of the check is tested apart from
        // the decoding.
        std::function<void(DebridgeCall::Order&, DebridgeCall::Expected&)> change;
        std::string refusal;
    };
    // Each case changes one field and names the sentence expected for it. The order sells exactly
    // the 75,000,000 allowed, so one unit more is already too much. The last two show what is
    // tolerated: refunds to the wallet itself, and a zero address as the one who may change the
    // order.
    const std::vector<Case> cases{
        {"another chain", [](auto& o, auto&) { o.takeChainId = BigUInt(999); },
         "deBridge's transaction would deliver on chain 999, not on chain 56" + tail},
        {"another receiver", [](auto& o, auto&) { o.receiver = bytesOf("0x" + std::string(40, '5')); },
         "deBridge's transaction would deliver to 0x" + std::string(40, '5') + ", not to " + kWallet + tail},
        {"a receiver of another chain's length", [](auto& o, auto&) { o.receiver = Bytes(32, 7); },
         "deBridge's transaction would deliver to 0x" + hex(Bytes(32, 7)) + ", not to " + kWallet + tail},
        {"another order authority", [](auto& o, auto&) { o.orderAuthority = bytesOf("0x" + std::string(40, '6')); },
         "deBridge's transaction would give control of the order to 0x" + std::string(40, '6') + tail},
        {"another token bought", [](auto& o, auto&) { o.takeToken = bytesOf(kUsdt); },
         "deBridge's transaction would deliver another token than the one you chose" + tail},
        {"another token sold", [](auto& o, auto&) { o.giveToken = kUsdt; },
         "deBridge's transaction would sell another token than the one you reviewed" + tail},
        {"one unit more sold", [](auto& o, auto&) { o.giveAmount = o.giveAmount + BigUInt(1); },
         "deBridge's transaction would sell more than the amount you reviewed" + tail},
        {"a call on arrival", [](auto& o, auto&) { o.externalCall = {1}; },
         "deBridge's transaction would run a call of its own with what it delivers" + tail},
        {"refunds elsewhere", [](auto& o, auto&) { o.cancelBeneficiary = bytesOf(kUsdt); },
         "deBridge's transaction would refund a cancelled order to " + kUsdt + tail},
        {"another patcher", [](auto& o, auto&) { o.patchAuthority = kUsdt; },
         "deBridge's transaction would let " + kUsdt + " change the order" + tail},
        {"refunds to the wallet", [](auto& o, auto&) { o.cancelBeneficiary = bytesOf(kWallet); }, "accepted"},
        {"no patcher", [](auto& o, auto&) { o.patchAuthority = kZero; }, "accepted"},
    };
    for (const Case& c : cases) {
        // Fresh copies for each case keep one change from carrying over into the next.
        DebridgeCall::Reading reading = plain;
        DebridgeCall::Expected expected = orderSwap();
        c.change(*reading.order, expected);
        EXPECT_EQ(refusal(reading, expected), c.refusal) << c.name;
    }
}

TEST(DebridgeCall, AForwardedSwapIsCheckedOnBothSidesOfTheRouter)
{
    DebridgeCall::Expected sameChain;
    sameChain.wallet = kWallet;
    sameChain.receiver = kWallet;
    // Source and destination are the same chain, so no order is involved and the forwarder pays
    // the receiver directly.
    sameChain.sourceChainId = sameChain.destinationChainId = 56;
    sameChain.sourceToken = kUsdt;
    sameChain.destinationToken = kUsdc;
    // 12 * 10^18 base units, exactly what the fixture's swap takes in: lowering the bound by one
    // unit below is enough for a refusal.
    sameChain.giveBound = BigUInt(12) * BigUInt::pow10(18);
    const DebridgeCall::Reading paid = DebridgeCall::read(swapData(0));
    EXPECT_EQ(DebridgeCall::check(paid, sameChain).minimumOutput, BigUInt(11'900'000));

    const std::string tail = "; nothing was signed. Review the swap again.";
    // Takes the accepted pair by copy and applies one change to it. The change may touch the
    // decoded call or the expectation, since a mismatch has to be caught from either side.
    auto refused = [&](std::function<void(DebridgeCall::Reading&, DebridgeCall::Expected&)> change) {
        DebridgeCall::Reading reading = paid;
        DebridgeCall::Expected expected = sameChain;
        change(reading, expected);
        return refusal(reading, expected);
    };
    EXPECT_EQ(refused([](auto& r, auto&) { r.payment->receiver = kUsdt; }),
              "deBridge's transaction would deliver to " + kUsdt + ", not to " + kWallet + tail);
    // The payment is still right here. What the router leaves unspent is checked on its own, since
    // it could go to somebody else while the promised output arrives.
    EXPECT_EQ(refused([](auto& r, auto&) { r.swap->refundRecipient = kUsdt; }),
              "deBridge's transaction would refund what is left over to " + kUsdt + tail);
    EXPECT_EQ(refused([](auto&, auto& e) { e.giveBound = e.giveBound - BigUInt(1); }),
              "deBridge's transaction would sell more than the amount you reviewed" + tail);
    // A direct payment can only arrive on the chain where the transaction runs, so expecting chain
    // 1 is refused, naming chain 56 as the place of delivery.
    EXPECT_EQ(refused([](auto&, auto& e) { e.destinationChainId = 1; }),
              "deBridge's transaction would deliver on chain 56, not on chain 1" + tail);
    EXPECT_EQ(refused([](auto&, auto& e) { e.destinationToken = kZero; }),
              "deBridge's transaction would deliver another token than the one you chose" + tail);

    // Before an order the router's outcome is what the order sells, up to the swap's outcome.
    const DebridgeCall::Reading ordered = DebridgeCall::read(swapData(2));
    // The bound still limits the token that goes into the router; what the order sells is measured
    // against what comes out of it.
    DebridgeCall::Expected crossChain = sameChain;
    crossChain.destinationChainId = 1;
    crossChain.destinationToken = kZero;
    // As read, the order sells more than the router is expected to yield, so it is refused
    // although the swap's input is within the bound.
    EXPECT_EQ(refusal(ordered, crossChain), "deBridge's transaction would sell more than the amount you reviewed" + tail);
    DebridgeCall::Reading enough = ordered;
    // Raising the expected outcome to 75,000,000 covers what the order sells, and nothing else has
    // to change for the pair to pass.
    enough.swap->amountOut = BigUInt(75'000'000);
    EXPECT_EQ(refusal(enough, crossChain), "accepted");
    // With another outcome token, the order would sell something that this swap does not produce.
    enough.swap->tokenOut = kUsdt;
    EXPECT_EQ(refusal(enough, crossChain), "deBridge's transaction would sell another token than the one you reviewed" + tail);
}

TEST(DebridgeCall, ShapesItDoesNotKnowAreUnreadAndNeverPass)
{
    // A well-formed token transfer: the selector, the wallet padded with 24 zero digits to a full
    // word, and an amount. The reader knows transfers only as a forwarder's target call, so on its
    // own this one stays unread.
    const Bytes transfer = bytesOf("0xa9059cbb" + std::string(24, '0') + kWallet.substr(2) + std::string(64, '1'));
    const Bytes otherTarget = swapData(0);
    // The forwarder's target call is no transfer of the outcome token: a call to another contract.
    for (const Bytes& data : {Bytes{}, Bytes{0x12, 0x34}, transfer, bytesOf("0x12345678" + std::string(64, '0'))}) {
        // An unknown selector, or data too short to have one, is not an error for the reader. It
        // returns the kind "unread", and the check is what turns that into a refusal.
        const DebridgeCall::Reading reading = DebridgeCall::read(data);
        EXPECT_EQ(reading.kind, DebridgeCall::Reading::Kind::unread) << hex(data);
        EXPECT_EQ(refusal(reading, orderSwap()), DebridgeCall::unreadCall);
    }
    DebridgeCall::Reading forwarded = DebridgeCall::read(swapData(0));
    // Shows that the call is readable before the change, so the altered target alone explains the
    // result below.
    ASSERT_EQ(forwarded.kind, DebridgeCall::Reading::Kind::swap);
    // The same swap whose target is not the outcome token: its transfer would move other money.
    const std::string usdcWord = std::string(24, '0') + kUsdc.substr(2);
    std::string text = hex(otherTarget);
    // Counted in hex digits: 8 for the selector and 64 for each of the eight words before the
    // target, so it begins at digit 520.
    const std::size_t targetWord = 8 + 64 * 8;
    // Makes sure the position really holds the target. If the layout shifted, the replacement
    // would hit another field and the test could pass for the wrong reason.
    ASSERT_EQ(text.substr(targetWord, 64), usdcWord);
    text.replace(targetWord, 64, std::string(24, '0') + kUsdt.substr(2));
    EXPECT_EQ(DebridgeCall::read(*fromHex(text)).kind, DebridgeCall::Reading::Kind::unread);
}

// The cuts start at 4 bytes because with less there is no selector and the call is merely unread.
// Steps of 7 give sizes 4, 11, 18 and so on, which end at many different places within the 32-byte
// words.
TEST(DebridgeCall, HostileBytesAreRefusedAsMalformedAndNeverReadPastTheEnd)
{
    // True only for a SwapError with exactly the malformed sentence. A successful read or another
    // refusal gives false, and an exception of any other type fails the test.
    auto malformed = [](const Bytes& data) {
        try {
            DebridgeCall::read(data);
        } catch (const SwapError& error) {
            return std::string(error.what()) == DebridgeCall::malformedCall;
        }
        return false;
    };
    // Every cut of every known call is malformed, down to the bare selector.
    for (const Bytes& whole : {orderData(0), orderData(1), orderData(2), swapData(0), swapData(2)})
        for (std::size_t size = 4; size < whole.size(); size += 7)
            EXPECT_TRUE(malformed(Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size)))) << size;

    // An offset far past the end, one pointing at the last word, a length of 2^64 - 1, and an
    // address word with bits above 160.
    auto patched = [](Bytes data, std::size_t word, const std::string& value) {
        // Overwrites one 32-byte word, counted from 0 after the selector: word 2 begins at byte 4
        // + 64 = 68. The value must be 64 digits to fill the word, and the data comes in by value,
        // so the caller's bytes stay as they were.
        const Bytes bytes = bytesOf("0x" + value);
        std::copy(bytes.begin(), bytes.end(), data.begin() + static_cast<std::ptrdiff_t>(4 + 32 * word));
        return data;
    };
    const Bytes order = orderData(0);
    const std::size_t structAt = 32 * 4; // the struct's head follows the call's four head words
    // Word 0 holds the offset of the order's struct. This one, 4,294,967,295, fits in 64 bits but
    // points far outside the data.
    EXPECT_TRUE(malformed(patched(order, 0, std::string(56, '0') + "ffffffff")));
    // The offset 2^64 - 1 would wrap round to a small number if something were added to it in 64
    // bits before the comparison with the size.
    EXPECT_TRUE(malformed(patched(order, 0, std::string(48, '0') + std::string(16, 'f'))));
    // Only the highest byte of the word is set. A reader that kept just the low 64 bits would see
    // a harmless offset of zero.
    EXPECT_TRUE(malformed(patched(order, 0, "01" + std::string(62, '0'))));
    // The offset itself lies inside the data, but only one word is left there, far too little for
    // the struct's head.
    EXPECT_TRUE(malformed(patched(order, 0, hex(standin::CallData::uint(BigUInt(order.size() - 4 - 32))))));
    // takeTokenAddress's offset sits at the struct's third word: point it at a huge length.
    Bytes huge = order;
    // The struct's head has 11 words, and the first field of variable length, the token bought,
    // starts right after them. Its length word is therefore at byte 4 + 128 + 352 = 484.
    const std::size_t lengthAt = 4 + structAt + 32 * 11;
    // Fills the last 8 of the word's 32 bytes, which makes the length 2^64 - 1 while the bytes
    // above stay zero.
    std::fill(huge.begin() + static_cast<std::ptrdiff_t>(lengthAt + 24), huge.begin() + static_cast<std::ptrdiff_t>(lengthAt + 32), 0xff);
    EXPECT_TRUE(malformed(huge));
    // The address itself is ordinary, but the padding before it is not zero. Dropping the extra
    // bits would show a token that differs from the word actually encoded.
    EXPECT_TRUE(malformed(patched(swapData(0), 0, "01" + std::string(22, '0') + kUsdt.substr(2))));
    // A referral code above 32 bits.
    EXPECT_TRUE(malformed(patched(order, 2, std::string(55, '0') + "100000000")));
}
