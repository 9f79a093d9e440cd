/*
 * Wraps libsecp256k1 for key checks, public keys, key tweaks, ECDSA signatures and public key
 * recovery. Calls share one lazily created context, and sizes are checked before raw pointers go
 * to the library, which takes no lengths for keys and digests. Refused private keys and tweaks
 * throw KeyError, while CryptoError reports a failed library operation or malformed recovery
 * input.
 */
#include "Keys/Secp256k1.hpp"

#include <algorithm>
#include <cstring>

#include <secp256k1.h>
#include <secp256k1_recovery.h>

#include "Crypto/CryptoError.hpp"
#include "Crypto/Primitives.hpp"

namespace kovra::Secp256k1 {
namespace {

// Created once, then only read, which libsecp256k1 allows from any number of threads. The
// randomisation blinds the signing and key-creation arithmetic against side channels.
const secp256k1_context* context()
{
    // Initialisation of a function-local static runs once even when several threads arrive
    // together. A failure aborts, so callers never see a null or unblinded context. It is kept for
    // the life of the process.
    static const secp256k1_context* shared = [] {
        secp256k1_context* created = secp256k1_context_create(SECP256K1_CONTEXT_NONE);
        auto seed = Primitives::randomBytes(32);
        if (!created || !secp256k1_context_randomize(created, seed.data())) std::abort();
        OPENSSL_cleanse(seed.data(), seed.size());
        return created;
    }();
    return shared;
}

// A digest of the wrong length is reported with the same kind as a bad key, so the kind alone does
// not tell a caller which argument was refused.
void requireKeyAndDigest(BytesView digest, BytesView privateKey)
{
    if (digest.size() != 32 || !isValidPrivateKey(privateKey)) throw KeyError(KeyError::Kind::invalidPrivateKey);
}

Bytes serialize(const secp256k1_pubkey& key, bool compressed)
{
    Bytes out(compressed ? 33 : 65);
    // The library reads this as the room in the buffer, so it must be set before the call.
    std::size_t length = out.size();
    secp256k1_ec_pubkey_serialize(context(), out.data(), &length, &key,
                                  compressed ? SECP256K1_EC_COMPRESSED : SECP256K1_EC_UNCOMPRESSED);
    return out;
}

// Wipes the library's signature and key objects on every way out.
template <typename T>
struct Wiped {
    T value{};
    ~Wiped() { OPENSSL_cleanse(&value, sizeof value); }
};

} // namespace

// The size test has to come first, because the library reads 32 bytes whatever the view holds. The
// library then refuses zero and values not below the group order n.
bool isValidPrivateKey(BytesView key) noexcept
{
    return key.size() == 32 && secp256k1_ec_seckey_verify(context(), key.data()) == 1;
}

Bytes publicKey(BytesView privateKey, bool compressed)
{
    if (!isValidPrivateKey(privateKey)) throw KeyError(KeyError::Kind::invalidPrivateKey);
    secp256k1_pubkey key;
    if (!secp256k1_ec_pubkey_create(context(), &key, privateKey.data()))
        throw CryptoError::failed("secp256k1 public key");
    return serialize(key, compressed);
}

SecretBytes addTweak(BytesView privateKey, BytesView tweak)
{
    if (privateKey.size() != 32 || tweak.size() != 32) throw KeyError(KeyError::Kind::invalidTweak);
    // The library adds in place, so it works on a copy and the caller's key stays as it was. The
    // sum is taken modulo n: key n-1 with tweak 1 gives zero and is refused, as is a tweak of n or
    // more.
    SecretBytes sum(privateKey.begin(), privateKey.end());
    if (!secp256k1_ec_seckey_tweak_add(context(), sum.data(), tweak.data()))
        throw KeyError(KeyError::Kind::invalidTweak);
    return sum;
}

std::array<uint8_t, 64> sign(BytesView digest, BytesView privateKey)
{
    requireKeyAndDigest(digest, privateKey);
    Wiped<secp256k1_ecdsa_signature> signature;
    // The null nonce function selects the library's default, RFC 6979, so the same digest and key
    // give the same signature and no random source is needed.
    if (!secp256k1_ecdsa_sign(context(), &signature.value, digest.data(), privateKey.data(), nullptr, nullptr))
        throw CryptoError::failed("secp256k1 sign");
    std::array<uint8_t, 64> compact;
    secp256k1_ecdsa_signature_serialize_compact(context(), compact.data(), &signature.value);
    return compact;
}

RecoverableSignature signRecoverable(BytesView digest, BytesView privateKey)
{
    requireKeyAndDigest(digest, privateKey);
    Wiped<secp256k1_ecdsa_recoverable_signature> signature;
    if (!secp256k1_ecdsa_sign_recoverable(context(), &signature.value, digest.data(), privateKey.data(), nullptr,
                                          nullptr))
        throw CryptoError::failed("secp256k1 sign");
    // The compact form is r then s, 32 bytes each, big-endian. The recovery id comes out
    // separately as 0 to 3, so it fits the byte below.
    uint8_t compact[64];
    int id = 0;
    secp256k1_ecdsa_recoverable_signature_serialize_compact(context(), compact, &id, &signature.value);
    RecoverableSignature out;
    std::memcpy(out.r.data(), compact, 32);
    std::memcpy(out.s.data(), compact + 32, 32);
    out.recoveryId = static_cast<uint8_t>(id);
    return out;
}

// Yields whichever key fits the digest and signature, so a result alone does not prove who signed:
// the caller has to compare it with the expected key or address.
Bytes recover(BytesView digest, const RecoverableSignature& signature, bool compressed)
{
    if (digest.size() != 32) throw CryptoError::badFormat("digest must be 32 bytes");
    uint8_t compact[64];
    std::memcpy(compact, signature.r.data(), 32);
    std::memcpy(compact + 32, signature.s.data(), 32);
    secp256k1_ecdsa_recoverable_signature parsed;
    // The id is tested before the call because the library treats a value outside 0 to 3 as
    // misuse, which by default aborts the process instead of returning 0.
    if (signature.recoveryId > 3
        || !secp256k1_ecdsa_recoverable_signature_parse_compact(context(), &parsed, compact, signature.recoveryId))
        throw CryptoError::badFormat("recoverable signature");
    secp256k1_pubkey key;
    if (!secp256k1_ecdsa_recover(context(), &key, &parsed, digest.data()))
        throw CryptoError::badFormat("recoverable signature");
    return serialize(key, compressed);
}

} // namespace kovra::Secp256k1
