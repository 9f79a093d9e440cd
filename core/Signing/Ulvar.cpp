/*
 * Writes a transfer as JSON text, signs the SHA-256 of exactly that text, then extends it with the
 * signature and public key. The JSON is joined by hand, so member order and the absence of spaces
 * are part of what is signed. Recipient, amount and nonce are checked in that order before the key
 * is used, and nothing is kept between calls.
 */
#include "Signing/Ulvar.hpp"

#include <openssl/evp.h>

#include "Crypto/Hashes.hpp"
#include "Encoding/Blanks.hpp"
#include "Encoding/Hex.hpp"
#include "Encoding/UIntBytes.hpp"
#include "Keys/Secp256k1.hpp"

namespace kovra::Ulvar {
namespace {

const char* describe(UlvarError::Kind kind)
{
    switch (kind) {
    case UlvarError::Kind::invalidRecipient: return "invalid Ulvar recipient";
    case UlvarError::Kind::invalidAmount: return "invalid Ulvar amount";
    case UlvarError::Kind::invalidNonce: return "invalid Ulvar nonce";
    }
    return "Ulvar error";
}

// Writes decimal numbers without brackets, which the caller supplies: bytes 0a ff become 10,255.
void appendByteList(std::string& out, BytesView bytes)
{
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i) out.push_back(',');
        out += std::to_string(bytes[i]);
    }
}

std::string base64(std::string_view text)
{
    // The extra byte is for the NUL that EVP_EncodeBlock appends. Five characters need 4 * 2 + 1 =
    // 9 bytes; the call returns 8 and the resize drops the NUL.
    std::string out(4 * ((text.size() + 2) / 3) + 1, '\0');
    int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    out.resize(static_cast<std::size_t>(written));
    return out;
}

} // namespace

UlvarError::UlvarError(Kind kind) : Error(describe(kind)), kind_(kind) {}

SignedTransfer signNativeTransfer(BytesView privateKey, std::string_view recipient, std::string_view amount,
                                  uint64_t currentNonce, std::string_view feeLimit)
{
    std::string address(Blanks::trim(recipient));
    for (char& c : address)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    // digits is a view into address, which must not change from here on. Lower-casing came first,
    // so "0X" is dropped too.
    std::string_view digits = address;
    if (digits.starts_with("0x")) digits.remove_prefix(2);
    auto recipientBytes = fromHex(digits);
    if (!recipientBytes || recipientBytes->empty()) throw UlvarError(UlvarError::Kind::invalidRecipient);

    // With 18 decimals, "1.5" becomes 1500000000000000000.
    auto baseUnits = UIntBytes::decimalAmount(amount, 18);
    if (!baseUnits) throw UlvarError(UlvarError::Kind::invalidAmount);
    // Checked before the addition, which would wrap to 0.
    if (currentNonce == UINT64_MAX) throw UlvarError(UlvarError::Kind::invalidNonce);
    const uint64_t nonce = currentNonce + 1;
    const std::string amountText = baseUnits->description();

    std::string payload = R"({"nonce":")" + std::to_string(nonce) + R"(","transaction_type":{"NativeTokenTransfer":[[)";
    appendByteList(payload, *recipientBytes);
    payload += R"(],")" + amountText + R"("]},"fee_limit":")";
    payload.append(feeLimit);
    payload += R"("})";

    Hash256 digest = Hashes::sha256(asBytes(payload));
    std::array<uint8_t, 64> signature = Secp256k1::sign(digest, privateKey);
    Bytes verifyingKey = Secp256k1::publicKey(privateKey, true);

    // Dropping the closing brace reopens the object for two more members. payload itself stays as
    // it was hashed.
    std::string json = payload.substr(0, payload.size() - 1);
    json += R"(,"signature":[)";
    appendByteList(json, signature);
    json += R"(],"verifying_key":[)";
    appendByteList(json, verifyingKey);
    json += "]}";

    return {base64(json), json, nonce, "0x" + hex(*recipientBytes), amountText};
}

} // namespace kovra::Ulvar
