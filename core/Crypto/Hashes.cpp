#include "Crypto/Hashes.hpp"

#include <stdexcept>

#include <cryptopp/keccak.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace kovra::Hashes {

Hash256 keccak256(BytesView data)
{
    Hash256 digest;
    CryptoPP::Keccak_256 keccak;
    keccak.CalculateDigest(digest.data(), data.data(), data.size());
    return digest;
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

SecretBytes hmacSHA512(BytesView key, BytesView data)
{
    static const unsigned char none = 0;
    SecretBytes mac(64);
    unsigned int length = 0;
    if (!HMAC(EVP_sha512(), key.empty() ? &none : key.data(), static_cast<int>(key.size()), data.data(),
              data.size(), mac.data(), &length))
        throw std::bad_alloc();
    return mac;
}

} // namespace kovra::Hashes
