/*
 * Builds the byte strings that EVM accounts sign, and signs them. sign() collects the
 * transaction's fields as RLP items, hashes the unsigned form, then encodes the same fields again
 * with the signature appended; the hash of that second form is the transaction hash. signMessage()
 * takes the separate path through personalMessageHash(), whose prefix sets texts apart from
 * transactions. erc20TransferData() only makes call data, for use as a transaction's data.
 */
#include "Signing/Ethereum.hpp"

#include <algorithm>

#include "Encoding/Hex.hpp"
#include "Encoding/RLP.hpp"
#include "Keys/Secp256k1.hpp"

namespace kovra::Ethereum {
namespace {

RLP quantity(uint64_t value) { return RLP::uint(UIntBytes(value)); }

// r and s go on the wire without their leading zero bytes.
RLP scalar(const std::array<uint8_t, 32>& value)
{
    auto first = std::find_if(value.begin(), value.end(), [](uint8_t b) { return b != 0; });
    return RLP::bytes(Bytes(first, value.end()));
}

// 2·chainId + 35 + recoveryId as minimal big-endian bytes; it may need a ninth byte.
RLP legacyV(uint64_t chainId, uint8_t recoveryId)
{
    // Worked in 64-bit halves because doubling can overflow. Chain id 1 with recovery id 0 gives
    // 37, the single byte 0x25; chain id 2^64-1 with recovery id 1 gives 2^65+34, that is 0x02,
    // seven zero bytes and 0x22.
    uint8_t digits[9] = {};
    uint64_t low = chainId << 1;
    uint64_t carry = chainId >> 63;
    uint64_t add = 35u + recoveryId;
    uint64_t sum = low + add;
    // Unsigned addition wraps, so a sum below its operand means one more carry, on top of the bit
    // shifted out of chainId.
    if (sum < low) ++carry;
    digits[0] = static_cast<uint8_t>(carry);
    for (int i = 0; i < 8; ++i) digits[8 - i] = static_cast<uint8_t>(sum >> (8 * i));
    auto first = std::find_if(std::begin(digits), std::end(digits), [](uint8_t b) { return b != 0; });
    return RLP::bytes(Bytes(first, std::end(digits)));
}

std::string prefixedHex(BytesView bytes) { return "0x" + hex(bytes); }

} // namespace

Bytes addressBytes(std::string_view address)
{
    std::string_view digits = address;
    if (digits.starts_with("0x") || digits.starts_with("0X")) digits.remove_prefix(2);
    auto bytes = digits.size() == 40 ? fromHex(digits) : std::nullopt;
    if (!bytes) throw SigningError::invalidAddress(address);
    return *bytes;
}

SignedTransaction sign(const Transaction& tx, BytesView privateKey)
{
    Bytes to = addressBytes(tx.to);

    std::vector<RLP> fields;
    Bytes unsignedEncoding;
    const auto* legacy = std::get_if<Transaction::Legacy>(&tx.fees);
    if (legacy) {
        fields = {quantity(tx.nonce), RLP::uint(legacy->gasPrice), RLP::uint(tx.gasLimit), RLP::bytes(to),
                  RLP::uint(tx.value), RLP::bytes(tx.data)};
        // A copy, because the chain id and two empty items belong only to the hashed form
        // (EIP-155); in the signed form v, r and s take their place.
        std::vector<RLP> payload = fields;
        payload.push_back(quantity(tx.chainId));
        payload.push_back(RLP::bytes({}));
        payload.push_back(RLP::bytes({}));
        unsignedEncoding = RLP::list(std::move(payload)).encoded();
    } else {
        const auto& fees = std::get<Transaction::EIP1559>(tx.fees);
        // The order is fixed by the transaction format: the priority fee comes before the maximum
        // fee, unlike in the struct. The last item is an empty access list.
        fields = {quantity(tx.chainId),       quantity(tx.nonce),          RLP::uint(fees.maxPriorityFeePerGas),
                  RLP::uint(fees.maxFeePerGas), RLP::uint(tx.gasLimit),       RLP::bytes(to),
                  RLP::uint(tx.value),         RLP::bytes(tx.data),        RLP::list({})};
        unsignedEncoding = RLP::list(fields).encoded();
        // The type byte stands before the list, not inside it, and is part of what is hashed.
        unsignedEncoding.insert(unsignedEncoding.begin(), 0x02);
    }

    Hash256 digest = Hashes::keccak256(unsignedEncoding);
    Secp256k1::RecoverableSignature signature = Secp256k1::signRecoverable(digest, privateKey);

    Bytes signedEncoding;
    if (legacy) {
        fields.push_back(legacyV(tx.chainId, signature.recoveryId));
        fields.push_back(scalar(signature.r));
        fields.push_back(scalar(signature.s));
        signedEncoding = RLP::list(std::move(fields)).encoded();
    } else {
        // Type 2 carries the bare recovery id, as the chain id is already a field of its own.
        fields.push_back(quantity(signature.recoveryId));
        fields.push_back(scalar(signature.r));
        fields.push_back(scalar(signature.s));
        signedEncoding = RLP::list(std::move(fields)).encoded();
        signedEncoding.insert(signedEncoding.begin(), 0x02);
    }
    return {prefixedHex(signedEncoding), prefixedHex(Hashes::keccak256(signedEncoding))};
}

Hash256 personalMessageHash(BytesView message)
{
    // The literal is split after \x19, as the E of Ethereum would otherwise be read as another hex
    // digit. The length counts bytes, not characters: "hello" adds 5.
    std::string prefix = "\x19" "Ethereum Signed Message:\n" + std::to_string(message.size());
    Bytes data(prefix.begin(), prefix.end());
    data.insert(data.end(), message.begin(), message.end());
    return Hashes::keccak256(data);
}

std::string signMessage(std::string_view message, BytesView privateKey)
{
    Secp256k1::RecoverableSignature signature =
        Secp256k1::signRecoverable(personalMessageHash(asBytes(message)), privateKey);
    Bytes out(signature.r.begin(), signature.r.end());
    out.insert(out.end(), signature.s.begin(), signature.s.end());
    out.push_back(static_cast<uint8_t>(27 + signature.recoveryId));
    return prefixedHex(out);
}

Bytes erc20TransferData(std::string_view to, const UIntBytes& amount)
{
    auto word = amount.word();
    if (!word) throw SigningError::invalidHex("amount exceeds uint256");
    Bytes address = addressBytes(to);
    static constexpr uint8_t selector[4] = {0xa9, 0x05, 0x9c, 0xbb}; // transfer(address,uint256)
    // 68 bytes, zeroed so that the padding is in place: the address fills bytes 16 to 35, the
    // amount 36 to 67.
    Bytes data(4 + 32 + 32, 0);
    std::copy(std::begin(selector), std::end(selector), data.begin());
    std::copy(address.begin(), address.end(), data.begin() + 4 + 12);
    std::copy(word->begin(), word->end(), data.begin() + 4 + 32);
    return data;
}

} // namespace kovra::Ethereum
