/*
 * Keeps each value as an encrypted envelope in the keychain, under one master secret stored beside
 * it. A write obtains the secret, creating it if need be, then seals and stores; a read fetches
 * item and secret together and opens the envelope after releasing the lock. A KeyScope on the
 * calling thread lends both paths its derived keys and remembered salts.
 */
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

// A view, not a copy: it must not outlive the bytes it is given.
std::string_view textOf(const SecretBytes& bytes)
{
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Head of this thread's chain of scopes, linked through outer_; scopes over different stores share
// the one chain.
thread_local SecureStore::KeyScope* innermostScope = nullptr;

// The pointer leads into the vector, so a later rememberSalt() may invalidate it.
const Bytes* saltFor(const std::vector<std::pair<std::string, Bytes>>& salts, std::string_view key)
{
    for (const auto& [item, salt] : salts)
        if (item == key) return &salt;
    return nullptr;
}

void rememberSalt(std::vector<std::pair<std::string, Bytes>>& salts, std::string_view key, Bytes salt)
{
    for (auto& [item, known] : salts)
        if (item == key) {
            known = std::move(salt);
            return;
        }
    salts.emplace_back(std::string(key), std::move(salt));
}

} // namespace

SecureStore::KeyScope::KeyScope(SecureStore& store)
    : store_(store)
    , outer_(innermostScope)
{
    innermostScope = this;
}

SecureStore::KeyScope::~KeyScope()
{
    // Correct only when scopes end in reverse order of their creation, on the thread that made
    // them, as local variables do.
    innermostScope = outer_;
}

SecureStore::KeyScope* SecureStore::scope() const
{
    // The outermost scope over this store holds the keys of the whole operation.
    KeyScope* found = nullptr;
    // Walks outwards and lets later matches overwrite earlier ones. With scopes over stores A, B,
    // A, store A gets the first one opened, whose keys outlast the inner scope.
    for (KeyScope* scope = innermostScope; scope; scope = scope->outer_)
        if (&scope->store_ == this) found = scope;
    return found;
}

SecureStore::SecureStore(std::shared_ptr<SecretStore> keychain, std::string service)
    : keychain_(std::move(keychain))
    , service_(std::move(service))
{
}

// Takes no lock itself: mutex_ is not recursive, and the callers already hold it.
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
    // Held from the look-up to the write, so two threads cannot each create a secret and overwrite
    // the other's.
    std::lock_guard lock(mutex_);
    if (auto existing = existingMasterSecret()) return std::move(*existing);
    // Items sealed under a secret the keyring no longer holds: a new secret would open none of
    // them and would seal new items beside them, so nothing is created.
    if (holdsSealedItems()) throw KeysMissingError();
    Bytes random = Primitives::randomBytes(32);
    // 32 random bytes become 64 hex digits, and both plain buffers are wiped once the secret has
    // its copy.
    std::string created = hex(random);
    OPENSSL_cleanse(random.data(), random.size());
    SecretString secret(created);
    OPENSSL_cleanse(created.data(), created.size());
    // Stored before it is returned: if this throws, nothing has been sealed under a secret that
    // was never kept.
    keychain_->write(service_, LegacyStorage::masterSecretAccount, secret.bytes());
    return secret;
}

std::optional<SecretBytes> SecureStore::read(std::string_view key)
{
    std::optional<SecretBytes> item;
    std::optional<SecretString> secret;
    {
        // Item and secret are fetched under one lock, so a clear() on this store cannot fall
        // between them.
        std::lock_guard lock(mutex_);
        item = keychain_->read(service_, key);
        if (!item) return std::nullopt;
        secret = existingMasterSecret();
    }
    // Throws instead of giving none, because the item does exist and a caller might otherwise
    // overwrite it.
    if (!secret) throw CryptoError::failed("the stored item's master secret is missing");
    if (!UTF8::isValid(*item)) throw CryptoError::badFormat("the stored item is not text");
    KeyScope* keys = scope();
    SecretString plain = keys ? WalletCrypto::decrypt(textOf(*item), *secret, keys->keys_) : WalletCrypto::decrypt(textOf(*item), *secret);
    // Remembered only after decryption succeeded, for a later setJSON() of the same key in this
    // scope.
    if (keys)
        if (auto salt = WalletCrypto::saltOf(textOf(*item))) rememberSalt(keys->salts_, key, std::move(*salt));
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
    // Called before mutex_ is taken below, since masterSecret() locks it too.
    SecretString secret = masterSecret();
    const std::string_view text(reinterpret_cast<const char*>(json.data()), json.size());
    KeyScope* keys = scope();
    const Bytes* known = keys ? saltFor(keys->salts_, key) : nullptr;
    // Copied out of the scope's list; an item not yet read or written in the scope gets a new
    // salt.
    const Bytes salt = known ? *known : Primitives::randomBytes(16);
    // A reused salt means a reused key, so the 12-byte IV is drawn afresh for every write.
    std::string envelope = keys ? WalletCrypto::encrypt(text, secret, salt, Primitives::randomBytes(12), keys->keys_)
                                : WalletCrypto::encrypt(text, secret, salt, Primitives::randomBytes(12));
    {
        std::lock_guard lock(mutex_);
        keychain_->write(service_, key, asBytes(envelope));
    }
    if (keys) rememberSalt(keys->salts_, key, salt);
}

std::optional<Json> SecureStore::object(std::string_view key)
{
    // Goes through json(), so an item that fails to open looks the same here as a missing one.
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
    // Last, so that if a removal above throws, the items left behind can still be opened.
    keychain_->remove(service_, LegacyStorage::masterSecretAccount);
}

} // namespace kovra
