/*
 * Wraps OpenSSL's EVP calls for random bytes, key derivation and AES, and turns their failures
 * into exceptions, save for a failed random generator, which ends the process. Lengths are checked
 * before they are cast to the int that OpenSSL takes. The cipher tables are filled once and then
 * shared, while AES calls run on contexts of their own. CBC and ECB meet in runCipher, and counter
 * mode is built on the ECB path of ccCrypt. Both GCM directions begin in startGCM; sealing reads
 * the tag after the final step, opening sets it before.
 */
#include "Crypto/Primitives.hpp"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace kovra::Primitives {

namespace {

struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* ctx) const noexcept { EVP_CIPHER_CTX_free(ctx); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

// Throws instead of returning null, so callers use the context unchecked; the owner frees it on
// every exit, a throw from failAES included.
CipherContext newContext()
{
    CipherContext ctx(EVP_CIPHER_CTX_new());
    if (!ctx) throw std::bad_alloc();
    return ctx;
}

[[noreturn]] void failAES(int status)
{
    // The status goes in as a decimal number: alignmentError gives the text "AES (-4303)".
    throw CryptoError::failed("AES (" + std::to_string(status) + ")");
}

// Each cipher is fetched from the provider once: OpenSSL 3 otherwise looks it up by name, under
// its store's locks, at every initialisation, which costs more than decrypting a small value.
const EVP_CIPHER* fetched(const char* name, const EVP_CIPHER* (*legacy)())
{
    // A null fetch falls back to the built-in getter. A fetched cipher is never released here,
    // because the static tables below hold it until the process ends.
    const EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, name, nullptr);
    return cipher ? cipher : legacy();
}

const EVP_CIPHER* blockCipher(std::size_t keySize, bool ecb)
{
    // A local static is initialised once even when threads race for the first call, and that call
    // fetches all six ciphers. The bool picks the column: false is 0 for CBC, true is 1 for ECB.
    static const EVP_CIPHER* const ciphers[3][2] = {
        {fetched("AES-128-CBC", EVP_aes_128_cbc), fetched("AES-128-ECB", EVP_aes_128_ecb)},
        {fetched("AES-192-CBC", EVP_aes_192_cbc), fetched("AES-192-ECB", EVP_aes_192_ecb)},
        {fetched("AES-256-CBC", EVP_aes_256_cbc), fetched("AES-256-ECB", EVP_aes_256_ecb)},
    };
    // Key sizes are in bytes. Any other size gives null, which the callers report as keySizeError.
    switch (keySize) {
    case 16: return ciphers[0][ecb];
    case 24: return ciphers[1][ecb];
    case 32: return ciphers[2][ecb];
    default: return nullptr;
    }
}

const EVP_CIPHER* gcmCipher(std::size_t keySize)
{
    // Same scheme as blockCipher, filled on first use; startGCM turns a null result into its error
    // name.
    static const EVP_CIPHER* const ciphers[3] = {
        fetched("AES-128-GCM", EVP_aes_128_gcm), fetched("AES-192-GCM", EVP_aes_192_gcm),
        fetched("AES-256-GCM", EVP_aes_256_gcm)};
    switch (keySize) {
    case 16: return ciphers[0];
    case 24: return ciphers[1];
    case 32: return ciphers[2];
    default: return nullptr;
    }
}

constexpr std::size_t gcmTagSize = 16;
constexpr std::size_t gcmMinimumIVSize = 12;

// Sets up an AES-GCM context for either direction; gives the error name when a size is refused.
const char* startGCM(EVP_CIPHER_CTX* ctx, bool encrypting, BytesView key, BytesView iv)
{
    // Returns a name rather than throwing, so that seal and open can each put their own prefix
    // before it.
    const EVP_CIPHER* cipher = gcmCipher(key.size());
    if (!cipher) return "incorrectKeySize";
    if (iv.size() < gcmMinimumIVSize || iv.size() > INT_MAX) return "incorrectParameterSize";
    // The order matters: the first call sets the cipher alone, since the IV length must be known
    // before the IV is read. With the default length of 12, a 16-byte IV would otherwise lose its
    // last four bytes. The null cipher in the last call keeps the one already set.
    if (EVP_CipherInit_ex(ctx, cipher, nullptr, nullptr, nullptr, encrypting ? 1 : 0) != 1
        || EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(iv.size()), nullptr) != 1
        || EVP_CipherInit_ex(ctx, nullptr, nullptr, key.data(), iv.data(), encrypting ? 1 : 0) != 1)
        return "underlyingCoreCryptoError";
    return nullptr;
}

} // namespace

Bytes randomBytes(std::size_t count)
{
    Bytes bytes(count);
    std::size_t done = 0;
    while (done < count) {
        // RAND_bytes takes an int, so large requests go in pieces of at most 1,048,576 bytes:
        // 2,500,000 bytes take two full pieces and one of 402,848. A count of zero never enters
        // the loop.
        int chunk = static_cast<int>(std::min<std::size_t>(count - done, 1 << 20));
        if (RAND_bytes(bytes.data() + done, chunk) != 1) {
            std::fputs("kovra: the system's secure random generator failed\n", stderr);
            std::abort();
        }
        done += static_cast<std::size_t>(chunk);
    }
    return bytes;
}

SecretBytes pbkdf2(BytesView password, BytesView salt, int64_t rounds, std::size_t length, uint32_t prf)
{
    const EVP_MD* digest = nullptr;
    switch (prf) {
    case prfHmacSHA1: digest = EVP_sha1(); break;
    case prfHmacSHA256: digest = EVP_sha256(); break;
    case prfHmacSHA512: digest = EVP_sha512(); break;
    default: break;
    }
    // An unknown prf has left the digest null. The upper limits keep the int casts in the call
    // below from changing a value.
    if (!digest || rounds < 1 || rounds > INT_MAX || length == 0 || length > INT_MAX
        || password.size() > INT_MAX || salt.size() > INT_MAX)
        throw CryptoError::failed("PBKDF2 (" + std::to_string(Status::paramError) + ")");

    SecretBytes key(length);
    // An empty span may carry a null pointer; OpenSSL wants a valid one even for zero bytes.
    static const unsigned char none = 0;
    const char* pass = password.empty() ? reinterpret_cast<const char*>(&none)
                                        : reinterpret_cast<const char*>(password.data());
    const unsigned char* saltBytes = salt.empty() ? &none : salt.data();
    if (PKCS5_PBKDF2_HMAC(pass, static_cast<int>(password.size()), saltBytes, static_cast<int>(salt.size()),
                          static_cast<int>(rounds), digest, static_cast<int>(length), key.data())
        != 1)
        throw CryptoError::failed("PBKDF2 (" + std::to_string(Status::paramError) + ")");
    return key;
}

namespace {

// Runs an initialised context over the data; bad padding fails as decodeError.
template <typename Output>
Output runCipher(EVP_CIPHER_CTX* ctx, BytesView data)
{
    constexpr std::size_t block = 16;
    // One spare block leaves room for padding: 16 bytes encrypt to 32 with PKCS#7. The surplus is
    // cut off once the real length is known.
    Output out(data.size() + block);
    int written = 0;
    int finalWritten = 0;
    if (EVP_CipherUpdate(ctx, out.data(), &written, data.data(), static_cast<int>(data.size())) != 1)
        failAES(Status::paramError);
    // The final step checks and strips the padding when decrypting. By then the buffer may already
    // hold plaintext from the update, so it is wiped before the throw.
    if (EVP_CipherFinal_ex(ctx, out.data() + written, &finalWritten) != 1) {
        OPENSSL_cleanse(out.data(), out.size());
        failAES(Status::decodeError);
    }
    // For 32 bytes that decrypt to 20, the update writes 16 and the final step 4, so the result
    // shrinks from 48 to 20.
    out.resize(static_cast<std::size_t>(written + finalWritten));
    return out;
}

} // namespace

Bytes ccCrypt(uint32_t operation, uint32_t options, BytesView data, BytesView key, std::optional<BytesView> iv)
{
    constexpr std::size_t block = 16;
    // With the two operations being 0 and 1 and the option bits adding up to 3, these comparisons
    // refuse all other values. Keeping one block below INT_MAX lets the padded length still fit an
    // int.
    if (operation > decrypt || options > (optionPKCS7Padding | optionECBMode) || data.size() > INT_MAX - block)
        failAES(Status::paramError);
    const bool ecb = options & optionECBMode;
    const bool padding = options & optionPKCS7Padding;
    const bool encrypting = operation == encrypt;

    const EVP_CIPHER* cipher = blockCipher(key.size(), ecb);
    if (!cipher) failAES(Status::keySizeError);
    static const uint8_t zeroIV[block] = {};
    const uint8_t* ivBytes = nullptr;
    // ECB has no chaining, so a given IV is ignored there whatever its size. In CBC a given IV
    // must be exactly one block; OpenSSL gets just a pointer and could not notice a short one.
    if (!ecb) {
        if (iv && iv->size() != block) failAES(Status::paramError);
        ivBytes = iv ? iv->data() : zeroIV;
    }
    // Without padding every direction needs whole blocks; with padding only decryption does.
    if ((!padding || !encrypting) && data.size() % block != 0) failAES(Status::alignmentError);

    // All argument checks come before this point, so the status of a refused call does not depend
    // on OpenSSL.
    auto ctx = newContext();
    if (EVP_CipherInit_ex(ctx.get(), cipher, nullptr, key.data(), ivBytes, encrypting ? 1 : 0) != 1)
        failAES(Status::paramError);
    // Padding is on by default; setting it goes through OpenSSL's parameter lookup by name.
    if (!padding) EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    return runCipher<Bytes>(ctx.get(), data);
}

void KeyedCBC::ContextFree::operator()(EVP_CIPHER_CTX* ctx) const noexcept { EVP_CIPHER_CTX_free(ctx); }

KeyedCBC::KeyedCBC(BytesView key, BytesView iv)
{
    // The false asks for CBC. Padding is left at OpenSSL's default, which is PKCS#7.
    const EVP_CIPHER* cipher = blockCipher(key.size(), false);
    if (!cipher) failAES(Status::keySizeError);
    if (iv.size() != 16) failAES(Status::paramError);
    // The loop value serves twice: it picks the member to fill and tells OpenSSL the direction.
    // Two contexts are needed because a context is keyed for one direction.
    for (int encrypting : {1, 0}) {
        auto& context = encrypting ? encryptor_ : decryptor_;
        context.reset(EVP_CIPHER_CTX_new());
        if (!context) throw std::bad_alloc();
        if (EVP_CipherInit_ex(context.get(), cipher, nullptr, key.data(), iv.data(), encrypting) != 1)
            failAES(Status::paramError);
    }
}

// Each call works on a copy of the keyed context, which keeps the key schedule and the IV.
Bytes KeyedCBC::encrypt(BytesView plaintext) const
{
    // Leaves room for the padding block, so the output length fits an int.
    if (plaintext.size() > INT_MAX - 16) failAES(Status::paramError);
    auto ctx = newContext();
    // Update and final change a context. Running the shared one would carry chaining state into
    // the next call and let threads disturb each other.
    if (EVP_CIPHER_CTX_copy(ctx.get(), encryptor_.get()) != 1) failAES(Status::paramError);
    return runCipher<Bytes>(ctx.get(), plaintext);
}

SecretBytes KeyedCBC::decrypt(BytesView ciphertext) const
{
    if (ciphertext.size() > INT_MAX - 16) failAES(Status::paramError);
    // Empty ciphertext passes this test but fails in the final step as decodeError, since padded
    // text has at least one block.
    if (ciphertext.size() % 16 != 0) failAES(Status::alignmentError);
    auto ctx = newContext();
    if (EVP_CIPHER_CTX_copy(ctx.get(), decryptor_.get()) != 1) failAES(Status::paramError);
    return runCipher<SecretBytes>(ctx.get(), ciphertext);
}

std::size_t KeyedCBC::decryptInPlace(std::span<uint8_t> data) const
{
    if (data.size() > INT_MAX - 16) failAES(Status::paramError);
    if (data.size() % 16 != 0) failAES(Status::alignmentError);
    auto ctx = newContext();
    if (EVP_CIPHER_CTX_copy(ctx.get(), decryptor_.get()) != 1) failAES(Status::paramError);
    // OpenSSL works in place when the output is the input. A decryptor keeps the last block back
    // for the padding and writes it at the end of what the update wrote.
    int written = 0;
    int finalWritten = 0;
    if (EVP_CipherUpdate(ctx.get(), data.data(), &written, data.data(), static_cast<int>(data.size())) != 1) {
        // Part of the buffer may already be plaintext, so a failure wipes all of it.
        OPENSSL_cleanse(data.data(), data.size());
        failAES(Status::paramError);
    }
    if (EVP_CipherFinal_ex(ctx.get(), data.data() + written, &finalWritten) != 1) {
        OPENSSL_cleanse(data.data(), data.size());
        failAES(Status::decodeError);
    }
    // The span keeps its size, so the caller must use just this many bytes. For 48 bytes with 5 of
    // padding, the update writes 32 and the final step 11, giving 43.
    return static_cast<std::size_t>(written + finalWritten);
}

Bytes aesCTR(BytesView data, BytesView key, BytesView counter)
{
    constexpr std::size_t block = 16;
    if (counter.size() != block) throw CryptoError::badFormat("CTR counter must be 16 bytes");
    if (data.empty()) return {};

    // Lay out every counter block, then make the whole key stream in one ECB pass.
    const std::size_t blocks = (data.size() + block - 1) / block;
    // The block count is rounded up: 20 bytes of data need two counter blocks, 32 bytes.
    SecretBytes counters(blocks * block);
    uint8_t working[block];
    std::copy(counter.begin(), counter.end(), working);
    for (std::size_t b = 0; b < blocks; ++b) {
        std::copy(working, working + block, counters.begin() + static_cast<std::ptrdiff_t>(b * block));
        // Adds one from the last byte upwards and stops at the first byte that does not wrap: an
        // ending of 00 FF becomes 01 00.
        for (std::size_t i = block; i-- > 0;)
            if (++working[i] != 0) break;
    }
    // Without padding the key stream is exactly as long as the counters. A wrong key size is
    // reported from here as an AES status.
    Bytes stream = ccCrypt(encrypt, optionECBMode, counters, key);

    Bytes out(data.size());
    // The unused end of the last stream block is dropped, so the output is as long as the input.
    for (std::size_t i = 0; i < data.size(); ++i) out[i] = data[i] ^ stream[i];
    // The key stream and the ciphertext together give the plaintext, so the stream is wiped like a
    // secret.
    OPENSSL_cleanse(stream.data(), stream.size());
    return out;
}

// The caller must give a new IV for each message under one key, because GCM loses its protection
// when an IV repeats.
Sealed aesGCMSeal(BytesView plaintext, BytesView key, BytesView iv)
{
    auto ctx = newContext();
    if (const char* refused = startGCM(ctx.get(), true, key, iv))
        throw CryptoError::failed(std::string("AES-GCM seal: ") + refused);
    if (plaintext.size() > INT_MAX) throw CryptoError::failed("AES-GCM seal: incorrectParameterSize");

    // GCM does not pad, so the ciphertext is as long as the plaintext and an empty plaintext still
    // gets a tag.
    Sealed sealed{Bytes(plaintext.size()), Bytes(gcmTagSize)};
    int written = 0;
    int finalWritten = 0;
    // The tag exists only after the final step, so it has to be read last.
    if (EVP_EncryptUpdate(ctx.get(), sealed.ciphertext.data(), &written, plaintext.data(),
                          static_cast<int>(plaintext.size()))
            != 1
        || EVP_EncryptFinal_ex(ctx.get(), sealed.ciphertext.data() + written, &finalWritten) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, gcmTagSize, sealed.tag.data()) != 1)
        throw CryptoError::failed("AES-GCM seal: underlyingCoreCryptoError");
    return sealed;
}

SecretBytes aesGCMOpen(BytesView ciphertext, BytesView tag, BytesView key, BytesView iv)
{
    auto ctx = newContext();
    if (const char* refused = startGCM(ctx.get(), false, key, iv))
        throw CryptoError::failed(std::string("AES-GCM open: ") + refused);
    // Only full 16-byte tags are taken; a shorter one would be easier to match by chance.
    if (tag.size() != gcmTagSize || ciphertext.size() > INT_MAX)
        throw CryptoError::failed("AES-GCM open: incorrectParameterSize");

    SecretBytes plaintext(ciphertext.size());
    int written = 0;
    int finalWritten = 0;
    Bytes tagCopy(tag.begin(), tag.end()); // OpenSSL takes the expected tag through a non-const pointer
    // The expected tag must be set before the final step, which does the comparison.
    if (EVP_DecryptUpdate(ctx.get(), plaintext.data(), &written, ciphertext.data(),
                          static_cast<int>(ciphertext.size()))
            != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, gcmTagSize, tagCopy.data()) != 1)
        throw CryptoError::failed("AES-GCM open: underlyingCoreCryptoError");
    // Until this succeeds the plaintext is unverified. The throw destroys the buffer, so no
    // unverified byte reaches the caller.
    if (EVP_DecryptFinal_ex(ctx.get(), plaintext.data() + written, &finalWritten) != 1)
        throw CryptoError::failed("AES-GCM open: authenticationFailure");
    return plaintext;
}

bool equal(BytesView a, BytesView b) noexcept
{
    if (a.size() != b.size()) return false;
    uint8_t difference = 0;
    // Differences are gathered with OR, so one that was found stays: 0x41 against 0x43 sets bit 1
    // for good. Two empty views are equal.
    for (std::size_t i = 0; i < a.size(); ++i) difference |= static_cast<uint8_t>(a[i] ^ b[i]);
    // Keep the compiler from turning the loop into an early exit.
    return *static_cast<volatile uint8_t*>(&difference) == 0;
}

} // namespace kovra::Primitives
