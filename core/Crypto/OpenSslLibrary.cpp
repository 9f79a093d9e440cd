// libcrypto is loaded when the first digest, cipher, key or random byte is asked for, not with the
// program: its loading and binding took a few milliseconds of every start before main, ahead of the
// window's first paint, and the first use usually comes from a start-up worker. The program calls the
// usual OpenSSL functions; the ones it uses are defined here and forward to the library, loaded on
// first use. Without the library every call fails the way OpenSSL reports failures (a null result or
// 0), so the work that made it reports an error; secret wiping falls back to the C library's own.
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/rand.h>

#include <string.h>

#include "Base/LazyLibrary.hpp"

namespace {

// Made on first use: secret buffers of other files' static objects may come before this file's own
// static objects are made.
const kovra::LazyLibrary& cryptoLibrary()
{
    // A function-local static is constructed by the first caller, and C++ makes other threads
    // arriving meanwhile wait for it, so the whole program shares one library object whichever
    // thread or static initializer comes first. The name carries the major version 3: the
    // forwarders below are compiled from the declarations in the OpenSSL headers, so this name and
    // those headers have to stay on the same ABI and be changed together.
    static const kovra::LazyLibrary library("libcrypto.so.3");
    return library;
}

} // namespace

// Fixes the library argument so that a row below gives just what differs: return type, function
// name, the value to return when the library is not there, the parameter list with types, and the
// same parameters as a plain argument list. The last two are in parentheses so that their commas
// do not split them into separate macro arguments. For a void function the failure value is left
// empty, which is why those rows show two commas in a row. The macro is undefined after the last
// row.
#define KOVRA_OPENSSL_FORWARD(...) KOVRA_LAZY_FORWARD(cryptoLibrary(), __VA_ARGS__)

// The rows name the real functions behind OpenSSL's macros: OPENSSL_malloc expands to
// CRYPTO_malloc with a file and line, and OPENSSL_secure_malloc to CRYPTO_secure_malloc. Callers
// compile against the headers, so a row must repeat the header's signature exactly, and newly used
// functions need a row of their own. The failure value must be one that callers take as failure: a
// null from EVP_PKEY_new_raw_public_key makes Ed25519::verify return false, and a 0 from
// EVP_Digest makes Hashes::sha256 throw. An empty OSSL_PARAM has a null key, which OpenSSL reads
// as the end of a parameter list.
KOVRA_OPENSSL_FORWARD(void*, CRYPTO_malloc, nullptr, (size_t num, const char* file, int line), (num, file, line))
KOVRA_OPENSSL_FORWARD(void, CRYPTO_secure_clear_free, ,
                      (void* ptr, size_t num, const char* file, int line), (ptr, num, file, line))
KOVRA_OPENSSL_FORWARD(void*, CRYPTO_secure_malloc, nullptr, (size_t num, const char* file, int line), (num, file, line))
KOVRA_OPENSSL_FORWARD(int, CRYPTO_secure_malloc_init, 0, (size_t sz, size_t minsize), (sz, minsize))
KOVRA_OPENSSL_FORWARD(int, EVP_CIPHER_CTX_copy, 0, (EVP_CIPHER_CTX* out, const EVP_CIPHER_CTX* in), (out, in))
KOVRA_OPENSSL_FORWARD(int, EVP_CIPHER_CTX_ctrl, 0,
                      (EVP_CIPHER_CTX* ctx, int type, int arg, void* ptr), (ctx, type, arg, ptr))
KOVRA_OPENSSL_FORWARD(void, EVP_CIPHER_CTX_free, , (EVP_CIPHER_CTX* c), (c))
KOVRA_OPENSSL_FORWARD(EVP_CIPHER_CTX*, EVP_CIPHER_CTX_new, nullptr, (void), ())
KOVRA_OPENSSL_FORWARD(int, EVP_CIPHER_CTX_set_padding, 0, (EVP_CIPHER_CTX* c, int pad), (c, pad))
KOVRA_OPENSSL_FORWARD(EVP_CIPHER*, EVP_CIPHER_fetch, nullptr,
                      (OSSL_LIB_CTX* ctx, const char* algorithm, const char* properties), (ctx, algorithm, properties))
KOVRA_OPENSSL_FORWARD(int, EVP_CipherFinal_ex, 0,
                      (EVP_CIPHER_CTX* ctx, unsigned char* outm, int* outl), (ctx, outm, outl))
KOVRA_OPENSSL_FORWARD(int, EVP_CipherInit_ex, 0,
                      (EVP_CIPHER_CTX* ctx, const EVP_CIPHER* cipher, ENGINE* impl, const unsigned char* key,
                       const unsigned char* iv, int enc),
                      (ctx, cipher, impl, key, iv, enc))
KOVRA_OPENSSL_FORWARD(int, EVP_CipherUpdate, 0,
                      (EVP_CIPHER_CTX* ctx, unsigned char* out, int* outl, const unsigned char* in, int inl),
                      (ctx, out, outl, in, inl))
KOVRA_OPENSSL_FORWARD(int, EVP_DecryptFinal_ex, 0,
                      (EVP_CIPHER_CTX* ctx, unsigned char* outm, int* outl), (ctx, outm, outl))
KOVRA_OPENSSL_FORWARD(int, EVP_DecryptUpdate, 0,
                      (EVP_CIPHER_CTX* ctx, unsigned char* out, int* outl, const unsigned char* in, int inl),
                      (ctx, out, outl, in, inl))
KOVRA_OPENSSL_FORWARD(int, EVP_Digest, 0,
                      (const void* data, size_t count, unsigned char* md, unsigned int* size, const EVP_MD* type,
                       ENGINE* impl),
                      (data, count, md, size, type, impl))
KOVRA_OPENSSL_FORWARD(int, EVP_DigestFinal_ex, 0, (EVP_MD_CTX* ctx, unsigned char* md, unsigned int* s), (ctx, md, s))
KOVRA_OPENSSL_FORWARD(int, EVP_DigestInit_ex, 0, (EVP_MD_CTX* ctx, const EVP_MD* type, ENGINE* impl), (ctx, type, impl))
KOVRA_OPENSSL_FORWARD(int, EVP_DigestSign, 0,
                      (EVP_MD_CTX* ctx, unsigned char* sigret, size_t* siglen, const unsigned char* tbs, size_t tbslen),
                      (ctx, sigret, siglen, tbs, tbslen))
KOVRA_OPENSSL_FORWARD(int, EVP_DigestSignInit, 0,
                      (EVP_MD_CTX* ctx, EVP_PKEY_CTX**pctx, const EVP_MD* type, ENGINE* e, EVP_PKEY* pkey),
                      (ctx, pctx, type, e, pkey))
KOVRA_OPENSSL_FORWARD(int, EVP_DigestUpdate, 0, (EVP_MD_CTX* ctx, const void* d, size_t cnt), (ctx, d, cnt))
KOVRA_OPENSSL_FORWARD(int, EVP_DigestVerify, 0,
                      (EVP_MD_CTX* ctx, const unsigned char* sigret, size_t siglen, const unsigned char* tbs,
                       size_t tbslen),
                      (ctx, sigret, siglen, tbs, tbslen))
KOVRA_OPENSSL_FORWARD(int, EVP_DigestVerifyInit, 0,
                      (EVP_MD_CTX* ctx, EVP_PKEY_CTX**pctx, const EVP_MD* type, ENGINE* e, EVP_PKEY* pkey),
                      (ctx, pctx, type, e, pkey))
KOVRA_OPENSSL_FORWARD(int, EVP_EncodeBlock, 0, (unsigned char* t, const unsigned char* f, int n), (t, f, n))
KOVRA_OPENSSL_FORWARD(int, EVP_EncryptFinal_ex, 0,
                      (EVP_CIPHER_CTX* ctx, unsigned char* out, int* outl), (ctx, out, outl))
KOVRA_OPENSSL_FORWARD(int, EVP_EncryptUpdate, 0,
                      (EVP_CIPHER_CTX* ctx, unsigned char* out, int* outl, const unsigned char* in, int inl),
                      (ctx, out, outl, in, inl))
KOVRA_OPENSSL_FORWARD(EVP_MAC_CTX*, EVP_MAC_CTX_dup, nullptr, (const EVP_MAC_CTX* src), (src))
KOVRA_OPENSSL_FORWARD(void, EVP_MAC_CTX_free, , (EVP_MAC_CTX* ctx), (ctx))
KOVRA_OPENSSL_FORWARD(EVP_MAC_CTX*, EVP_MAC_CTX_new, nullptr, (EVP_MAC* mac), (mac))
KOVRA_OPENSSL_FORWARD(int, EVP_MAC_CTX_set_params, 0, (EVP_MAC_CTX* ctx, const OSSL_PARAM params[]), (ctx, params))
KOVRA_OPENSSL_FORWARD(EVP_MAC*, EVP_MAC_fetch, nullptr,
                      (OSSL_LIB_CTX* libctx, const char* algorithm, const char* properties),
                      (libctx, algorithm, properties))
KOVRA_OPENSSL_FORWARD(int, EVP_MAC_final, 0,
                      (EVP_MAC_CTX* ctx, unsigned char* out, size_t* outl, size_t outsize), (ctx, out, outl, outsize))
KOVRA_OPENSSL_FORWARD(void, EVP_MAC_free, , (EVP_MAC* mac), (mac))
KOVRA_OPENSSL_FORWARD(int, EVP_MAC_init, 0,
                      (EVP_MAC_CTX* ctx, const unsigned char* key, size_t keylen, const OSSL_PARAM params[]),
                      (ctx, key, keylen, params))
KOVRA_OPENSSL_FORWARD(int, EVP_MAC_update, 0,
                      (EVP_MAC_CTX* ctx, const unsigned char* data, size_t datalen), (ctx, data, datalen))
KOVRA_OPENSSL_FORWARD(void, EVP_MD_CTX_free, , (EVP_MD_CTX* ctx), (ctx))
KOVRA_OPENSSL_FORWARD(EVP_MD_CTX*, EVP_MD_CTX_new, nullptr, (void), ())
KOVRA_OPENSSL_FORWARD(void, EVP_PKEY_free, , (EVP_PKEY* pkey), (pkey))
KOVRA_OPENSSL_FORWARD(int, EVP_PKEY_get_raw_public_key, 0,
                      (const EVP_PKEY* pkey, unsigned char* pub, size_t* len), (pkey, pub, len))
KOVRA_OPENSSL_FORWARD(EVP_PKEY*, EVP_PKEY_new_raw_private_key, nullptr,
                      (int type, ENGINE* e, const unsigned char* priv, size_t len), (type, e, priv, len))
KOVRA_OPENSSL_FORWARD(EVP_PKEY*, EVP_PKEY_new_raw_public_key, nullptr,
                      (int type, ENGINE* e, const unsigned char* pub, size_t len), (type, e, pub, len))
KOVRA_OPENSSL_FORWARD(const EVP_CIPHER*, EVP_aes_128_cbc, nullptr, (void), ())
KOVRA_OPENSSL_FORWARD(const EVP_CIPHER*, EVP_aes_128_ecb, nullptr, (void), ())
KOVRA_OPENSSL_FORWARD(const EVP_CIPHER*, EVP_aes_128_gcm, nullptr, (void), ())
KOVRA_OPENSSL_FORWARD(const EVP_CIPHER*, EVP_aes_192_cbc, nullptr, (void), ())
KOVRA_OPENSSL_FORWARD(const EVP_CIPHER*, EVP_aes_192_ecb, nullptr, (void), ())
KOVRA_OPENSSL_FORWARD(const EVP_CIPHER*, EVP_aes_192_gcm, nullptr, (void), ())
KOVRA_OPENSSL_FORWARD(const EVP_CIPHER*, EVP_aes_256_cbc, nullptr, (void), ())
KOVRA_OPENSSL_FORWARD(const EVP_CIPHER*, EVP_aes_256_ecb, nullptr, (void), ())
KOVRA_OPENSSL_FORWARD(const EVP_CIPHER*, EVP_aes_256_gcm, nullptr, (void), ())
KOVRA_OPENSSL_FORWARD(const EVP_MD*, EVP_sha1, nullptr, (void), ())
KOVRA_OPENSSL_FORWARD(const EVP_MD*, EVP_sha256, nullptr, (void), ())
KOVRA_OPENSSL_FORWARD(const EVP_MD*, EVP_sha512, nullptr, (void), ())
KOVRA_OPENSSL_FORWARD(OSSL_PARAM, OSSL_PARAM_construct_end, OSSL_PARAM{}, (void), ())
KOVRA_OPENSSL_FORWARD(OSSL_PARAM, OSSL_PARAM_construct_utf8_string, OSSL_PARAM{},
                      (const char* key, char* buf, size_t bsize), (key, buf, bsize))
KOVRA_OPENSSL_FORWARD(int, PKCS5_PBKDF2_HMAC, 0,
                      (const char* pass, int passlen, const unsigned char* salt, int saltlen, int iter,
                       const EVP_MD* digest, int keylen, unsigned char* out),
                      (pass, passlen, salt, saltlen, iter, digest, keylen, out))
KOVRA_OPENSSL_FORWARD(int, RAND_bytes, 0, (unsigned char* buf, int num), (buf, num))

#undef KOVRA_OPENSSL_FORWARD

// Wiping a secret never depends on the library being there.
extern "C" KOVRA_LAZY_HIDDEN void OPENSSL_cleanse(void* ptr, size_t len)
{
    // Written by hand rather than as a row because its failure path has to do work instead of
    // returning a value. The lookup runs once, on the first wipe, and its result is kept for the
    // life of the process, a null one included: if the library could not be used then, later wipes
    // take the fallback too. Inside decltype the function's name is not evaluated; it only
    // supplies the pointer type, so this does not refer back to the definition it stands in.
    static const auto real = cryptoLibrary().function<decltype(&OPENSSL_cleanse)>("OPENSSL_cleanse");
    // Returning the call's void result ends the function here, so the buffer is wiped by one of
    // the two routines and not by both.
    if (real) return real(ptr, len);
    // A plain memset on a buffer that is about to be freed may be removed by the compiler as a
    // dead store; explicit_bzero is specified not to be. The null check keeps a null pointer away
    // from it, whatever the length, so a call for a buffer that was never allocated does nothing
    // on this path.
    if (ptr) explicit_bzero(ptr, len);
}
