#pragma once
// Ed25519 signing for tests (OpenSSL): signs update files the way the release process does.
#include <memory>
#include <stdexcept>

#include <openssl/evp.h>

#include "Base/Bytes.hpp"

namespace kovra::test {

// The key of RFC 8032's first test vector.
inline constexpr const char* rfcSecretKey = "9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60";
inline constexpr const char* rfcPublicKey = "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a";

inline Bytes ed25519Sign(BytesView message, BytesView secretKey)
{
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, secretKey.data(), secretKey.size()), EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    Bytes signature(64);
    std::size_t length = signature.size();
    if (!key || !context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1
        || EVP_DigestSign(context.get(), signature.data(), &length, message.data(), message.size()) != 1)
        throw std::runtime_error("ed25519 sign");
    return signature;
}

} // namespace kovra::test
