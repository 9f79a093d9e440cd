#include "Storage/SecureStore.hpp"

#include "Crypto/CryptoError.hpp"
#include "Crypto/Primitives.hpp"
#include "Encoding/Hex.hpp"
#include "Encoding/UTF8.hpp"
#include "Storage/LegacyStorage.hpp"
#include "Storage/SecretStore.hpp"
#include "Storage/StorageKeys.hpp"
#include "Storage/StoredJson.hpp"
#include "Storage/WalletCrypto.hpp"

namespace kovra {

namespace {

std::string_view textOf(const SecretBytes& bytes)
{
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

} // namespace

SecureStore::SecureStore(std::shared_ptr<SecretStore> keychain, std::string service)
    : keychain_(std::move(keychain))
    , service_(std::move(service))
{
}

std::optional<SecretString> SecureStore::existingMasterSecret()
{
    auto item = keychain_->read(service_, LegacyStorage::masterSecretAccount);
    if (!item) return std::nullopt;
    if (!UTF8::isValid(*item)) throw CryptoError::badFormat("master secret is not UTF-8");
    return SecretString(textOf(*item));
}

bool SecureStore::holdsSealedItems()
{
    if (keychain_->read(service_, LegacyStorage::appPasswordAccount)) return true;
    for (const auto& key : LegacyStorage::sensitiveKeys())
        if (keychain_->read(service_, key)) return true;
    return false;
}

SecretString SecureStore::masterSecret()
{
    std::lock_guard lock(mutex_);
    if (auto existing = existingMasterSecret()) return std::move(*existing);
    // Items sealed under a secret the keyring no longer holds: a new secret would open none of
    // them and would seal new items beside them, so nothing is created.
    if (holdsSealedItems()) throw KeysMissingError();
    Bytes random = Primitives::randomBytes(32);
    std::string created = hex(random);
    OPENSSL_cleanse(random.data(), random.size());
    SecretString secret(created);
    OPENSSL_cleanse(created.data(), created.size());
    keychain_->write(service_, LegacyStorage::masterSecretAccount, secret.bytes());
    return secret;
}

std::optional<SecretBytes> SecureStore::read(std::string_view key)
{
    std::optional<SecretBytes> item;
    std::optional<SecretString> secret;
    {
        std::lock_guard lock(mutex_);
        item = keychain_->read(service_, key);
        if (!item) return std::nullopt;
        secret = existingMasterSecret();
    }
    if (!secret) throw CryptoError::failed("the stored item's master secret is missing");
    if (!UTF8::isValid(*item)) throw CryptoError::badFormat("the stored item is not text");
    SecretString plain = WalletCrypto::decrypt(textOf(*item), *secret);
    return SecretBytes(plain.bytes().begin(), plain.bytes().end());
}

std::optional<SecretBytes> SecureStore::json(std::string_view key)
{
    try {
        return read(key);
    } catch (const Error&) {
        return std::nullopt;
    }
}

bool SecureStore::contains(std::string_view key)
{
    std::lock_guard lock(mutex_);
    return keychain_->read(service_, key).has_value();
}

void SecureStore::setJSON(std::string_view key, BytesView json)
{
    if (!UTF8::isValid(json)) throw CryptoError::badFormat("JSON is not UTF-8");
    SecretString secret = masterSecret();
    std::string envelope =
        WalletCrypto::encrypt(std::string_view(reinterpret_cast<const char*>(json.data()), json.size()), secret,
                              Primitives::randomBytes(16), Primitives::randomBytes(12));
    std::lock_guard lock(mutex_);
    keychain_->write(service_, key, asBytes(envelope));
}

std::optional<Json> SecureStore::object(std::string_view key)
{
    return StoredJson::parse(json(key));
}

void SecureStore::setObject(std::string_view key, const Json& value)
{
    SecretString text = StoredJson::text(value);
    setJSON(key, text.bytes());
}

bool SecureStore::exists(std::string_view key)
{
    std::lock_guard lock(mutex_);
    return keychain_->exists(service_, key);
}

void SecureStore::remove(std::string_view key)
{
    std::lock_guard lock(mutex_);
    keychain_->remove(service_, key);
}

void SecureStore::clear(const std::vector<std::string>& keys)
{
    std::lock_guard lock(mutex_);
    for (const auto& key : keys) keychain_->remove(service_, key);
    keychain_->remove(service_, LegacyStorage::masterSecretAccount);
}

} // namespace kovra
