#pragma once
// The envelope of every keychain item of the secure store, under the installation's master
// secret. Kovra writes "v3:" + hex(salt 16 | IV 12 | ciphertext | tag 16), AES-256-GCM with the key
// PBKDF2-HMAC-SHA512(secret, salt, 100000 rounds). It also reads the two older forms the earlier
// application wrote: "v2:" + hex(counter 16 | ciphertext) and bare hex, both AES-256-CTR under
// SHA-256(secret). Keys are derived anew for each call and wiped before it returns.
#include <string>
#include <string_view>

#include "Base/Bytes.hpp"

namespace kovra::WalletCrypto {

// A v3 envelope with a fresh random salt and IV.
std::string encrypt(std::string_view plaintext, const SecretString& secret);
// A v3 envelope with the given salt (16 bytes) and IV (12 bytes).
std::string encrypt(std::string_view plaintext, const SecretString& secret, BytesView salt, BytesView iv);

// Reads any of the three forms; throws CryptoError "v3 payload", "v2 payload", "v1 payload is
// not hex", "AES-GCM open: …" or "not UTF-8 (wrong secret?)".
SecretString decrypt(std::string_view envelope, const SecretString& secret);

// True for every envelope of an older form (anything not beginning with "v3:").
bool needsMigration(std::string_view envelope);

} // namespace kovra::WalletCrypto
