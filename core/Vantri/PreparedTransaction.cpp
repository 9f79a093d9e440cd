/*
 * Builds the record a person confirms from a transaction, writing addresses in checksum form and
 * amounts as text. PreparedTransaction::of copies the plain fields, decodes the call data through
 * tokenCallOf and only then asks callInWords for the sentence, because that reads the fields set
 * before it. The fee fields come last, since the maximum fee is derived from the gas limit and the
 * cap.
 */
#include "Vantri/PreparedTransaction.hpp"

#include <algorithm>
#include <array>
#include <variant>

#include "Encoding/BigUInt.hpp"
#include "Encoding/Hex.hpp"
#include "Encoding/Units.hpp"
#include "Keys/Accounts.hpp"

namespace kovra {
namespace {

constexpr int coinDecimals = 18;
constexpr std::array<uint8_t, 4> transferSelector{0xa9, 0x05, 0x9c, 0xbb};
constexpr std::array<uint8_t, 4> approveSelector{0x09, 0x5e, 0xa7, 0xb3};

std::string coins(const UIntBytes& wei)
{
    return Units::format(wei.description(), coinDecimals);
}

// A decoded token call comes before the bare selector. Data of one to three bytes has no selector
// and is written whole in hex, so it is not mistaken for a payment without a call.
std::string callInWords(const PreparedTransaction& review)
{
    if (const auto& call = review.tokenCall) {
        if (call->kind == PreparedTransaction::TokenCall::Kind::approve)
            return "Approve " + call->party + " to spend " + call->amountText() + " of the token " + review.to;
        return "Send " + call->amountText() + " of the token " + review.to + " to " + call->party;
    }
    if (!review.data.empty())
        return "Call " + (review.selector.empty() ? "0x" + hex(review.data) : review.selector) + " on " + review.to;
    return "Pay " + review.to + " without a call";
}

} // namespace

std::string PreparedTransaction::TokenCall::amountText() const
{
    return unlimited ? "an unlimited amount" : amount.description() + " base units";
}

std::optional<PreparedTransaction::TokenCall> PreparedTransaction::tokenCallOf(BytesView data)
{
    // The selector and two 32-byte words make 68 bytes. Anything shorter is refused here, which
    // keeps the fixed offsets below inside the data.
    if (data.size() < 4 + 64) return std::nullopt;
    TokenCall call;
    if (std::equal(transferSelector.begin(), transferSelector.end(), data.begin())) call.kind = TokenCall::Kind::transfer;
    else if (std::equal(approveSelector.begin(), approveSelector.end(), data.begin())) call.kind = TokenCall::Kind::approve;
    else return std::nullopt;
    const BytesView party = data.subspan(4, 32);
    // An address fills the last 20 bytes of its word. A non-zero byte among the first 12 makes the
    // whole call unreadable as a token call, so it is described by its selector instead.
    if (!std::all_of(party.begin(), party.begin() + 12, [](uint8_t byte) { return byte == 0; })) return std::nullopt;
    call.party = Accounts::checksum("0x" + hex(party.subspan(12)));
    const BytesView amount = data.subspan(36, 32);
    call.amount = UIntBytes::fromBigEndian(amount);
    // Only the exact maximum of an approval counts: 2^256 - 2 is written as a number, and so is a
    // transfer of the maximum.
    call.unlimited = call.kind == TokenCall::Kind::approve &&
                     std::all_of(amount.begin(), amount.end(), [](uint8_t byte) { return byte == 0xFF; });
    return call;
}

PreparedTransaction PreparedTransaction::of(const Ethereum::Transaction& transaction, std::string_view from,
                                            std::string coinSymbol, std::string chainName)
{
    PreparedTransaction review;
    review.chainId = transaction.chainId;
    review.chainName = std::move(chainName);
    review.coinSymbol = std::move(coinSymbol);
    review.from = Accounts::checksum(from);
    review.to = Accounts::checksum("0x" + hex(Ethereum::addressBytes(transaction.to)));
    review.value = transaction.value;
    review.valueText = coins(transaction.value);
    review.data = transaction.data;
    review.tokenCall = tokenCallOf(transaction.data);
    if (transaction.data.size() >= 4) review.selector = "0x" + hex(BytesView(transaction.data).first(4));
    review.callText = callInWords(review);
    review.nonce = transaction.nonce;
    review.gasLimit = transaction.gasLimit;
    if (const auto* fees = std::get_if<Ethereum::Transaction::EIP1559>(&transaction.fees)) {
        review.feeCap = fees->maxFeePerGas;
        review.priorityFee = fees->maxPriorityFeePerGas;
    } else {
        review.feeCap = std::get<Ethereum::Transaction::Legacy>(transaction.fees).gasPrice;
    }
    // A limit of 21000 and a cap of 30000000000 wei give 630000000000000 wei, which is 0.00063 in
    // coin units.
    review.maximumFee = (BigUInt(review.gasLimit) * BigUInt(review.feeCap)).uintBytes();
    review.maximumFeeText = coins(review.maximumFee);
    return review;
}

} // namespace kovra
