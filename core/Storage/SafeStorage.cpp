/*
 * Seals values with AES-CBC under a key derived once, in the constructor, and kept in cipher_.
 * encrypt() sets the prefix before the ciphertext and encodeValue() writes that as hex text;
 * decodeValue() goes back through decrypt(), which checks the prefix first.
 */
#include "Storage/SafeStorage.hpp"

#include "Crypto/Primitives.hpp"
#include "Encoding/Hex.hpp"

namespace kovra {

namespace {

constexpr std::string_view prefix = "v10";
const Bytes iv(16, ' ');

bool startsWith(std::string_view text, std::string_view start)
{
    return text.substr(0, start.size()) == start;
}

// What follows the "v10" prefix; throws when the value does not start with it.
template <typename Span>
Span sealedPart(Span value)
{
    // Fewer than four bytes are refused: the prefix needs three and some ciphertext must follow.
    // The size test comes first so that std::equal never reads past a short value.
    if (value.size() < 4 || !std::equal(prefix.begin(), prefix.end(), value.begin()))
        throw CryptoError::badFormat("missing v10 prefix");
    return value.subspan(prefix.size());
}

} // namespace

SafeStorage::SafeStorage(BytesView keychainPassword)
    : cipher_(Primitives::pbkdf2(keychainPassword, asBytes("saltysalt"), 1003, 16, Primitives::prfHmacSHA1), iv)
{
}

Bytes SafeStorage::encrypt(BytesView plaintext) const
{
    Bytes cipher = cipher_.encrypt(plaintext);
    Bytes value(prefix.size() + cipher.size());
    std::copy(prefix.begin(), prefix.end(), value.begin());
    std::copy(cipher.begin(), cipher.end(), value.begin() + static_cast<std::ptrdiff_t>(prefix.size()));
    return value;
}

SecretBytes SafeStorage::decrypt(BytesView value) const
{
    return cipher_.decrypt(sealedPart(value));
}

std::span<uint8_t> SafeStorage::decryptInPlace(std::span<uint8_t> value) const
{
    const std::span<uint8_t> sealed = sealedPart(value);
    // The plaintext starts three bytes into the caller's buffer and lasts only as long as that
    // buffer.
    return sealed.first(cipher_.decryptInPlace(sealed));
}

std::string SafeStorage::encodeValue(BytesView json) const
{
    return "enc:" + hex(encrypt(json));
}

SecretBytes SafeStorage::decodeValue(std::string_view text) const
{
    if (startsWith(text, "enc:")) {
        auto bytes = fromHex(text.substr(4));
        if (!bytes) throw CryptoError::badFormat("enc: value is not hex");
        return decrypt(*bytes);
    }
    // Stripped once, the rest taken literally: "plain:enc:00" gives the text "enc:00", not
    // decrypted.
    if (startsWith(text, "plain:")) text.remove_prefix(6);
    auto bytes = asBytes(text);
    return SecretBytes(bytes.begin(), bytes.end());
}

} // namespace kovra
