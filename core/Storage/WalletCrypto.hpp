#pragma once
// The envelope of every keychain item of the secure store, under the installation's master
// secret. Kovra writes "v3:" + hex(salt 16 | IV 12 | ciphertext | tag 16), AES-256-GCM with the key
// PBKDF2-HMAC-SHA512(secret, salt, 100000 rounds). It also reads the two older forms the earlier
// application wrote: "v2:" + hex(counter 16 | ciphertext) and bare hex, both AES-256-CTR under
// SHA-256(secret). Keys are derived anew for each call and wiped before it returns, unless the
// caller passes a KeyCache for one operation.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Base/Bytes.hpp"

namespace kovra::WalletCrypto {

// The v3 keys derived during one operation: each secret and salt pair costs its 100,000 rounds
// once. Every key is wiped with the cache.
class KeyCache {
public:
    const SecretBytes& key(const SecretString& secret, BytesView salt);

private:
    struct Entry {
        SecretString secret;
        Bytes salt;
        SecretBytes key;
    };
    std::vector<Entry> entries_;
};

// A v3 envelope with a fresh random salt and IV.
std::string encrypt(std::string_view plaintext, const SecretString& secret);
// A v3 envelope with the given salt (16 bytes) and IV (12 bytes).
std::string encrypt(std::string_view plaintext, const SecretString& secret, BytesView salt, BytesView iv);
std::string encrypt(std::string_view plaintext, const SecretString& secret, BytesView salt, BytesView iv, KeyCache& keys);

// Reads any of the three forms; throws CryptoError "v3 payload", "v2 payload", "v1 payload is
// not hex", "AES-GCM open: …" or "not UTF-8 (wrong secret?)".
SecretString decrypt(std::string_view envelope, const SecretString& secret);
SecretString decrypt(std::string_view envelope, const SecretString& secret, KeyCache& keys);

// The salt of a v3 envelope; none for the older forms and for a damaged envelope.
std::optional<Bytes> saltOf(std::string_view envelope);

// True for every envelope of an older form (anything not beginning with "v3:").
bool needsMigration(std::string_view envelope);

} // namespace kovra::WalletCrypto
