// Our crypto wrappers against the same operation done directly with OpenSSL / Crypto++: the
// wrappers must add no measurable cost.
#include <array>

#include <cryptopp/keccak.h>
#include <openssl/evp.h>

#include "BenchRow.hpp"

#include "Crypto/Hashes.hpp"
#include "Crypto/Primitives.hpp"

using namespace kovra;
using namespace kovra::bench;

namespace {

// Both sides derive from this password and salt, so they do the same work.
const std::string password = "correct horse battery staple";
const std::array<uint8_t, 16> salt = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
constexpr int rounds = 100000;

// `prf` is captured by value because the side runs long after this function has returned.
Side pbkdf2Ours(uint32_t prf)
{
    return repeat([prf] {
        auto key = Primitives::pbkdf2(asBytes(password), salt, rounds, 32, prf);
        benchmark::DoNotOptimize(key.data());
    });
}

Side pbkdf2Direct(const EVP_MD* digest)
{
    return repeat([digest] {
        // 32 bytes, as on our side. That fits in one output block of HMAC-SHA256 and of
        // HMAC-SHA512, so one operation is a single chain of 100000 iterations with either digest.
        std::array<uint8_t, 32> key;
        PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(), salt.size(), rounds, digest,
                          key.size(), key.data());
        benchmark::DoNotOptimize(key.data());
    });
}

// 4 + 28 = 32 bytes, well under the 136-byte block of Keccak-256, so a digest costs one
// permutation and any overhead of a wrapper shows clearly.
const std::array<uint8_t, 32> keccakInput = {0xde, 0xad, 0xbe, 0xef, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12,
                                             13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28};

const Rows rows{
    {.name = "PBKDF2-HMAC-SHA512 100k",
     .ours = pbkdf2Ours(Primitives::prfHmacSHA512),
     .reference = "OpenSSL",
     .theirs = pbkdf2Direct(EVP_sha512())},
    {.name = "PBKDF2-HMAC-SHA256 100k",
     .ours = pbkdf2Ours(Primitives::prfHmacSHA256),
     .reference = "OpenSSL",
     .theirs = pbkdf2Direct(EVP_sha256())},
    {.name = "Keccak-256 of 32 bytes",
     .ours = repeat([] { benchmark::DoNotOptimize(Hashes::keccak256(keccakInput)); }),
     .reference = "Crypto++",
     .theirs = repeat([] {
         std::array<uint8_t, 32> digest;
         // Made anew for each digest, so its construction is part of the time measured.
         CryptoPP::Keccak_256 keccak;
         keccak.CalculateDigest(digest.data(), keccakInput.data(), keccakInput.size());
         benchmark::DoNotOptimize(digest);
     })},
};

} // namespace
