#include "Storage/SafeStorage.hpp"

#include <openssl/evp.h>

#include "Crypto/Primitives.hpp"
#include "Encoding/Hex.hpp"
#include "Storage/LegacyStorage.hpp"
#include "Storage/SecretStore.hpp"

namespace kovra {

namespace {

constexpr std::string_view prefix = "v10";
const Bytes iv(16, ' ');

std::string base64(BytesView bytes)
{
    std::string text(4 * ((bytes.size() + 2) / 3), '\0');
    int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes.data(),
                                  static_cast<int>(bytes.size()));
    text.resize(static_cast<std::size_t>(written));
    return text;
}

bool startsWith(std::string_view text, std::string_view start)
{
    return text.substr(0, start.size()) == start;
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
    if (value.size() < 4 || !std::equal(prefix.begin(), prefix.end(), value.begin()))
        throw CryptoError::badFormat("missing v10 prefix");
    return cipher_.decrypt(value.subspan(3));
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
    if (startsWith(text, "plain:")) text.remove_prefix(6);
    auto bytes = asBytes(text);
    return SecretBytes(bytes.begin(), bytes.end());
}

SecretBytes LegacyStorage::safeStoragePassword(SecretStore& keychain)
{
    if (auto password = keychain.read(safeStorageService, std::nullopt)) return std::move(*password);
    Bytes random = Primitives::randomBytes(16);
    std::string created = base64(random);
    OPENSSL_cleanse(random.data(), random.size());
    SecretBytes password(created.begin(), created.end());
    OPENSSL_cleanse(created.data(), created.size());
    keychain.write(safeStorageService, safeStorageAccount, password);
    return password;
}

SafeStorage LegacyStorage::safeStorage(SecretStore& keychain)
{
    return SafeStorage(safeStoragePassword(keychain));
}

} // namespace kovra
