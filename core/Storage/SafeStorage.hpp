#pragma once
// The value cipher of the settings file and of the keychain fallback file: Electron's safeStorage
// "v10" format as the earlier desktop application wrote it on macOS ("v10" + AES-128-CBC with an
// IV of 16 spaces, key = PBKDF2-HMAC-SHA1(password, "saltysalt", 1003 rounds, 16 bytes)).
// The format has no integrity check: callers parse what they decrypt. The password comes from
// StorageKeys, which alone creates one.
#include <span>
#include <string>
#include <string_view>

#include "Base/Bytes.hpp"
#include "Crypto/Primitives.hpp"

namespace kovra {

class SafeStorage {
public:
    explicit SafeStorage(BytesView keychainPassword);

    Bytes encrypt(BytesView plaintext) const;
    // Throws CryptoError "missing v10 prefix" or the AES error of a bad key or padding.
    SecretBytes decrypt(BytesView value) const;
    // The same, where the value lies: gives the plaintext, a part of `value`. For a large value
    // that should not be held twice; the caller's bytes should be memory that is wiped when freed.
    std::span<uint8_t> decryptInPlace(std::span<uint8_t> value) const;

    // "enc:" + lowercase hex of encrypt(json): the only form Kovra writes.
    std::string encodeValue(BytesView json) const;
    // Reads "enc:" + hex, "plain:" + text, or any other text as itself.
    SecretBytes decodeValue(std::string_view text) const;

private:
    Primitives::KeyedCBC cipher_;
};

} // namespace kovra
