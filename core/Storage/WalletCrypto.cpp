/*
 * Seals text into a versioned hex envelope and opens envelopes according to their prefix. The
 * encrypt overloads lead to the one with a KeyCache, which takes its key from the cache, seals,
 * and joins the parts in the order decrypt cuts them apart. Only the v3 form carries an
 * authentication tag; for the two CTR forms the UTF-8 test in utf8Text is what reveals a wrong
 * secret.
 */
#include "Storage/WalletCrypto.hpp"

#include "Crypto/Hashes.hpp"
#include "Crypto/Primitives.hpp"
#include "Encoding/Hex.hpp"
#include "Encoding/UTF8.hpp"

namespace kovra::WalletCrypto {

namespace {

constexpr std::size_t saltSize = 16;
constexpr std::size_t ivSize = 12;
constexpr std::size_t tagSize = 16;
constexpr std::size_t counterSize = 16;

SecretBytes v3Key(const SecretString& secret, BytesView salt)
{
    return Primitives::pbkdf2(secret.bytes(), salt, 100000, 32, Primitives::prfHmacSHA512);
}

SecretBytes legacyKey(const SecretString& secret)
{
    // The digest is the key itself, so this plain copy is wiped once the key has its own.
    Hash256 digest = Hashes::sha256(secret.bytes());
    SecretBytes key(digest.begin(), digest.end());
    OPENSSL_cleanse(digest.data(), digest.size());
    return key;
}

// The counter the earlier application started its unprefixed envelopes from: a 128-bit
// big-endian counter of value 1 (fifteen zero bytes, then 0x01).
Bytes v1Counter()
{
    Bytes counter(15, 0x00);
    counter.push_back(0x01);
    return counter;
}

// Takes over the plaintext and wipes it whether or not it is valid: the test comes first, then the
// copy, then the wipe, and the throw last.
SecretString utf8Text(Bytes&& plain)
{
    bool valid = UTF8::isValid(plain);
    SecretString text(std::string_view(reinterpret_cast<const char*>(plain.data()), plain.size()));
    OPENSSL_cleanse(plain.data(), plain.size());
    if (!valid) throw CryptoError::failed("not UTF-8 (wrong secret?)");
    return text;
}

bool startsWith(std::string_view text, std::string_view start)
{
    return text.substr(0, start.size()) == start;
}

} // namespace

// The reference points into a vector that a later miss may reallocate, so use it before the next
// call of key(). The salts are compared with both lengths, so one that is a prefix of another does
// not match.
const SecretBytes& KeyCache::key(const SecretString& secret, BytesView salt)
{
    for (const auto& entry : entries_)
        if (entry.secret.reveal() == secret.reveal() && std::equal(salt.begin(), salt.end(), entry.salt.begin(), entry.salt.end()))
            return entry.key;
    // A derivation that throws does so before the entry is added, leaving the cache as it was.
    entries_.push_back({secret, Bytes(salt.begin(), salt.end()), v3Key(secret, salt)});
    return entries_.back().key;
}

std::string encrypt(std::string_view plaintext, const SecretString& secret)
{
    // GCM must not meet the same IV twice under one key; a new salt also gives a new key.
    return encrypt(plaintext, secret, Primitives::randomBytes(saltSize), Primitives::randomBytes(ivSize));
}

std::string encrypt(std::string_view plaintext, const SecretString& secret, BytesView salt, BytesView iv)
{
    KeyCache keys; // wiped by its allocators, also when sealing throws
    return encrypt(plaintext, secret, salt, iv, keys);
}

std::string encrypt(std::string_view plaintext, const SecretString& secret, BytesView salt, BytesView iv, KeyCache& keys)
{
    const SecretBytes& key = keys.key(secret, salt);
    auto sealed = Primitives::aesGCMSeal(asBytes(plaintext), key, iv);
    // Five bytes of text make 16 + 12 + 5 + 16 = 49 bytes, so 98 hex digits and 101 characters
    // with the prefix.
    Bytes body(salt.begin(), salt.end());
    body.insert(body.end(), iv.begin(), iv.end());
    body.insert(body.end(), sealed.ciphertext.begin(), sealed.ciphertext.end());
    body.insert(body.end(), sealed.tag.begin(), sealed.tag.end());
    return "v3:" + hex(body);
}

SecretString decrypt(std::string_view envelope, const SecretString& secret)
{
    KeyCache keys;
    return decrypt(envelope, secret, keys);
}

SecretString decrypt(std::string_view envelope, const SecretString& secret, KeyCache& keys)
{
    if (startsWith(envelope, "v3:")) {
        auto body = fromHex(envelope.substr(3));
        // At least 44 bytes, which is an empty text; without this test the unsigned subtraction
        // for the ciphertext length below could wrap. A body of 49 bytes gives 49 - 44 = 5.
        if (!body || body->size() < saltSize + ivSize + tagSize) throw CryptoError::badFormat("v3 payload");
        BytesView all(*body);
        BytesView salt = all.subspan(0, saltSize);
        BytesView iv = all.subspan(saltSize, ivSize);
        BytesView ciphertext = all.subspan(saltSize + ivSize, all.size() - saltSize - ivSize - tagSize);
        BytesView tag = all.subspan(all.size() - tagSize);
        // The tag is verified here, so a wrong secret or an altered envelope throws before any
        // text is returned.
        SecretBytes plain = Primitives::aesGCMOpen(ciphertext, tag, keys.key(secret, salt), iv);
        return utf8Text(Bytes(plain.begin(), plain.end()));
    }
    if (startsWith(envelope, "v2:")) {
        auto body = fromHex(envelope.substr(3));
        if (!body || body->size() < counterSize) throw CryptoError::badFormat("v2 payload");
        BytesView all(*body);
        // The first 16 bytes are the starting counter, the rest is ciphertext.
        return utf8Text(Primitives::aesCTR(all.subspan(counterSize), legacyKey(secret), all.subspan(0, counterSize)));
    }
    // Whatever has no known prefix lands here; "v4:00" is then refused because it is not hex.
    auto body = fromHex(envelope);
    if (!body) throw CryptoError::badFormat("v1 payload is not hex");
    return utf8Text(Primitives::aesCTR(*body, legacyKey(secret), v1Counter()));
}

std::optional<Bytes> saltOf(std::string_view envelope)
{
    // 3 + 2 × 16 = 35 characters are needed for a full salt of 32 digits.
    if (!startsWith(envelope, "v3:") || envelope.size() < 3 + 2 * saltSize) return std::nullopt;
    return fromHex(envelope.substr(3, 2 * saltSize));
}

bool needsMigration(std::string_view envelope)
{
    return !startsWith(envelope, "v3:");
}

} // namespace kovra::WalletCrypto
