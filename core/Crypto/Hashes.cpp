#include "Crypto/Hashes.hpp"

#include <stdexcept>

#include <openssl/evp.h>
#include <openssl/core_names.h>
#include <openssl/params.h>

#include "Crypto/KeccakLibrary.hpp"

namespace kovra::Hashes {

Hash256 keccak256(BytesView data)
{
    return KeccakLibrary::shared().hash(data);
}

Hash256 sha256(BytesView data)
{
    Hash256 digest;
    if (EVP_Digest(data.data(), data.size(), digest.data(), nullptr, EVP_sha256(), nullptr) != 1)
        throw std::bad_alloc(); // only fails when OpenSSL cannot allocate
    return digest;
}

struct SHA256::Context {
    EVP_MD_CTX* digest = EVP_MD_CTX_new();
};

SHA256::SHA256() : context_(new Context)
{
    if (!context_->digest || EVP_DigestInit_ex(context_->digest, EVP_sha256(), nullptr) != 1) {
        EVP_MD_CTX_free(context_->digest);
        delete context_;
        throw std::bad_alloc();
    }
}

SHA256::~SHA256()
{
    EVP_MD_CTX_free(context_->digest);
    delete context_;
}

void SHA256::add(BytesView data)
{
    if (!data.empty() && EVP_DigestUpdate(context_->digest, data.data(), data.size()) != 1) throw std::bad_alloc();
}

Hash256 SHA256::finish()
{
    Hash256 digest;
    if (EVP_DigestFinal_ex(context_->digest, digest.data(), nullptr) != 1) throw std::bad_alloc();
    return digest;
}

namespace {

// HMAC-SHA512 set up once: the MAC fetched and its digest chosen. Each call keys a copy of it;
// OpenSSL's one-shot HMAC looks both up by name at every call, a third of its cost for the short
// inputs of key derivation.
const EVP_MAC_CTX* hmacSHA512Template()
{
    static EVP_MAC_CTX* const prepared = [] {
        EVP_MAC* mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
        EVP_MAC_CTX* context = mac ? EVP_MAC_CTX_new(mac) : nullptr;
        EVP_MAC_free(mac); // the context keeps its own reference
        char digest[] = "SHA512";
        const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                                     OSSL_PARAM_construct_end()};
        if (context && EVP_MAC_CTX_set_params(context, params) != 1) {
            EVP_MAC_CTX_free(context);
            context = nullptr;
        }
        return context;
    }();
    return prepared;
}

} // namespace

void hmacSHA512(BytesView key, BytesView data, std::span<uint8_t, 64> out)
{
    static const unsigned char none = 0;
    const EVP_MAC_CTX* prepared = hmacSHA512Template();
    EVP_MAC_CTX* context = prepared ? EVP_MAC_CTX_dup(prepared) : nullptr;
    if (!context) throw std::bad_alloc(); // only fails when OpenSSL cannot allocate
    std::size_t length = 0;
    const bool done = EVP_MAC_init(context, key.empty() ? &none : key.data(), key.size(), nullptr) == 1
                      && EVP_MAC_update(context, data.empty() ? &none : data.data(), data.size()) == 1
                      && EVP_MAC_final(context, out.data(), &length, out.size()) == 1;
    EVP_MAC_CTX_free(context);
    if (!done || length != out.size()) throw std::bad_alloc();
}

SecretBytes hmacSHA512(BytesView key, BytesView data)
{
    SecretBytes mac(64);
    hmacSHA512(key, data, std::span<uint8_t, 64>(mac.data(), 64));
    return mac;
}

} // namespace kovra::Hashes
