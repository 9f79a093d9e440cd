/*
 * Checks an Ed25519 signature by loading the raw key into OpenSSL and running its one-shot
 * verification; a failure at any step comes back as false.
 */
#include "Crypto/Ed25519.hpp"

#include <memory>

#include <openssl/evp.h>

namespace kovra::Ed25519 {

bool verify(BytesView message, BytesView signature, BytesView publicKey) noexcept
{
    if (publicKey.size() != 32 || signature.size() != 64) return false;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, publicKey.data(), publicKey.size()), EVP_PKEY_free);
    if (!key) return false;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    // The digest stays null because Ed25519 does its own hashing; OpenSSL refuses one here.
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
    return EVP_DigestVerify(context.get(), signature.data(), signature.size(), message.data(), message.size()) == 1;
}

} // namespace kovra::Ed25519
