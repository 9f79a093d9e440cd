#pragma once
// The browser extension's sync envelope: version byte 1, a 16-byte salt, a 12-byte nonce, the
// AES-256-GCM ciphertext and its 16-byte tag. The key is PBKDF2-HMAC-SHA256 (600,000 rounds) of
// the sync PIN; the plaintext is a gzip member of UTF-8 JSON. Every derived secret is wiped
// before decrypt returns; the PIN never reaches an error text.
#include <cstdint>
#include <string>

#include "Base/Bytes.hpp"
#include "Base/Error.hpp"
#include "Encoding/Json.hpp"

namespace kovra::SyncEnvelope {

inline constexpr int64_t rounds = 600000;

// No sentence for the user of its own: the sync screens word these.
class SyncError : public Error {
public:
    enum class Kind { unsupportedVersion, unsupportedPayload, tooShort };

    static SyncError unsupportedVersion(int version);
    static SyncError unsupportedPayload(std::string description);
    static SyncError tooShort();

    Kind kind() const noexcept { return kind_; }
    int version() const noexcept { return version_; }
    const std::string& payloadDescription() const noexcept { return description_; }
    bool operator==(const SyncError& other) const noexcept
    {
        return kind_ == other.kind_ && version_ == other.version_ && description_ == other.description_;
    }

private:
    SyncError(Kind kind, int version, std::string description, const std::string& text)
        : Error(text), kind_(kind), version_(version), description_(std::move(description))
    {
    }
    Kind kind_;
    int version_ = 0;
    std::string description_;
};

// The payload object ("v" is 1). Throws SyncError, CryptoError (a wrong PIN, damaged data),
// GzipError or JsonError. The object holds the recovery phrase and keys in the clear: build the
// SyncPayload from it and wipe it at once.
JsonObject decrypt(BytesView envelope, const SecretString& password);

// The steps after the cipher: gunzip, parse, check "v". Throws GzipError, JsonError or SyncError.
JsonObject payloadObject(BytesView plaintext);

// Overwrites every text and member name in the object with zeros and empties it.
void wipe(JsonObject& object);

} // namespace kovra::SyncEnvelope
