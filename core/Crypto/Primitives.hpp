#pragma once
// Secure random bytes, PBKDF2, AES (CBC/ECB, counter mode, GCM, a keyed CBC cipher) and a
// constant-time comparison. Safe to call from any thread.
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include <openssl/types.h>

#include "Base/Bytes.hpp"
#include "Crypto/CryptoError.hpp"

namespace kovra::Primitives {

// Status codes reported in "AES (…)" and "PBKDF2 (…)" messages. The numbers are those of
// the earlier macOS application's crypto library, so texts already shown or logged stay the same.
namespace Status {
inline constexpr int paramError = -4300;
inline constexpr int alignmentError = -4303;
inline constexpr int decodeError = -4304;
inline constexpr int keySizeError = -4310;
} // namespace Status

// PRF codes of pbkdf2.
inline constexpr uint32_t prfHmacSHA1 = 1;
inline constexpr uint32_t prfHmacSHA256 = 3;
inline constexpr uint32_t prfHmacSHA512 = 5;

// ccCrypt operations and options (options combine as bits: 1 PKCS#7 padding, 2 ECB).
inline constexpr uint32_t encrypt = 0;
inline constexpr uint32_t decrypt = 1;
inline constexpr uint32_t optionPKCS7Padding = 1;
inline constexpr uint32_t optionECBMode = 2;

// Exactly `count` bytes from the system's secure generator. Aborts the process if the
// generator refuses: short or predictable bytes are never returned.
Bytes randomBytes(std::size_t count);

// PBKDF2 with HMAC-SHA1, -SHA256 or -SHA512 (prf 1, 3, 5). Throws CryptoError::failed
// "PBKDF2 (status)" for an unknown prf, rounds outside 1…2^31−1 or a zero length.
SecretBytes pbkdf2(BytesView password, BytesView salt, int64_t rounds, std::size_t length, uint32_t prf);

// One-shot AES; the key length (16, 24, 32) picks the AES size. Without an IV, CBC starts
// from zeros. Throws CryptoError::failed "AES (status)" for a wrong key or IV size, data that
// is not whole blocks where it must be, or bad padding.
Bytes ccCrypt(uint32_t operation, uint32_t options, BytesView data, BytesView key,
              std::optional<BytesView> iv = std::nullopt);

// AES-CBC with PKCS#7 padding under one key and IV, set up once: for many small values under the
// same key, each costs the cipher alone. Gives what ccCrypt gives, with its errors; decrypted
// bytes go straight into memory that is wiped when freed. Immutable; safe from any thread.
class KeyedCBC {
public:
    KeyedCBC(BytesView key, BytesView iv);
    Bytes encrypt(BytesView plaintext) const;
    SecretBytes decrypt(BytesView ciphertext) const;
    // Decrypts where the bytes lie and gives the plaintext's length (its padding dropped), with
    // decrypt's errors; on an error the bytes are wiped. For a value too large to hold twice.
    std::size_t decryptInPlace(std::span<uint8_t> data) const;

private:
    struct ContextFree {
        void operator()(EVP_CIPHER_CTX* ctx) const noexcept;
    };
    std::unique_ptr<EVP_CIPHER_CTX, ContextFree> encryptor_, decryptor_; // keyed, never used themselves
};

// AES counter mode with a 16-byte counter incremented as one 128-bit big-endian number
// (all 0xFF wraps to zeros). Encrypting and decrypting are the same operation.
Bytes aesCTR(BytesView data, BytesView key, BytesView counter);

struct Sealed {
    Bytes ciphertext;
    Bytes tag; // 16 bytes
};

// AES-GCM without additional data. Key of 16, 24 or 32 bytes, IV of at least 12 bytes.
Sealed aesGCMSeal(BytesView plaintext, BytesView key, BytesView iv);

// Reverse of aesGCMSeal; throws CryptoError::failed "AES-GCM open: …" when the tag does
// not authenticate or a size is refused.
SecretBytes aesGCMOpen(BytesView ciphertext, BytesView tag, BytesView key, BytesView iv);

// Equal lengths and equal bytes; the time depends only on the length.
bool equal(BytesView a, BytesView b) noexcept;

} // namespace kovra::Primitives
